// Standard input on Linux as a datagram socket (SOCK_DGRAM, SOCK_SEQPACKET),
// whose datagrams are read whole whatever room a read offers.
#ifndef TAMRIK_STD_STREAMS_LINUX_HPP
#define TAMRIK_STD_STREAMS_LINUX_HPP
#ifdef __linux__

#include <cstddef>
#include <memory>

namespace tamrik::posix {

// One recv on standard input with `flags`, into data[0, size), waiting while
// a non-blocking socket holds nothing: its count (with MSG_PEEK | MSG_TRUNC,
// the size of the next datagram), 0 for an empty datagram or the end, -1 once
// it has failed for good.
long long receive_when_ready(char* data, std::size_t size, int flags) noexcept;

// A datagram socket delivers each datagram whole to one receive, and drops
// what does not fit into the room the receive offers. So the size of the
// next datagram is asked first (Linux's recv tells it with MSG_PEEK |
// MSG_TRUNC), and a datagram larger than the room is received whole into the
// stash and handed out over the following reads. An empty datagram reads as
// the end, as it does for any reader.
//
// The stash holds one datagram, and only while it is being handed out: its
// memory is at most the largest datagram the socket delivers, which its
// writer's send buffer bounds (net.core.wmem_max, 208 KiB by default, which
// the kernel doubles; 64 KiB for UDP). Where it cannot get that memory, the
// datagram is received into the room offered, and what does not fit is lost.
class datagram_input {
public:
  // The calls on the socket: receive_when_ready, or a test's in its place.
  using receive_call = long long (*)(char* data, std::size_t size, int flags) noexcept;

  explicit datagram_input(receive_call receive) noexcept : receive_(receive) {}

  // Reads into data[0, room) the next bytes of the input: the count, 0 at its
  // end and when the socket cannot be read.
  std::size_t read(char* data, std::size_t room) noexcept;

private:
  std::size_t read_next(char* data, std::size_t room) noexcept;
  long long receive_past_error(char* data, std::size_t size, int flags) noexcept;
  bool reserve(std::size_t size) noexcept;
  bool fill_stash(std::size_t size) noexcept;
  std::size_t hand_out(char* data, std::size_t room) noexcept;

  receive_call receive_;         // never null
  std::unique_ptr<char[]> held_; // the stash; null unless a datagram is in it or being received
  std::size_t size_ = 0;         // the stashed datagram's size; more than at_ while it is held
  std::size_t at_ = 0;           // how much of it has been handed out
};

} // namespace tamrik::posix

#endif
#endif
