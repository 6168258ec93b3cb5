// The scanner: finds, in the filter loop's buffer, the locations that the
// rule converts, a vector of bytes at a time where the processor can; the
// way of searching is chosen once at run time for the processor at hand.
//
// The rule itself is stated by rewrite_location (rewrite.hpp); the scanner is
// a faster search for the same two colons, and encodes them again in each
// way of searching: scan_portable.cpp, and for the vector paths
// scan_chunks.hpp with the digit test (digit_after) in scan_sse2.cpp and
// scan_avx2.cpp.
#ifndef TAMRIK_SCAN_HPP
#define TAMRIK_SCAN_HPP

#include "rewrite.hpp"

#include <cstddef>

namespace tamrik {

// The ways of searching. Each gives the same answers; they differ in speed.
enum class scan_path {
  portable, // byte by byte and with memchr: any processor (scan_portable.cpp)
  sse2,     // 16 bytes at a time: every x86-64 processor (scan_sse2.cpp)
  avx2,     // 32 bytes at a time: x86-64 processors that have AVX2 (scan_avx2.cpp)
};

// Where a search stands in the line that it has come to.
enum class line_state : unsigned char {
  // No location yet: the next colon before a digit opens one, in whatever
  // line it stands (the LFs before it end lines that cannot change).
  seeking,
  // An opening colon found, and no colon or LF behind its digit so far: the
  // next colon closes the location, an LF ends the line without one.
  open,
  // The location settled: the rest of the line passes through to its LF.
  settled,
};

// Where a search goes on.
struct scan_position {
  std::size_t at;   // the first byte not looked at yet
  std::size_t open; // with state open: the opening colon; otherwise unused
  line_state state;
};

// The searches of one path.
struct scanner {
  // Goes on from `from` through data[from.at, to), and puts the locations
  // that it finds there, in order, into found[0, room) (room at least 1);
  // returns how many. Stops at `to`, or behind the closing colon of the
  // room-th location, and leaves `from` where it stopped. An opening colon's
  // next byte must lie before `to` as well: a colon as the last byte opens
  // nothing, since its next byte is still to come. No byte from `to` on is
  // read.
  std::size_t (*find_locations)(const char* data, std::size_t to, scan_position& from,
                                location* found, std::size_t room) noexcept;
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
