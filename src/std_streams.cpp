#include "std_streams.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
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

// A call on standard input (fd 0) or output (fd 1) has failed; says whether
// to make it again. An interrupted call is made again at once. Every other
// failure is final (the stream is closed, a directory, full, past the size
// limit, its reader is gone, ...), except "not now".
//
// `hung_up` is the caller's, false before its first call: it remembers that
// the last wait ended on a hang-up or an error rather than on readiness.
#ifdef _WIN32
// The C runtime's _read and _write block on the standard handles in their
// default mode: they have no "not now" (their documented failures are EBADF,
// EINVAL and ENOSPC), so there is nothing to wait for.
bool call_again(int /*fd*/, bool& /*hung_up*/) noexcept {
  return errno == EINTR;
}
#else
// "Not now": the descriptor is non-blocking. O_NONBLOCK belongs to the open
// file, shared with the parent that handed it down (programs on an event loop
// set it on their end), so it is left alone, and the call waits in poll until
// the descriptor is ready, taking no CPU meanwhile.
bool not_ready(int error) noexcept {
#if defined(EWOULDBLOCK) && EWOULDBLOCK != EAGAIN
  if (error == EWOULDBLOCK) {
    return true;
  }
#endif
  return error == EAGAIN;
}

bool call_again(int fd, bool& hung_up) noexcept {
  if (errno == EINTR) {
    return true;
  }
  // A call made after a hang-up that is still "not now" never will be.
  if (!not_ready(errno) || hung_up) {
    return false;
  }
  const short event = fd == 0 ? POLLIN : POLLOUT;
  pollfd wait{fd, event, 0};
  while (poll(&wait, 1, -1) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  if ((wait.revents & POLLNVAL) != 0) {
    return false;
  }
  // A hang-up (POLLHUP, POLLERR) is not the end by itself: the call after it
  // still reads the bytes left in a pipe or socket, or gets the write's own
  // failure.
  hung_up = (wait.revents & event) == 0;
  return true;
}
#endif

} // namespace

std::size_t read_standard_input(char* data, std::size_t capacity) noexcept {
  bool hung_up = false;
  for (;;) {
    const long long got = read_once(data, std::min(capacity, largest_call));
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (!call_again(0, hung_up)) {
      return 0;
    }
  }
}

bool write_standard_output(const char* data, std::size_t size) noexcept {
  bool hung_up = false;
  while (size > 0) {
    const long long done = write_once(data, std::min(size, largest_call));
    if (done < 0) {
      if (!call_again(1, hung_up)) {
        return false;
      }
      continue;
    }
    // In text mode the count is of the bytes given, not of the CRs added.
    data += done;
    size -= static_cast<std::size_t>(done);
    hung_up = false;
  }
  return true;
}

} // namespace tamrik
