#include "std_streams.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tamrik {

namespace {

// The most that one call is asked for: the C runtime's calls on Windows take
// an unsigned int and return an int.
constexpr std::size_t largest_call = INT_MAX;

long long read_once(char* data, std::size_t size) noexcept {
#ifdef _WIN32
  return _read(0, data, static_cast<unsigned int>(size));
#else
  return read(0, data, size);
#endif
}

long long write_once(const char* data, std::size_t size) noexcept {
#ifdef _WIN32
  return _write(1, data, static_cast<unsigned int>(size));
#else
  return write(1, data, size);
#endif
}

} // namespace

std::size_t read_standard_input(char* data, std::size_t capacity) noexcept {
  for (;;) {
    const long long got = read_once(data, std::min(capacity, largest_call));
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      return 0;
    }
  }
}

bool write_standard_output(const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const long long done = write_once(data, std::min(size, largest_call));
    if (done < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    // In text mode the count is of the bytes given, not of the CRs added.
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

} // namespace tamrik
