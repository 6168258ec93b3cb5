// The stash's peek on Linux, which tells the size of the next datagram
// itself: a peek with MSG_TRUNC returns its whole length, whatever the room
// offered, in one call that copies nothing.
#ifdef __linux__

#include "std_streams_posix.hpp"

#include <cstddef>

#include <sys/socket.h>

namespace tamrik::posix {

// The next datagram's size, asked; the stash made room for it.
bool datagram_input::peek(char*, std::size_t) noexcept {
  const long long size = receive_({nullptr, 0, nullptr, 0, 0}, MSG_PEEK | MSG_TRUNC).count;
  if (size < 0) {
    return false;
  }
  fit(static_cast<std::size_t>(size));
  return true;
}

} // namespace tamrik::posix

#endif
