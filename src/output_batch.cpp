/*
 * Collects output in the caller's block and passes it to the sink, keeping byte order by sending
 * the block before anything is written around it. Appends add at size_; the end of a read then
 * empties the block or, while carrying, may leave a short tail at its front. That tail counts
 * towards the next total and stays until a later pass or send() writes it.
 */
#include "output_batch.hpp"

#include <cassert>
#include <cstring>

namespace tamrik {

void output_batch::append(const char* data, std::size_t size) {
  if (size > capacity_ - size_) {
    send();
    // The block is empty now, so bytes that would fill it go straight out, uncopied.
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

void output_batch::carry(const pair_sink& write_pair, std::size_t pipe_size) noexcept {
  assert(pipe_size > 0);
  write_pair_ = &write_pair;
  pipe_size_ = pipe_size;
}

void output_batch::pass_ending_with(const char* data, std::size_t size) {
  if (carrying()) {
    carry_ending_with(data, size);
  } else {
    send_ending_with(data, size);
  }
}

void output_batch::send_ending_with(const char* data, std::size_t size) {
  if (size_ > 0) {
    append(data, size);
    send();
  } else if (size > 0) {
    write_(data, size);
  }
}

// What is kept lies at the end of the collected bytes and data[0, size):
// in `data` alone, or in both.
void output_batch::carry_ending_with(const char* data, std::size_t size) {
  const std::size_t total = size_ + size;
  const std::size_t rest = total % pipe_size_;
  // With a pipe of 65536 bytes, a total of 65836 keeps 300; 100000 leaves 34464, above the 16384
  // allowed, so all is written.
  const std::size_t kept = rest <= carried_for(pipe_size_) ? rest : 0;
  if (kept <= size) {
    // Equal only when nothing was collected and all of data is kept.
    if (kept < total) {
      (*write_pair_)(bytes_, size_, data, size - kept);
    }
    std::memcpy(bytes_, data + size - kept, kept);
    size_ = kept;
    return;
  }
  const std::size_t written = total - kept;
  if (written > 0) {
    write_(bytes_, written);
    // The tail may be longer than the distance it moves, so the ranges can overlap.
    std::memmove(bytes_, bytes_ + written, size_ - written);
    size_ -= written;
  }
  std::memcpy(bytes_ + size_, data, size);
  size_ += size;
}

void output_batch::send_long_location(const long_location& held_ahead) {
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
