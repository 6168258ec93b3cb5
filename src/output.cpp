#include "output.hpp"

#include <cstring>

namespace tamrik {

output::output(const byte_sink& write, char* block, std::size_t capacity,
               const block_memory* memory) noexcept
    : write_(write), memory_(memory), bytes_(block), capacity_(capacity) {}

output::~output() {
  if (memory_ != nullptr) {
    (*memory_)(bytes_, 0);
  }
}

void output::append(const char* data, std::size_t size) {
  if (size > capacity_ - size_) {
    send();
    if (size >= capacity_) {
      write_(data, size);
      return;
    }
  }
  std::memcpy(bytes_ + size_, data, size);
  size_ += size;
}

std::size_t output::append_located(const char* data, std::size_t from, const location* found,
                                   std::size_t count) {
  if (count == 0) {
    return from;
  }
  // The bytes up to the last closing colon, and a ":" for each location.
  const std::size_t needed = found[count - 1].close + 1 - from + count;
  if (needed > capacity_ - size_) {
    for (std::size_t i = 0; i < count; ++i) {
      append_converted(data, from, found[i]);
      from = found[i].close + 1;
    }
    return from;
  }
  char* to = bytes_ + size_;
  for (std::size_t i = 0; i < count; ++i) {
    to = copy_converted(to, data, from, found[i].close + 1, found[i]);
    from = found[i].close + 1;
  }
  size_ = static_cast<std::size_t>(to - bytes_);
  return from;
}

void output::append_converted(const char* data, std::size_t from, location at) {
  const std::size_t behind = at.close + 1;
  // The line and its inserted ":".
  if (behind - from + 1 > capacity_ - size_) {
    send();
  }
  // Longer than the whole room (a location held over many reads): copied
  // and sent in stretches, each leaving room for the ":" that the last one
  // ends with.
  while (behind - from + 1 > capacity_) {
    const std::size_t stretch = capacity_ - 1;
    copy_converted(bytes_, data, from, from + stretch, at);
    write_(bytes_, stretch);
    from += stretch;
  }
  char* const end = copy_converted(bytes_ + size_, data, from, behind, at);
  size_ = static_cast<std::size_t>(end - bytes_);
}

void output::send_ending_with(const char* data, std::size_t size) {
  if (size_ > 0) {
    append(data, size);
    send();
  } else if (size > 0) {
    write_(data, size);
  }
}

void output::send() {
  if (size_ > 0) {
    write_(bytes_, size_);
    size_ = 0;
  }
}

} // namespace tamrik
