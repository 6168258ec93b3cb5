// The standard streams on POSIX: read and write on fd 0 and 1, made again
// when interrupted, and waiting in poll while a non-blocking one is not
// ready. Standard input is read by each system's own file (for Linux,
// std_streams_linux.cpp), from read_stream here and what its inputs need.
#ifndef _WIN32

#include "std_streams_posix.hpp"
#include "std_streams.hpp"
#include "std_streams_calls.hpp"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace tamrik {

namespace posix {

namespace {

// "Not now": the descriptor is non-blocking. O_NONBLOCK belongs to the open
// file, shared with the parent that handed it down (programs on an event loop
// set it on their end), so it is left alone.
bool not_ready(int error) noexcept {
#if defined(EWOULDBLOCK) && EWOULDBLOCK != EAGAIN
  if (error == EWOULDBLOCK) {
    return true;
  }
#endif
  return error == EAGAIN;
}

} // namespace

// The wait takes no CPU. Readiness is no promise: another process that shares
// the descriptor may take it first, and the call then waits again.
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

std::size_t read_stream(char* data, std::size_t capacity) noexcept {
  const long long got =
      call_until_done(0, [&] { return read(0, data, std::min(capacity, largest_call)); });
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

} // namespace posix

namespace {

long long write_when_ready(const char* data, std::size_t size) noexcept {
  return posix::call_until_done(1, [&] { return write(1, data, size); });
}

} // namespace

bool write_standard_output(const char* data, std::size_t size) noexcept {
  return write_all(data, size, write_when_ready);
}

// The end of a POSIX input is its real end: nothing is left behind it.
void drain_standard_input() noexcept {}

} // namespace tamrik

#endif
