/*
 * Builds a linked chain with one allocation per take, header and bytes together, which clear walks
 * to free.
 */
#include "long_location.hpp"

#include <cstring>
#include <new>

namespace tamrik {

bool long_location::take(const char* data, std::size_t size) noexcept {
  if (memory_ == nullptr) {
    return false;
  }
  void* const memory = (*memory_)(nullptr, sizeof(block) + size);
  if (memory == nullptr) {
    return false;
  }
  block* const taken = new (memory) block{nullptr, size};
  std::memcpy(taken->bytes(), data, size);
  (first_ == nullptr ? first_ : last_->next) = taken;
  last_ = taken;
  size_ += size;
  return true;
}

// Needs a block held, as first_ is followed without a check.
void long_location::convert_opening_colon() noexcept {
  first_->bytes()[0] = '(';
}

void long_location::clear() noexcept {
  while (first_ != nullptr) {
    // Read before the block is given back, because the link lies inside it.
    block* const next = first_->next;
    (*memory_)(first_, 0);
    first_ = next;
  }
  last_ = nullptr;
  size_ = 0;
}

} // namespace tamrik
