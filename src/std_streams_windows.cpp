// The standard streams on Windows: the C runtime's _read and _write in their
// default text mode, whose line-end translation is the platform's; a pipe in
// a mode that the runtime cannot carry, read or written through its handle
// with that same translation; and the drain of a pipe or file behind a
// CTRL+Z.
#ifdef _WIN32

#include "std_streams.hpp"
#include "std_streams_calls.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <optional>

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

// The bytes that text mode looks at.
constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char ctrl_z = '\x1a';

// The pause between two tries on a non-blocking pipe that is empty or full:
// 1 ms, the shortest that Sleep takes. Windows rounds it up to its timer
// tick (15.6 ms, unless a program has asked for a finer one), so that a pipe
// that stays empty or full costs at most 64 failed calls a second there, of a
// few microseconds each; a line waits no longer than that past its arrival.
constexpr DWORD nowait_pause_ms = 1;

// What text mode writes into a non-blocking pipe at a time: 64 KiB, the
// largest default room of a pipe's buffer, so that a pipe with room for a
// block takes it in one write. It lives on the stack while a write runs.
constexpr std::size_t nowait_block_size = std::size_t{64} << 10;

HANDLE standard_handle(int fd) noexcept {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A pipe's modes (PIPE_NOWAIT, PIPE_READMODE_MESSAGE); 0 for a handle that
// is not a pipe. They belong to its end, which every handle to that end
// shares, the parent's among them: so they are read, never set.
DWORD pipe_modes(HANDLE handle) noexcept {
  DWORD modes = 0;
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_PIPE ||
      !GetNamedPipeHandleStateA(handle, &modes, nullptr, nullptr, nullptr, nullptr, 0)) {
    return 0;
  }
  return modes;
}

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

// A pipe's end through its handle, with its modes.
struct pipe_end {
  HANDLE handle;
  DWORD modes; // pipe_modes
};

// One read of a pipe through its handle into data[0, size), in any of its
// modes: the count read, 0 at its end and when reading fails. A part of a
// message longer than `size` is bytes like any other (ERROR_MORE_DATA), the
// rest of it left to the next read; a non-blocking pipe that is empty
// (ERROR_NO_DATA) is tried again after a pause. A read of nothing is the
// end, as the C runtime takes it (a pipe that Wine makes of its host's ends
// so), but in message-read mode, where it is an empty message, which carries
// no byte and is passed over: such a pipe ends when its writer closes it
// (ERROR_BROKEN_PIPE).
std::size_t read_pipe(const pipe_end& pipe, char* data, std::size_t size) noexcept {
  assert(size > 0);
  const DWORD asked = static_cast<DWORD>(std::min(size, largest_call));
  for (;;) {
    DWORD got = 0;
    if (ReadFile(pipe.handle, data, asked, &got, nullptr) != FALSE) {
      if (got > 0 || (pipe.modes & PIPE_READMODE_MESSAGE) == 0) {
        return got;
      }
    } else if (GetLastError() == ERROR_MORE_DATA) {
      return got;
    } else if (GetLastError() != ERROR_NO_DATA) {
      return 0;
    }
    Sleep(nowait_pause_ms);
  }
}

// Standard input as a pipe in message-read mode or non-blocking, which the C
// runtime's _read cannot carry. It takes the part of a message that is
// longer than the room it is asked for (ERROR_MORE_DATA), and an empty
// non-blocking pipe (ERROR_NO_DATA), for failures, which end the input; and
// where the bytes it reads end in a CR, it reads one byte ahead, which on a
// message pipe is the first of the next message, lost where that message is
// longer: no count asked of it avoids that, as a message must be read whole.
// So the pipe is read through its handle (read_pipe) and translated here as
// text mode translates: CR LF as LF, a CR before any other byte as it is, and
// a CTRL+Z as the end of the input, its rest left to the drain. A CR read
// last is carried to the next read, which the byte behind it decides; the
// bytes before it are handed out at once.
class pipe_text_input {
public:
  explicit pipe_text_input(const pipe_end& pipe) noexcept : pipe_(pipe) {}

  // Reads into data[0, capacity) the next bytes of the input, translated:
  // the count, 0 at its end.
  std::size_t read(char* data, std::size_t capacity) noexcept {
    assert(capacity > 0);
    while (!ended_) {
      if (carried_.has_value() && *carried_ != cr) {
        data[0] = take_carried();
        return translate(data, 1, false);
      }
      if (carried_.has_value() && capacity == 1) {
        return read_behind_cr(data);
      }
      std::size_t count = 0;
      if (carried_.has_value()) {
        data[count++] = take_carried();
      }
      const std::size_t got = read_pipe(pipe_, data + count, capacity - count);
      const std::size_t out = translate(data, count + got, got == 0);
      if (out > 0) {
        return out;
      }
    }
    return 0;
  }

private:
  char take_carried() noexcept {
    const char byte = *carried_;
    carried_.reset();
    return byte;
  }

  // A carried CR with one byte of room: the byte behind it read on its own.
  std::size_t read_behind_cr(char* data) noexcept {
    carried_.reset();
    char next = 0;
    if (read_pipe(pipe_, &next, 1) == 0) {
      ended_ = true;
      data[0] = cr;
    } else if (next == lf) {
      data[0] = lf;
    } else {
      data[0] = cr;
      carried_ = next;
    }
    return 1;
  }

  // Translates data[0, count) in place and returns the count of bytes that
  // it makes. A CR last is carried, unless the input has ended behind it
  // (`at_end`); a CTRL+Z ends the input there.
  std::size_t translate(char* data, std::size_t count, bool at_end) noexcept {
    ended_ = at_end;
    std::size_t out = 0;
    for (std::size_t at = 0; at < count; ++at) {
      const char byte = data[at];
      if (byte == ctrl_z) {
        ended_ = true;
        break;
      }
      if (byte == cr && at + 1 == count && !at_end) {
        carried_ = cr;
      } else if (byte == cr && at + 1 < count && data[at + 1] == lf) {
        data[out++] = lf;
        ++at;
      } else {
        data[out++] = byte;
      }
    }
    return out;
  }

  pipe_end pipe_;
  // A byte read but not yet handed out: a CR whose next byte is still to
  // come, or the byte behind a CR handed out with one byte of room.
  std::optional<char> carried_;
  bool ended_ = false;
};

// Writes all of data[0, size) into a non-blocking pipe, waiting while it is
// full. Such a pipe takes what fits of a write and says how much, which
// _write cannot pass on: where that ends inside the CR LF it made of an LF,
// its count is wrong. A message-type pipe takes a message whole or not at
// all (and Wine's pipes, with no read pending, a write of more than their
// buffer): so a write that takes nothing is tried again at half the size,
// down to a byte, and the size doubles again, up to the rest, each time one
// is taken.
bool write_whole(HANDLE pipe, const char* data, std::size_t size) noexcept {
  std::size_t piece = size;
  while (size > 0) {
    DWORD done = 0;
    if (WriteFile(pipe, data, static_cast<DWORD>(std::min(size, piece)), &done, nullptr) == FALSE) {
      return false;
    }
    if (done == 0) {
      piece = std::max<std::size_t>(piece / 2, 1);
      Sleep(nowait_pause_ms);
      continue;
    }
    piece = std::min(piece * 2, size);
    data += done;
    size -= done;
  }
  return true;
}

// One write of text mode into a non-blocking pipe: as much of data[0, size)
// as its block holds, each LF as CR LF, written whole. The count of bytes
// taken, or -1 once the pipe has failed (its reader has gone: ERROR_NO_DATA,
// which for a write is the end).
long long write_nowait_text(HANDLE pipe, const char* data, std::size_t size) noexcept {
  char block[nowait_block_size];
  std::size_t taken = 0;
  std::size_t filled = 0;
  for (; taken < size && filled + 2 <= sizeof block; ++taken) {
    if (data[taken] == lf) {
      block[filled++] = cr;
    }
    block[filled++] = data[taken];
  }
  if (!write_whole(pipe, block, filled)) {
    errno = EPIPE;
    return -1;
  }
  return static_cast<long long>(taken);
}

} // namespace

// What the input is, found once: a pipe in message-read mode or non-blocking
// is read through its handle, and what one read carries to the next lives
// here while the input is used; anything else through the C runtime.
void with_standard_input(const input_user& use) {
  const HANDLE handle = standard_handle(0);
  const pipe_end input{handle, pipe_modes(handle)};
  if ((input.modes & (PIPE_NOWAIT | PIPE_READMODE_MESSAGE)) == 0) {
    use(read_text);
    return;
  }
  pipe_text_input pipe{input};
  use([&pipe](char* data, std::size_t capacity) { return pipe.read(data, capacity); });
}

// In text mode the C runtime ends the input at a CTRL+Z byte (0x1A): nothing
// behind it is read, the platform's rule for text. But the program in front
// may still be writing, and would be cut off: so what is left of the input,
// a console's aside, is read through its handle and dropped until its real
// end. That is also a wait: a writer that keeps the pipe open behind a
// CTRL+Z and waits for tamrik to end before it closes the pipe waits for
// ever.
void drain_standard_input() noexcept {
  const HANDLE input = standard_handle(0);
  if (input == INVALID_HANDLE_VALUE) {
    return;
  }
  const DWORD type = GetFileType(input);
  DWORD console_mode = 0;
  if (is_console(type == FILE_TYPE_CHAR, GetConsoleMode(input, &console_mode) != FALSE)) {
    return;
  }
  if (type == FILE_TYPE_PIPE) {
    // A pipe in any mode, to its end.
    const pipe_end pipe{input, pipe_modes(input)};
    drain([&](char* block, std::size_t size) { return read_pipe(pipe, block, size); });
    return;
  }
  // A file ends in a read of 0 bytes.
  drain([&](char* block, std::size_t size) {
    DWORD got = 0;
    return ReadFile(input, block, static_cast<DWORD>(size), &got, nullptr) ? got : DWORD{0};
  });
}

// The output's mode is asked at every write, as the output keeps nothing
// between writes.
bool write_standard_output(const char* data, std::size_t size) noexcept {
  const HANDLE output = standard_handle(1);
  if ((pipe_modes(output) & PIPE_NOWAIT) == 0) {
    return write_all(data, size, write_text);
  }
  return write_all(data, size, [&](const char* piece, std::size_t piece_size) {
    return write_nowait_text(output, piece, piece_size);
  });
}

} // namespace tamrik

#endif
