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

// The next datagram is peeked at into the room offered, and where it does
// not fit, into a stash of twice the size, and so on until one holds it
// whole; false when the socket cannot be read. Each stash is let go before a
// larger one is taken, and what a peek does not fill is never touched; but
// the C library may keep the smaller stashes, filled, in its heap, so the
// memory taken is at most twice the datagram's. Where there is no memory for
// the next stash, there is none.
bool datagram_input::peek(char* data, std::size_t room) noexcept {
  received peeked = receive_(data, room, MSG_PEEK);
  for (std::size_t size = room; peeked.count >= 0 && peeked.truncated && size < largest_call;) {
    size = std::min(largest_call, std::max<std::size_t>(2 * size, 1));
    if (!reserve(size)) {
      return true;
    }
    peeked = receive_(held_.get(), size, MSG_PEEK);
  }
  if (peeked.count < 0) {
    held_.reset();
    return false;
  }
  return true;
}

} // namespace tamrik::posix

#endif
