// Standard input on Linux: a datagram socket through the stash of
// std_streams_linux.hpp, anything else as a stream of bytes.
#ifdef __linux__

#include "std_streams_linux.hpp"
#include "std_streams.hpp"
#include "std_streams_calls.hpp"
#include "std_streams_posix.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include <sys/socket.h>

namespace tamrik {

namespace posix {

long long receive_when_ready(char* data, std::size_t size, int flags) noexcept {
  return call_until_done(0, [&] { return recv(0, data, std::min(size, largest_call), flags); });
}

std::size_t datagram_input::read(char* data, std::size_t room) noexcept {
  return held_ != nullptr ? hand_out(data, room) : read_next(data, room);
}

// The next datagram, its size asked first: received straight into `data`
// where it fits, else into the stash and handed out from there.
std::size_t datagram_input::read_next(char* data, std::size_t room) noexcept {
  const long long size = receive_past_error(nullptr, 0, MSG_PEEK | MSG_TRUNC);
  if (size < 0) {
    // The socket cannot be read: the end, with no receive into a room that
    // the datagram may not fit.
    return 0;
  }
  const auto needed = static_cast<std::size_t>(size);
  if (needed <= room || !reserve(needed)) {
    // It fits (an empty one, the end, is taken off the socket and reads as
    // 0); or there is no memory to stash it, and what does not fit is lost.
    const long long got = receive_past_error(data, room, 0);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  return fill_stash(needed) ? hand_out(data, room) : 0;
}

// A call on the socket, made once more if it fails: a socket reports a
// pending error (a connected UDP socket's ICMP "port unreachable", for a
// datagram sent earlier) to the one call that it fails, which takes the
// error off, and the datagrams queued behind it wait for the next call. A
// failure that persists fails the second call too.
long long datagram_input::receive_past_error(char* data, std::size_t size, int flags) noexcept {
  const long long done = receive_(data, size, flags);
  return done >= 0 ? done : receive_(data, size, flags);
}

// Room in the stash for a datagram of `size` bytes; false when there is no
// memory for it.
bool datagram_input::reserve(std::size_t size) noexcept {
  held_.reset(new (std::nothrow) char[size]);
  return held_ != nullptr;
}

// Receives the next datagram into the stash's `size` bytes; false, with the
// stash let go, when the receive yields nothing: the socket failed, or it
// delivered an empty datagram, the end. That one, like any other, may not be
// the datagram whose size was asked, if another reader of the same socket
// took that one in between; a datagram larger than the stash then loses what
// does not fit, as that reader's datagrams are lost to this one.
bool datagram_input::fill_stash(std::size_t size) noexcept {
  const long long got = receive_past_error(held_.get(), size, 0);
  if (got <= 0) {
    held_.reset();
    return false;
  }
  size_ = static_cast<std::size_t>(got);
  at_ = 0;
  return true;
}

// Copies as much of the stash as `room` takes to `data`, and lets it go once
// it is all handed out.
std::size_t datagram_input::hand_out(char* data, std::size_t room) noexcept {
  const std::size_t count = std::min(room, size_ - at_);
  std::memcpy(data, held_.get() + at_, count);
  at_ += count;
  if (at_ == size_) {
    held_.reset();
  }
  return count;
}

} // namespace posix

namespace {

bool is_datagram_socket(int fd) noexcept {
  int type = 0;
  socklen_t size = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 &&
         (type == SOCK_DGRAM || type == SOCK_SEQPACKET);
}

} // namespace

std::size_t read_standard_input(char* data, std::size_t capacity) noexcept {
  // What the input is, found at the first read; the stash lives as long.
  static const bool datagrams = is_datagram_socket(0);
  if (!datagrams) {
    return posix::read_stream(data, capacity);
  }
  static posix::datagram_input input{posix::receive_when_ready};
  return input.read(data, capacity);
}

} // namespace tamrik

#endif
