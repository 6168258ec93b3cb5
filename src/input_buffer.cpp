#include "input_buffer.hpp"

#include <algorithm>
#include <cstring>

namespace tamrik {

std::size_t input_buffer::fill(const byte_source& read, std::size_t most) {
  const std::size_t got = read(data_ + end_, std::min(room(), most));
  end_ += got;
  return got;
}

void input_buffer::roll(std::size_t from) noexcept {
  // A move onto itself is no copy that any C library promises to skip.
  if (from == 0) {
    return;
  }
  std::memmove(data_, data_ + from, end_ - from);
  end_ -= from;
}

} // namespace tamrik
