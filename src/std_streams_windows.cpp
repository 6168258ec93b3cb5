// The standard streams on Windows: the C runtime's _read and _write in their
// default text mode, whose line-end translation is the platform's, and the
// drain of a pipe or file behind a CTRL+Z.
#ifdef _WIN32

#include "std_streams.hpp"
#include "std_streams_calls.hpp"

#include <algorithm>
#include <cerrno>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>

namespace tamrik {

namespace {

// The C runtime's _read and _write block on the standard handles in their
// default mode: they have no "not now" (their documented failures are EBADF,
// EINVAL and ENOSPC), so there is nothing to wait for, and a call is made
// again only when interrupted.
template <class Call> int call_until_done(Call call) noexcept {
  int done = 0;
  while ((done = call()) < 0 && errno == EINTR) {
  }
  return done;
}

long long write_text(const char* data, std::size_t size) noexcept {
  return call_until_done([&] { return _write(1, data, static_cast<unsigned int>(size)); });
}

std::size_t read_text(char* data, std::size_t capacity) noexcept {
  const unsigned int asked = static_cast<unsigned int>(std::min(capacity, largest_call));
  const int got = call_until_done([&] { return _read(0, data, asked); });
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

} // namespace

// Windows' input keeps nothing between reads.
void with_standard_input(const input_user& use) {
  use(read_text);
}

// In text mode the C runtime ends the input at a CTRL+Z byte (0x1A): nothing
// behind it is read, the platform's rule for text. But the program in front
// may still be writing, and would be cut off: so what is left of the input,
// a console's aside, is read through its handle and dropped until its real
// end.
void drain_standard_input() noexcept {
  const HANDLE input = reinterpret_cast<HANDLE>(_get_osfhandle(0));
  DWORD console_mode = 0;
  if (input == INVALID_HANDLE_VALUE || is_console(GetFileType(input) == FILE_TYPE_CHAR,
                                                  GetConsoleMode(input, &console_mode) != FALSE)) {
    return;
  }
  // A pipe ends in ERROR_BROKEN_PIPE, a file in a read of 0 bytes.
  drain([&](char* block, std::size_t size) {
    DWORD got = 0;
    return ReadFile(input, block, static_cast<DWORD>(size), &got, nullptr) ? got : DWORD{0};
  });
}

bool write_standard_output(const char* data, std::size_t size) noexcept {
  return write_all(data, size, write_text);
}

} // namespace tamrik

#endif
