#include "line_buffer.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tamrik {

line_buffer::line_buffer(std::size_t normal_size)
    : data_(static_cast<char*>(std::malloc(normal_size))), capacity_(normal_size),
      normal_(normal_size) {
  if (data_ == nullptr) {
    throw std::bad_alloc();
  }
}

line_buffer::~line_buffer() {
  std::free(data_);
}

std::size_t line_buffer::fill(const byte_source& read) {
  const std::size_t got = read(data_ + end_, capacity_ - end_);
  end_ += got;
  return got;
}

void line_buffer::roll(std::size_t from) noexcept {
  std::memmove(data_, data_ + from, end_ - from);
  end_ -= from;
}

bool line_buffer::grow() noexcept {
  return resize(capacity_ * 2);
}

void line_buffer::give_back() noexcept {
  // Strictly less: a buffer that is full of what it holds has no room for
  // the next read.
  if (capacity_ > normal_ && end_ < normal_) {
    resize(normal_);
  }
}

bool line_buffer::resize(std::size_t capacity) noexcept {
  void* const moved = std::realloc(data_, capacity);
  if (moved == nullptr) {
    return false;
  }
  data_ = static_cast<char*>(moved);
  capacity_ = capacity;
  return true;
}

} // namespace tamrik
