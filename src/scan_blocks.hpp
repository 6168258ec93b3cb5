// The scanner's searches written once for any vector width, for the files
// of the vector paths (scan_sse2.cpp, scan_avx2.cpp) to instantiate with the
// instructions of their path. Everything here has internal linkage, so that
// each of those files keeps its own copy, compiled for its own processor:
// the linker must never pick the AVX2 copy of a function for the others.
//
// The buffer is looked at 64 bytes at a time, a chunk, each classified into
// bit masks (bit i for chunk[i]). A path is a type V with
//   V::lf(at)          the LFs of at[0, 64),
//   V::colon_or_lf(at) the colons and LFs of at[0, 64),
//   V::opening(at)     the colons of at[0, 64) whose next byte is a decimal
//                      digit (it reads at[64]),
//   V::any_colon(at)   whether at[0, 128) holds a colon.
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

// The bits from `first` up.
inline std::uint64_t bits_from(std::size_t first) noexcept {
  return first < chunk_size ? ~std::uint64_t{0} << first : 0;
}

// What a search is looking for: the LF that ends the line, then an opening
// colon, then the colon or LF behind its digit.
enum class stage { lf, opening, end };

// Where a search stands: what it has found, what it looks for now, and the
// bits of the current chunk before `skip` that it is done with.
struct search {
  location found;
  stage now;
  std::size_t skip;
};

// Goes on with `s` in the chunk at offset `at`; true once all is found.
template <class V> bool search_chunk(search& s, const char* chunk, std::size_t at) noexcept {
  if (s.now == stage::lf) {
    const std::uint64_t lf = V::lf(chunk) & bits_from(s.skip);
    if (lf == 0) {
      return false;
    }
    const unsigned bit = lowest_bit(lf);
    s.found.lf = at + bit;
    s.skip = bit + 1;
    s.now = stage::opening;
  }
  if (s.now == stage::opening) {
    const std::uint64_t opening = V::opening(chunk) & bits_from(s.skip);
    if (opening == 0) {
      return false;
    }
    const unsigned bit = lowest_bit(opening);
    s.found.opening = at + bit;
    s.skip = bit + 2; // behind its digit
    s.now = stage::end;
  }
  const std::uint64_t end = V::colon_or_lf(chunk) & bits_from(s.skip);
  if (end == 0) {
    return false;
  }
  s.found.end = at + lowest_bit(end);
  return true;
}

// The last chunk, data[at, to), from a copy padded with NUL bytes, which are
// none of the bytes looked for and no digit. Kept apart, so that the search
// through whole chunks needs no room for the copy.
template <class V>
#if defined(__GNUC__) || defined(__clang__)
__attribute__((noinline))
#endif
location
search_last_chunk(search s, const char* data, std::size_t at, std::size_t to) noexcept {
  char padded[2 * chunk_size] = {};
  std::memcpy(padded, data + at, to - at);
  search_chunk<V>(s, padded, at);
  return s.found;
}

// The search from `from`, beginning at stage `first`. Whole chunks are read
// where they lie while a byte follows them (the next byte of an opening
// colon); the last one from a padded copy.
template <class V>
location walk(const char* data, std::size_t from, std::size_t to, stage first) noexcept {
  search s{{first == stage::lf ? to : from, to, to}, first, 0};
  std::size_t at = from;
  for (;;) {
    if (to - at <= chunk_size) {
      return at < to ? search_last_chunk<V>(s, data, at, to) : s.found;
    }
    if (s.now == stage::opening && s.skip == 0) {
      // Stretches without a colon at full speed.
      while (to - at > 2 * chunk_size && !V::any_colon(data + at)) {
        at += 2 * chunk_size;
      }
      if (to - at <= chunk_size) {
        continue;
      }
    }
    if (search_chunk<V>(s, data + at, at)) {
      return s.found;
    }
    // Nothing in the next chunk is done with: an opening colon as the last
    // byte of this one leaves its digit there, which is no colon or LF.
    at += chunk_size;
    s.skip = 0;
  }
}

template <class V>
location find_location(const char* data, std::size_t from, std::size_t to, bool after_lf) noexcept {
  return walk<V>(data, from, to, after_lf ? stage::lf : stage::opening);
}

template <class V>
std::size_t find_colon_or_lf(const char* data, std::size_t from, std::size_t to) noexcept {
  return walk<V>(data, from, to, stage::end).end;
}

} // namespace
} // namespace tamrik

#endif
