// The scanner: finds, in the filter loop's input buffer, the locations that
// the rule converts, a vector of bytes at a time where the processor can.
// The path it takes, its way of searching, is chosen at run time for the
// processor at hand from the table of paths in scan.cpp.
//
// The rule itself is stated in rewrite.hpp; the scanner is a faster search
// for the same two colons, written once (scan_search.hpp) and walked by each
// path in its own way (rewrite.hpp names where it encodes the rule).
#ifndef TAMRIK_SCAN_HPP
#define TAMRIK_SCAN_HPP

#include "location.hpp"

#include <cstddef>

namespace tamrik {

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

// The scanner of one path.
struct scanner {
  // Goes on from `from` through data[from.at, to), and puts the locations
  // that it finds there, in order, into found[0, room) (room at least 1);
  // returns how many. Stops at `to`, or behind the closing colon of the
  // room-th location, and leaves `from` where it stopped. An opening colon's
  // next byte must lie before `to` as well: a colon as the last byte opens
  // nothing, since its next byte is still to come. No byte from `to` on is
  // read. A location still open from an earlier buffer keeps its `open`,
  // which is passed on as it is.
  std::size_t (*find_locations)(const char* data, std::size_t to, scan_position& from,
                                location* found, std::size_t room) noexcept;
};

// The paths. Each gives the same answers; they differ in speed. A path is
// an enumerator here, a row of the table in scan.cpp, its scanner's
// function below, its source file scan_NAME.cpp and its line in
// cmake/scan-sources.cmake; a vector path's file holds the primitives of
// its instructions (scan_chunks.hpp) and nothing else.
enum class scan_path : unsigned char {
  portable, // byte by byte and with memchr: any processor
  sse2,     // 16 bytes at a time: every x86-64 processor
  avx2,     // 32 bytes at a time: x86-64 processors that have AVX2
  neon,     // 16 bytes at a time: every arm64 processor
};

// Each path's scanner, from the path's own file (scan_NAME.cpp): null where
// this build has not got the path. Whether the processor can run it is the
// table's to ask.
const scanner* portable_scanner() noexcept;
const scanner* sse2_scanner() noexcept;
const scanner* avx2_scanner() noexcept;
const scanner* neon_scanner() noexcept;

// A row of the table: what the program knows of a path.
struct scan_path_row {
  scan_path path;
  const char* name;                     // the suffix of its source file, and its name in tests
  const scanner* (*built)() noexcept;   // its scanner, null where not built
  bool (*processor_runs_it)() noexcept; // asked of the processor at each call
};

// The rows of the table, the slowest path first.
struct scan_path_rows {
  const scan_path_row* first;
  const scan_path_row* last;
  const scan_path_row* begin() const noexcept { return first; }
  const scan_path_row* end() const noexcept { return last; }
};
scan_path_rows scan_path_table() noexcept;

// The path's name in the table.
const char* scan_path_name(scan_path path) noexcept;

// Whether this build has `path`.
bool scan_path_built(scan_path path) noexcept;

// Whether this build has `path` and this processor can run it.
bool scan_path_available(scan_path path) noexcept;

// The fastest path available.
scan_path fastest_scan_path() noexcept;

// The scanner of `path`; that of the fastest path where `path` is not
// available.
const scanner& scanner_for(scan_path path) noexcept;

} // namespace tamrik

#endif
