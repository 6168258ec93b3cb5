// The carry's calls on Linux: the output pipe's capacity (fstat and
// F_GETPIPE_SZ), a read that never waits (preadv2 with RWF_NOWAIT, which
// tests for bytes and takes them in one call), and one writev of two
// stretches.
#ifdef __linux__

#include "std_streams.hpp"
#include "std_streams_calls.hpp"
#include "std_streams_posix.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace tamrik {

std::size_t standard_output_pipe_size() noexcept {
#if defined(F_GETPIPE_SZ) && defined(RWF_NOWAIT)
  struct stat output {};
  if (fstat(1, &output) != 0 || !S_ISFIFO(output.st_mode) || posix::input_is_datagram_socket()) {
    return 0;
  }
  const int size = fcntl(1, F_GETPIPE_SZ);
  return size > 0 ? static_cast<std::size_t>(size) : 0;
#else
  return 0;
#endif
}

// "Not now" is EAGAIN: nothing in the pipe yet, or bytes that would need a
// wait to be read (a file's pages not yet in memory). The end reads as 0,
// and the read that may wait tells it again. Anything else refuses: a named
// FIFO, a terminal or a kernel that does not know the flag (EOPNOTSUPP,
// EINVAL, ENOSYS), or a read that fails, which the read that may wait then
// meets as well.
ready_bytes read_standard_input_ready(char* data, std::size_t capacity) noexcept {
#ifdef RWF_NOWAIT
  iovec room{data, std::min(capacity, largest_call)};
  for (;;) {
    const ssize_t got = preadv2(0, &room, 1, -1, RWF_NOWAIT);
    if (got > 0) {
      return {at_hand::bytes, static_cast<std::size_t>(got)};
    }
    if (got == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      return {at_hand::not_now, 0};
    }
    if (errno != EINTR) {
      return {at_hand::refused, 0};
    }
  }
#else
  return {at_hand::refused, 0};
#endif
}

// The carry writes only to a pipe: a write that takes part of the bytes
// (a non-blocking pipe with less room, a signal) goes on with the rest.
bool write_standard_output_pair(const char* first, std::size_t first_size, const char* second,
                                std::size_t second_size) noexcept {
  iovec stretches[2] = {{const_cast<char*>(first), first_size},
                        {const_cast<char*>(second), second_size}};
  iovec* next = stretches;
  int count = 2;
  for (;;) {
    while (count > 0 && next->iov_len == 0) {
      ++next;
      --count;
    }
    if (count == 0) {
      return true;
    }
    const long long done = posix::call_until_done(1, [&] { return writev(1, next, count); });
    if (done <= 0) {
      return false;
    }
    for (std::size_t left = static_cast<std::size_t>(done); left > 0;) {
      const std::size_t taken = std::min(left, next->iov_len);
      next->iov_base = static_cast<char*>(next->iov_base) + taken;
      next->iov_len -= taken;
      left -= taken;
      if (next->iov_len == 0) {
        ++next;
        --count;
      }
    }
  }
}

} // namespace tamrik

#endif
