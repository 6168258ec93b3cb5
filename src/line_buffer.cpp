/*
 * Keeps held and newly read input in one block: fill appends behind end_, roll drops a prefix, and
 * grow and give_back change the capacity through resize.
 */
#include "line_buffer.hpp"

#include <algorithm>
#include <cstring>

namespace tamrik {

line_buffer::line_buffer(char* block, std::size_t normal_size, std::size_t most_held,
                         const block_memory* memory) noexcept
    : memory_(memory), data_(block), capacity_(normal_size), normal_(normal_size),
      most_held_(std::max(most_held, normal_size)) {}

line_buffer::~line_buffer() {
  if (memory_ != nullptr) {
    (*memory_)(data_, 0);
  }
}

std::size_t line_buffer::fill(const byte_source& read) {
  // A full buffer would ask for 0 bytes, and the 0 returned would look like the end of the input,
  // so room must be made first.
  const std::size_t got = read(data_ + end_, std::min(capacity_ - end_, normal_));
  end_ += got;
  return got;
}

void line_buffer::roll(std::size_t from) noexcept {
  std::memmove(data_, data_ + from, end_ - from);
  end_ -= from;
}

bool line_buffer::grow() noexcept {
  // Equality is enough, since the constructor and grow keep capacity_ from passing the bound.
  if (memory_ == nullptr || capacity_ == most_held_) {
    return false;
  }
  const std::size_t room = most_held_ - capacity_;
  // The room left caps both attempts: from 60 with a bound of 100, doubling gives 100, not 120.
  return resize(capacity_ + std::min(capacity_, room)) ||
         resize(capacity_ + std::min(normal_, room));
}

void line_buffer::give_back() noexcept {
  // Strictly less: a buffer that is full of what it holds has no room for
  // the next read.
  if (capacity_ > normal_ && end_ < normal_) {
    resize(normal_);
  }
}

bool line_buffer::resize(std::size_t capacity) noexcept {
  void* const moved = (*memory_)(data_, capacity);
  if (moved == nullptr) {
    return false;
  }
  data_ = static_cast<char*>(moved);
  capacity_ = capacity;
  return true;
}

} // namespace tamrik
