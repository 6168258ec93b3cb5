/*
 * Collects output in one block and passes it to the sink in the order it came. The methods add
 * behind size_ or empty the block through send(), which alone resets size_ to 0.
 */
#include "output_batch.hpp"

#include <cassert>
#include <cstring>

namespace tamrik {

void output_batch::append(const char* data, std::size_t size) {
  // size_ never exceeds capacity_, so the subtraction cannot wrap. With 90 of 100 bytes used, 20
  // more send the 90 first.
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

std::size_t output_batch::append_located(const char* data, std::size_t from, const location* found,
                                         std::size_t count) {
  if (count == 0) {
    return from;
  }
  // The bytes up to the last closing colon, and what each conversion adds.
  assert(found[count - 1].close + 1 - from + count * conversion_growth <= capacity_ - size_);
  char* to = bytes_ + size_;
  for (std::size_t i = 0; i < count; ++i) {
    to = copy_converted(to, data, from, found[i].close + 1, found[i]);
    from = found[i].close + 1;
  }
  size_ = static_cast<std::size_t>(to - bytes_);
  return from;
}

void output_batch::send_ending_with(const char* data, std::size_t size) {
  if (size_ > 0) {
    append(data, size);
    send();
  } else if (size > 0) {
    write_(data, size);
  }
}

void output_batch::send_long_location(const long_location& held_ahead) {
  // Earlier output goes first, or the held bytes would overtake it.
  send();
  held_ahead.for_each_stretch([this](const char* bytes, std::size_t size) { write_(bytes, size); });
}

void output_batch::send() {
  if (size_ > 0) {
    write_(bytes_, size_);
    size_ = 0;
  }
}

} // namespace tamrik
