// The scanner: the three searches that the filter loop makes in its buffer,
// done a vector of bytes at a time where the processor can, and chosen once
// at run time for the processor at hand.
#ifndef TAMRIK_SCAN_HPP
#define TAMRIK_SCAN_HPP

#include <cstddef>

namespace tamrik {

// The ways of searching. Each gives the same answers; they differ in speed.
enum class scan_path {
  portable, // byte by byte and with memchr: any processor
  sse2,     // 16 bytes at a time: every x86-64 processor
  avx2,     // 32 bytes at a time: x86-64 processors that have AVX2
};

// What one search for a location found, as offsets; `to` for what it did
// not find.
struct location {
  std::size_t lf;      // the LF that ends the line searched from, when asked for
  std::size_t opening; // the first colon behind it whose next byte is a decimal digit
  std::size_t end;     // the first colon or LF behind that digit
};

// The searches of one path. Each looks at data[from, to) only.
struct scanner {
  // The next location's bytes: with `after_lf`, the LF that ends the line
  // that `from` stands in, and the rest behind it; without, from `from` on.
  // An opening colon's next byte must lie before `to` as well: a colon as
  // the last byte is not taken, since its next byte is still to come. Stops
  // at the first thing not found.
  location (*find_location)(const char* data, std::size_t from, std::size_t to,
                            bool after_lf) noexcept;
  // The first colon or LF, or `to`.
  std::size_t (*find_colon_or_lf)(const char* data, std::size_t from, std::size_t to) noexcept;
};

// Whether `path` is built into this program and this processor can take it.
bool scan_path_available(scan_path path) noexcept;

// The fastest path available.
scan_path fastest_scan_path() noexcept;

// The searches of `path`; those of the fastest path where `path` is not
// available.
const scanner& scanner_for(scan_path path) noexcept;

} // namespace tamrik

#endif
