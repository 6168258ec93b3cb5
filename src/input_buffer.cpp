#include "input_buffer.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace tamrik {

std::size_t input_buffer::fill(const byte_source& read, std::size_t most) {
  const std::size_t got = read(data_ + end_, std::min(room(), most));
  end_ += got;
  return got;
}

ready_bytes input_buffer::fill_ready(const ready_source& read, std::size_t most) {
  const std::size_t asked = std::min(room(), most);
  const ready_bytes got = read(data_ + end_, asked);
  assert(got.answer != at_hand::bytes || (got.count >= 1 && got.count <= asked));
  if (got.answer == at_hand::bytes) {
    end_ += got.count;
  }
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
