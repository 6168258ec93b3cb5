#include "std_streams.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <sys/socket.h>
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
// `hung_up` belongs to the caller's one call, false before it is first
// made: it remembers that the last wait ended on a hang-up or an error
// rather than on readiness.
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
// the descriptor is ready, taking no CPU meanwhile. Readiness is no promise:
// another process that shares the descriptor may take it first, and the call
// then waits again.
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

// Makes `call` on `fd` until it has done something: its count, or -1 once it
// has failed for good.
template <class Call> long long call_until_done(int fd, Call call) noexcept {
  bool hung_up = false;
  for (;;) {
    const long long done = call();
    if (done >= 0 || !call_again(fd, hung_up)) {
      return done;
    }
  }
}

long long read_when_ready(char* data, std::size_t size) noexcept {
  return call_until_done(0, [&] { return read_once(data, std::min(size, largest_call)); });
}

#ifdef _WIN32
// In text mode the C runtime ends the input at a CTRL+Z byte (0x1A): nothing
// behind it is read, the platform's rule for text. But the program in front
// may still be writing, and would be cut off: so once the input has ended,
// what is left of the stream is read through its handle and dropped until
// its real end. A console is left alone: there a person ends the input with
// CTRL+Z, and nobody writes behind it. `room` is scratch for the drain.
void drain_after_end_of_text(char* room, std::size_t size) noexcept {
  const HANDLE input = reinterpret_cast<HANDLE>(_get_osfhandle(0));
  DWORD console_mode = 0;
  if (input == INVALID_HANDLE_VALUE || size == 0 ||
      (GetFileType(input) == FILE_TYPE_CHAR && GetConsoleMode(input, &console_mode))) {
    return;
  }
  const DWORD chunk = static_cast<DWORD>(std::min(size, largest_call));
  DWORD got = 0;
  // A pipe ends in ERROR_BROKEN_PIPE, a file in a read of 0 bytes.
  while (ReadFile(input, room, chunk, &got, nullptr) && got > 0) {
  }
}
#endif

#ifdef __linux__
// A datagram socket (SOCK_DGRAM, SOCK_SEQPACKET) delivers each datagram
// whole to one read, and drops what does not fit into the room the read
// offers. So its size is asked first, and a datagram larger than the room
// is received whole into the stash and handed out over the following reads.
//
// The stash holds one datagram, and only while it is being handed out: its
// memory is at most the largest datagram the socket delivers, which its
// writer's send buffer bounds (net.core.wmem_max, 208 KiB by default, which
// the kernel doubles; 64 KiB for UDP).
class datagram_input {
public:
  std::size_t read(char* data, std::size_t room) noexcept {
    if (held_ == nullptr) {
      const long long size = next_size();
      if (size <= 0 || static_cast<std::size_t>(size) <= room || !stash(size)) {
        // Fits, or ends the input; or there is no memory to hold it, and what
        // does not fit is lost.
        const long long got = read_when_ready(data, room);
        return got > 0 ? static_cast<std::size_t>(got) : 0;
      }
      if (held_ == nullptr) {
        // It could not be received: the input has ended.
        return 0;
      }
    }
    return hand_out(data, room);
  }

private:
  // The size of the next datagram, waiting until there is one; 0 for an
  // empty one and at the end, -1 when the socket cannot be read.
  static long long next_size() noexcept {
    return call_until_done(0, [] { return recv(0, nullptr, 0, MSG_PEEK | MSG_TRUNC); });
  }

  // Receives the next datagram, `size` bytes, into a stash of its own, which
  // stays empty if the receive fails; false when there is no memory for it.
  bool stash(long long size) noexcept {
    held_.reset(new (std::nothrow) char[static_cast<std::size_t>(size)]);
    if (held_ == nullptr) {
      return false;
    }
    const long long got = read_when_ready(held_.get(), static_cast<std::size_t>(size));
    size_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    at_ = 0;
    if (size_ == 0) {
      held_.reset();
    }
    return true;
  }

  // Copies as much of the stash as `room` takes to `data`, and lets it go
  // once it is all handed out.
  std::size_t hand_out(char* data, std::size_t room) noexcept {
    const std::size_t count = std::min(room, size_ - at_);
    std::memcpy(data, held_.get() + at_, count);
    at_ += count;
    if (at_ == size_) {
      held_.reset();
    }
    return count;
  }

  std::unique_ptr<char[]> held_; // the stashed datagram; null when none is
  std::size_t size_ = 0;         // its size
  std::size_t at_ = 0;           // how much of it has been handed out
};

bool is_datagram_socket(int fd) noexcept {
  int type = 0;
  socklen_t size = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 &&
         (type == SOCK_DGRAM || type == SOCK_SEQPACKET);
}
#endif

} // namespace

std::size_t read_standard_input(char* data, std::size_t capacity) noexcept {
#ifdef __linux__
  // What the input is, found at the first read; the stash lives as long.
  static const bool datagrams = is_datagram_socket(0);
  static datagram_input datagram;
  if (datagrams) {
    return datagram.read(data, capacity);
  }
#endif
  const long long got = read_when_ready(data, capacity);
  if (got > 0) {
    return static_cast<std::size_t>(got);
  }
#ifdef _WIN32
  drain_after_end_of_text(data, capacity);
#endif
  return 0;
}

bool write_standard_output(const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const long long done =
        call_until_done(1, [&] { return write_once(data, std::min(size, largest_call)); });
    if (done < 0) {
      return false;
    }
    // In text mode the count is of the bytes given, not of the CRs added.
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

} // namespace tamrik
