// The stash's peek on any POSIX system, which tells only whether a peek's
// room held the whole datagram (MSG_TRUNC in recvmsg's msg_flags), not its
// size.
#ifndef _WIN32

#include "std_streams_calls.hpp"
#include "std_streams_posix.hpp"

#include <algorithm>
#include <cstddef>

#include <sys/socket.h>

namespace tamrik::posix {

namespace {

// The room offered, and the stash behind it as many times over as one receive
// takes within largest_call.
receive_room many_times(char* data, std::size_t room, char* stash, std::size_t capacity) noexcept {
  const std::size_t within = largest_call - std::min(room, largest_call);
  const std::size_t times = capacity == 0 ? 0 : std::min(most_rooms - 1, within / capacity);
  return {data, room, stash, capacity, times};
}

// The largest datagram that a peek into `room` measures.
std::size_t measured(const receive_room& room) noexcept {
  return room.size + room.rest_size * room.times;
}

} // namespace

// The next datagram is peeked at into the room offered and the stash behind
// it. Where it does not fit, its size is measured by a peek into the stash
// many times over (receive_room: 256 MiB with the stash at stash_least and
// IOV_MAX at 1,024, as on Linux, macOS and the BSDs), and where even that is
// too small, the stash is made twice as large each time, while that measures
// more within largest_call; then it is made the datagram's size (fit). So
// the memory taken is the datagram's, and the stash grown to measure one is
// a five-hundredth of it at most. A datagram that no peek measures (about
// 2 GiB, largest_call), or that there is no memory to measure, is left to
// the receive, which cuts it. False when the socket cannot be read.
bool datagram_input::peek(char* data, std::size_t room) noexcept {
  received peeked = receive_({data, room, stash_.get(), capacity_, 1}, MSG_PEEK);
  receive_room scratch = many_times(data, room, stash_.get(), capacity_);
  if (peeked.count >= 0 && peeked.truncated) {
    peeked = receive_(scratch, MSG_PEEK);
  }
  while (peeked.count >= 0 && peeked.truncated && measured(scratch) <= largest_call / 2) {
    if (!reserve(std::max(2 * capacity_, stash_least))) {
      return true;
    }
    scratch = many_times(data, room, stash_.get(), capacity_);
    peeked = receive_(scratch, MSG_PEEK);
  }
  if (peeked.count < 0) {
    return false;
  }
  if (!peeked.truncated) {
    fit(static_cast<std::size_t>(peeked.count));
  }
  return true;
}

} // namespace tamrik::posix

#endif
