// What the POSIX files of the standard streams share: a call on standard
// input (fd 0) or output (fd 1) made until it has done something, waiting in
// poll while a non-blocking one is not ready, and once more past a socket's
// pending error; standard input read as a stream of bytes, or as a datagram
// socket through a stash. The one call that differs by system, the stash's
// peek, is in std_streams_linux.cpp for Linux and std_streams_posix_peek.cpp
// for every POSIX system.
#ifndef TAMRIK_STD_STREAMS_POSIX_HPP
#define TAMRIK_STD_STREAMS_POSIX_HPP
#ifndef _WIN32

#include <climits>
#include <cstddef>
#include <memory>

namespace tamrik::posix {

// A call on `fd` (0 or 1) has failed; says whether to make it again. An
// interrupted call is made again at once. Every other failure is final (the
// stream is closed, a directory, full, past the size limit, its reader is
// gone, ...), except "not now": the descriptor is non-blocking, and the call
// is made again once poll finds it ready.
//
// `hung_up` belongs to the caller's one call, false before it is first made:
// it remembers that the last wait ended on a hang-up or an error rather than
// on readiness.
bool call_again(int fd, bool& hung_up) noexcept;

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

// Makes `call` (a call_until_done) once more if it fails. A socket reports a
// pending error (a connected UDP socket's ICMP "port unreachable", for a
// datagram sent earlier) to the one call that it fails, which takes the error
// off: the datagrams queued behind it, and the writes after it, go through on
// the next call. A failure that persists fails the second call too.
template <class Call> long long past_pending_error(Call call) noexcept {
  const long long done = call();
  return done >= 0 ? done : call();
}

// Reads standard input as a stream of bytes (a pipe, a file, a terminal, a
// stream socket) into data[0, capacity): the count read, 0 at its end and when
// reading fails, which ends it as well.
std::size_t read_stream(char* data, std::size_t capacity) noexcept;

// Whether standard input is a datagram socket (SOCK_DGRAM, SOCK_SEQPACKET).
bool input_is_datagram_socket() noexcept;

// The most rooms one receive is given (IOV_MAX; POSIX's least where the
// system does not say).
#if defined(IOV_MAX)
constexpr std::size_t most_rooms = IOV_MAX;
#elif defined(_XOPEN_IOV_MAX)
constexpr std::size_t most_rooms = _XOPEN_IOV_MAX;
#else
constexpr std::size_t most_rooms = 16;
#endif

// Where one receive puts a datagram: data[0, size), and what lands beyond it
// in rest[0, rest_size), `times` over, each time into the same bytes. A peek
// so measures a datagram of up to size + rest_size × times bytes while it
// writes into size + rest_size bytes alone.
struct receive_room {
  char* data;
  std::size_t size;
  char* rest; // the stash; null with rest_size 0 where there is none
  std::size_t rest_size;
  std::size_t times; // 0 to most_rooms - 1
};

// What one receive on standard input gave.
struct received {
  long long count; // the bytes received, 0 for an empty datagram or the end, -1 once it has failed
  bool truncated;  // the datagram was larger than the room (MSG_TRUNC)
};

// One recvmsg on standard input with `flags`, into `room`, waiting while a
// non-blocking socket holds nothing, and made once more past a pending
// error.
received receive_when_ready(const receive_room& room, int flags) noexcept;

// The least room that a receive has beyond the loop's: 256 KiB, above UDP's
// largest datagram (65,507 bytes) and Linux's default largest unix datagram
// (about 208 KiB, the default send buffer), so that even a datagram other
// than the one peeked at (another reader of the socket took that one in
// between) lands whole.
constexpr std::size_t stash_least = std::size_t{256} << 10;

// A datagram socket delivers each datagram whole to one receive, and drops
// what does not fit into the room the receive offers. So each receive offers
// the loop's room and the stash behind it, and what lands in the stash is
// handed out over the following reads. The next datagram is peeked at first,
// and the stash made its size where it is larger than any before. An empty
// datagram reads as the end, as it does for any reader.
//
// A receive that still reports its datagram cut (there was no memory for
// the stash, or another reader took the datagram peeked at and left a larger
// one than any before it, beyond stash_least) hands on nothing of it: the
// datagram is lost whole, as that reader's datagrams are lost to this one,
// and no line is cut and joined to the next datagram's.
//
// The stash's memory, on top of what the loop holds, kept from the first
// datagram while the input is read: the largest datagram the socket has
// delivered, stash_least at least. The system bounds the largest (on Linux
// the writer's send buffer: net.core.wmem_max, 208 KiB by default, which the
// kernel doubles; 64 KiB for UDP).
class datagram_input {
public:
  // The calls on the socket: receive_when_ready, or a test's in its place.
  using receive_call = received (*)(const receive_room& room, int flags) noexcept;

  explicit datagram_input(receive_call receive) noexcept : receive_(receive) {}

  // Reads into data[0, room) the next bytes of the input: the count, 0 at its
  // end and when the socket cannot be read.
  std::size_t read(char* data, std::size_t room) noexcept;

private:
  std::size_t read_next(char* data, std::size_t room) noexcept;
  // Looks at the next datagram without taking it (into data[0, room) and the
  // stash where that helps), and makes the stash room for it (fit); false
  // when the socket cannot be read. Each system's own:
  // std_streams_linux.cpp, std_streams_posix_peek.cpp.
  bool peek(char* data, std::size_t room) noexcept;
  void fit(std::size_t size) noexcept;
  bool reserve(std::size_t size) noexcept;
  std::size_t keep_beyond(std::size_t room, std::size_t count) noexcept;
  std::size_t hand_out(char* data, std::size_t room) noexcept;

  receive_call receive_; // never null
  // The stash: null until the first datagram, and where there is no memory
  // for it.
  std::unique_ptr<char[]> stash_;
  std::size_t capacity_ = 0; // the stash's size
  std::size_t size_ = 0;     // the bytes of the last datagram that landed in the stash
  std::size_t at_ = 0;       // how much of them has been handed out
};

} // namespace tamrik::posix

#endif
#endif
