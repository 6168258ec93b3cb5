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

// `size` as many times over as one receive takes, within largest_call.
receive_room many_times(char* data, std::size_t size) noexcept {
  const std::size_t times = std::min(most_rooms, largest_call / std::max<std::size_t>(size, 1));
  return {data, size, std::max<std::size_t>(times, 1)};
}

} // namespace

// The next datagram is peeked at into the room offered. Where it does not
// fit, its size is measured by peeks into that room many times over
// (receive_room: 60 MiB over the loop's normal room), and where even that is
// too small, over a scratch in the stash twice as large each time; then the
// stash is made its size. So the memory taken is the datagram's, the
// scratch a five-hundredth of it at most. False when the socket cannot be
// read; where there is no memory for the stash, there is none.
bool datagram_input::peek(char* data, std::size_t room) noexcept {
  received peeked = receive_({data, room, 1}, MSG_PEEK);
  receive_room scratch = many_times(data, room);
  if (peeked.count >= 0 && peeked.truncated) {
    peeked = receive_(scratch, MSG_PEEK);
  }
  while (peeked.count >= 0 && peeked.truncated && scratch.size * scratch.times < largest_call) {
    const std::size_t larger = std::max<std::size_t>(2 * scratch.size, 1);
    if (!reserve(larger)) {
      return true;
    }
    scratch = many_times(held_.get(), larger);
    peeked = receive_(scratch, MSG_PEEK);
  }
  held_.reset();
  if (peeked.count < 0) {
    return false;
  }
  if (static_cast<std::size_t>(peeked.count) > room) {
    reserve(static_cast<std::size_t>(peeked.count));
  }
  return true;
}

} // namespace tamrik::posix

#endif
