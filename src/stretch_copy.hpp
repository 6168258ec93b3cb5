// Copies a stretch of bytes, a short one inline. The loop copies the
// stretch of each location line into its output, most of them a few dozen
// bytes, for which a call of the C library's memcpy costs more than the copy.
#ifndef TAMRIK_STRETCH_COPY_HPP
#define TAMRIK_STRETCH_COPY_HPP

#include <cstddef>
#include <cstring>

namespace tamrik {

// The longest stretch copied inline: 64 bytes, two moves of 32; a longer
// one is the C library's.
constexpr std::size_t longest_inline_copy = 64;

// Copies from[0, size), with `size` from `move` to twice `move`, as two
// moves of `move` bytes, the first bytes and the last, which overlap where
// `size` is less than twice `move`: each a memcpy of a constant size, which
// the compiler makes a load and a store.
template <std::size_t move>
inline void copy_by_two_moves(char* to, const char* from, std::size_t size) noexcept {
  std::memcpy(to, from, move);
  std::memcpy(to + size - move, from + size - move, move);
}

// Copies from[0, size) to to[0, size), which do not overlap, reading and
// writing no byte outside them, so that no block needs room to spare.
inline void copy_stretch(char* to, const char* from, std::size_t size) noexcept {
  if (size > longest_inline_copy) {
    std::memcpy(to, from, size);
  } else if (size >= 32) {
    copy_by_two_moves<32>(to, from, size);
  } else if (size >= 16) {
    copy_by_two_moves<16>(to, from, size);
  } else if (size >= 8) {
    copy_by_two_moves<8>(to, from, size);
  } else if (size >= 4) {
    copy_by_two_moves<4>(to, from, size);
  } else if (size >= 2) {
    copy_by_two_moves<2>(to, from, size);
  } else if (size == 1) {
    *to = *from;
  }
}

} // namespace tamrik

#endif
