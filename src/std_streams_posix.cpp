// The standard streams on POSIX: read and write on fd 0 and 1, made again
// when interrupted, waiting in poll while a non-blocking one is not ready,
// and a datagram socket as standard input read through the stash of
// std_streams_posix.hpp.
#ifndef _WIN32

#include "std_streams_posix.hpp"
#include "std_streams.hpp"
#include "std_streams_calls.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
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

bool input_is_datagram_socket() noexcept {
  int type = 0;
  socklen_t size = sizeof type;
  return getsockopt(0, SOL_SOCKET, SO_TYPE, &type, &size) == 0 &&
         (type == SOCK_DGRAM || type == SOCK_SEQPACKET);
}

received receive_when_ready(const receive_room& room, int flags) noexcept {
  assert(room.times < most_rooms);
  iovec rooms[most_rooms];
  rooms[0] = iovec{room.data, std::min(room.size, largest_call)};
  std::fill_n(rooms + 1, room.times, iovec{room.rest, std::min(room.rest_size, largest_call)});
  msghdr message{};
  message.msg_iov = rooms;
  message.msg_iovlen = static_cast<decltype(message.msg_iovlen)>(1 + room.times);
  const long long count = past_pending_error(
      [&] { return call_until_done(0, [&] { return recvmsg(0, &message, flags); }); });
  return {count, count >= 0 && (message.msg_flags & MSG_TRUNC) != 0};
}

std::size_t datagram_input::read(char* data, std::size_t room) noexcept {
  assert(at_ <= size_ && size_ <= capacity_);
  return at_ < size_ ? hand_out(data, room) : read_next(data, room);
}

// The next datagram whole, peeked at first: into `data`, and what lands
// beyond it into the stash. A datagram that the receive cuts is lost whole,
// and the one behind it is read instead.
std::size_t datagram_input::read_next(char* data, std::size_t room) noexcept {
  for (;;) {
    if (!peek(data, room)) {
      // The socket cannot be read: the end, with no receive into a room that
      // the datagram may not fit.
      return 0;
    }
    const received got = receive_({data, room, stash_.get(), capacity_, 1}, 0);
    if (got.count <= 0) {
      // The socket failed, or it delivered an empty datagram, the end.
      return 0;
    }
    if (!got.truncated) {
      return keep_beyond(room, static_cast<std::size_t>(got.count));
    }
  }
}

// Makes the stash room for a datagram of `size` bytes, and stash_least at
// least: so it grows to the largest datagram delivered. Where there is no
// memory for it, there is none.
void datagram_input::fit(std::size_t size) noexcept {
  const std::size_t wanted = std::max(size, stash_least);
  if (capacity_ < wanted) {
    reserve(wanted);
  }
}

// The stash made `size` bytes; false, with none, when there is no memory for
// it. The stash held before, which holds nothing to hand out, is let go first.
bool datagram_input::reserve(std::size_t size) noexcept {
  assert(at_ == size_);
  stash_.reset();
  stash_.reset(new (std::nothrow) char[size]);
  capacity_ = stash_ != nullptr ? size : 0;
  return stash_ != nullptr;
}

// A datagram of `count` bytes received into the room and the stash behind
// it: the room's count, with the rest left in the stash to hand out.
std::size_t datagram_input::keep_beyond(std::size_t room, std::size_t count) noexcept {
  assert(count <= room + capacity_);
  size_ = count > room ? count - room : 0;
  at_ = 0;
  return count - size_;
}

// Copies as much of what is left in the stash as `room` takes to `data`.
std::size_t datagram_input::hand_out(char* data, std::size_t room) noexcept {
  const std::size_t count = std::min(room, size_ - at_);
  std::memcpy(data, stash_.get() + at_, count);
  at_ += count;
  return count;
}

} // namespace posix

namespace {

long long write_when_ready(const char* data, std::size_t size) noexcept {
  return posix::past_pending_error(
      [&] { return posix::call_until_done(1, [&] { return write(1, data, size); }); });
}

} // namespace

// What the input is, found once: a datagram socket is read through the stash,
// which lives while the input is used; anything else as a stream of bytes.
void with_standard_input(const input_user& use) {
  if (!posix::input_is_datagram_socket()) {
    use(posix::read_stream);
    return;
  }
  posix::datagram_input stash{posix::receive_when_ready};
  use([&stash](char* data, std::size_t capacity) { return stash.read(data, capacity); });
}

bool write_standard_output(const char* data, std::size_t size) noexcept {
  return write_all(data, size, write_when_ready);
}

// The end of a POSIX input is its real end: nothing is left behind it.
void drain_standard_input() noexcept {}

} // namespace tamrik

#endif
