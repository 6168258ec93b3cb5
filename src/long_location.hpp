// An open location longer than the input buffer can hold: its bytes from the
// opening colon on, taken from the buffer each time the location fills it,
// and kept in blocks that never move, so that holding it costs its own bytes
// and nothing is ever copied twice.
#ifndef TAMRIK_LONG_LOCATION_HPP
#define TAMRIK_LONG_LOCATION_HPP

#include "byte_io.hpp"

#include <cstddef>

namespace tamrik {

class long_location {
public:
  // Takes its blocks from `memory`, or without memory (null) holds nothing.
  explicit long_location(const block_memory* memory) noexcept : memory_(memory) {}
  ~long_location() { clear(); }
  long_location(const long_location&) = delete;
  long_location& operator=(const long_location&) = delete;

  bool empty() const noexcept { return size_ == 0; }
  std::size_t size() const noexcept { return size_; }

  // Appends data[0, size) (size at least 1) in a block of its own: false,
  // with nothing taken, when there is no memory for it.
  bool take(const char* data, std::size_t size) noexcept;

  // The location closes: its opening colon, the first byte held, becomes
  // "(" (the conversion, rewrite.hpp).
  void convert_opening_colon() noexcept;

  // Hands each block's bytes, in order, to `stretch(bytes, size)`.
  template <class Stretch> void for_each_stretch(Stretch stretch) const {
    for (const block* at = first_; at != nullptr; at = at->next) {
      stretch(at->bytes(), at->size);
    }
  }

  // Gives every block back; holds nothing after.
  void clear() noexcept;

private:
  // A block: this header, then its `size` bytes.
  struct block {
    block* next; // the block behind it, null for the last
    std::size_t size;
    char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
    const char* bytes() const noexcept { return reinterpret_cast<const char*>(this + 1); }
  };

  const block_memory* const memory_;
  // The blocks, first to last, the opening colon the first byte of the
  // first; both null when nothing is held.
  block* first_ = nullptr;
  block* last_ = nullptr;
  // The bytes held: the sum of the blocks' sizes.
  std::size_t size_ = 0;
};

} // namespace tamrik

#endif
