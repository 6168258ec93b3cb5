#include "output.hpp"

#include <cstring>

namespace tamrik {

output::output(const byte_sink& write, std::size_t capacity) : write_(write), bytes_(capacity) {}

void output::append(const char* data, std::size_t size) {
  if (size > bytes_.size() - size_) {
    send();
    if (size >= bytes_.size()) {
      write_(data, size);
      return;
    }
  }
  std::memcpy(bytes_.data() + size_, data, size);
  size_ += size;
}

std::size_t output::append_located(const char* data, std::size_t from, const location* found,
                                   std::size_t count) {
  if (count == 0) {
    return from;
  }
  // The bytes up to the last closing colon, and a ":" for each location.
  const std::size_t needed = found[count - 1].close + 1 - from + count;
  if (needed > bytes_.size() - size_) {
    for (std::size_t i = 0; i < count; ++i) {
      append_converted(data, from, found[i]);
      from = found[i].close + 1;
    }
    return from;
  }
  char* to = bytes_.data() + size_;
  for (std::size_t i = 0; i < count; ++i) {
    to = copy_converted(to, data, from, found[i].close + 1, found[i]);
    from = found[i].close + 1;
  }
  size_ = static_cast<std::size_t>(to - bytes_.data());
  return from;
}

void output::append_converted(const char* data, std::size_t from, location at) {
  const std::size_t behind = at.close + 1;
  // The line and its inserted ":".
  if (behind - from + 1 > bytes_.size() - size_) {
    send();
  }
  // Longer than the whole room (a location held over many reads): copied
  // and sent in stretches, each leaving room for the ":" that the last one
  // ends with.
  while (behind - from + 1 > bytes_.size()) {
    const std::size_t stretch = bytes_.size() - 1;
    copy_converted(bytes_.data(), data, from, from + stretch, at);
    write_(bytes_.data(), stretch);
    from += stretch;
  }
  char* const end = copy_converted(bytes_.data() + size_, data, from, behind, at);
  size_ = static_cast<std::size_t>(end - bytes_.data());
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
    write_(bytes_.data(), size_);
    size_ = 0;
  }
}

} // namespace tamrik
