// The scanner's searches written once for any vector width, for the files
// of the vector paths (scan_sse2.cpp, scan_avx2.cpp) to instantiate with the
// instructions of their path. Everything here has internal linkage, so that
// each of those files keeps its own copy, compiled for its own processor:
// the linker must never pick the AVX2 copy of a function for the others.
//
// The buffer is looked at 64 bytes at a time, a chunk, each classified into
// bit masks (bit i for chunk[i]). A path is a type V, made once for a
// search (it holds the bytes looked for, in vectors), whose v has
//   v.lf(at)          the LFs of at[0, 64),
//   v.colon(at)       the colons of at[0, 64),
//   v.digit_after(at) the bytes of at[0, 64) whose next byte is a decimal
//                     digit (it reads at[1, 65)),
//   v.any_colon(at)   whether at[0, 128) holds a colon.
#ifndef TAMRIK_SCAN_BLOCKS_HPP
#define TAMRIK_SCAN_BLOCKS_HPP

#include "scan.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef _MSC_VER
#include <intrin.h>
#endif

namespace tamrik {
namespace {

constexpr std::size_t chunk_size = 64;

// The offset of the lowest set bit of a non-zero mask.
inline unsigned lowest_bit(std::uint64_t mask) noexcept {
#if defined(_MSC_VER) && defined(_M_X64)
  unsigned long at = 0;
  _BitScanForward64(&at, mask);
  return static_cast<unsigned>(at);
#elif defined(_MSC_VER)
  unsigned long at = 0;
  const auto low = static_cast<unsigned long>(mask);
  if (low != 0) {
    _BitScanForward(&at, low);
    return static_cast<unsigned>(at);
  }
  _BitScanForward(&at, static_cast<unsigned long>(mask >> 32));
  return static_cast<unsigned>(at) + 32;
#else
  return static_cast<unsigned>(__builtin_ctzll(mask));
#endif
}

// The bits above the lowest set bit of a non-zero mask.
inline std::uint64_t bits_above(std::uint64_t mask) noexcept {
  return ~(mask ^ (mask - 1));
}

// The search of scanner::find_locations. The buffer is walked a chunk at a
// time, each chunk from where the last one ended. A chunk's LFs and colons
// are classified once, its colons before a digit when a line seeking a
// location first has a colon there, and then the state of the line steps
// through the chunk on those masks; `ahead` keeps the bits of the chunk that
// lie behind what has been found. Whole chunks are read where they lie while
// a byte follows them (the next byte of an opening colon); the last one from
// a copy padded with NUL bytes, which are none of the bytes looked for and
// no digit.
template <class V>
std::size_t find_locations(const char* data, std::size_t to, scan_position& from, location* found,
                           std::size_t room) noexcept {
  const V v;
  std::size_t count = 0;
  std::size_t open = from.open;
  line_state state = from.state;
  char padded[2 * chunk_size];
  for (std::size_t at = from.at; at < to; at += chunk_size) {
    if (state == line_state::seeking) {
      // Stretches without a colon at full speed.
      while (to - at > 2 * chunk_size && !v.any_colon(data + at)) {
        at += 2 * chunk_size;
      }
    }
    const char* chunk = data + at;
    if (to - at <= chunk_size) {
      std::memset(padded, 0, sizeof padded);
      std::memcpy(padded, chunk, to - at);
      chunk = padded;
    }
    const std::uint64_t lf = v.lf(chunk);
    const std::uint64_t colon = v.colon(chunk);
    // The colons before a digit, once asked for; until then all bits.
    std::uint64_t opening = ~std::uint64_t{0};
    std::uint64_t ahead = ~std::uint64_t{0};
    for (;;) {
      if (state == line_state::settled) {
        const std::uint64_t next_lf = lf & ahead;
        if (next_lf == 0) {
          break;
        }
        ahead = bits_above(next_lf);
        state = line_state::seeking;
      }
      if (state == line_state::seeking) {
        if ((colon & ahead) == 0) {
          break;
        }
        if (opening == ~std::uint64_t{0}) {
          opening = colon & v.digit_after(chunk);
        }
        const std::uint64_t next_opening = opening & ahead;
        if (next_opening == 0) {
          break;
        }
        open = at + lowest_bit(next_opening);
        // Behind its digit. An opening colon as the last byte of the chunk
        // leaves its digit in the next, which is no colon or LF.
        ahead = bits_above(next_opening) << 1;
        state = line_state::open;
      }
      const std::uint64_t end = (colon | lf) & ahead;
      if (end == 0) {
        break;
      }
      ahead = bits_above(end);
      if ((colon & end & (0 - end)) == 0) {
        // An LF: the line ends without a location.
        state = line_state::seeking;
        continue;
      }
      const std::size_t close = at + lowest_bit(end);
      found[count++] = {open, close};
      state = line_state::settled;
      if (count == room) {
        from = {close + 1, open, state};
        return count;
      }
    }
  }
  from = {to, open, state};
  return count;
}

} // namespace
} // namespace tamrik

#endif
