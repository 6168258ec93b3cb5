// The scanner's search, written once for every path: the steps of a line's
// state (seeking, open, settled, scan.hpp) over a walk of the buffer. Each
// path's file instantiates them with its walk: the vector paths with the walk
// over a chunk's bit masks (scan_chunks.hpp), the portable path with its walk
// from byte to byte (scan_portable.cpp). Everything here has internal
// linkage, so that each of those files keeps its own copy, compiled for its
// own processor: the linker must never pick the AVX2 copy of a function for
// the others.
//
// A walk goes forward through a stretch of the buffer, and each of its steps
// passes the next byte of a kind and every byte before it, giving offsets in
// the buffer:
//   walk.pass_lf()                 passes the next LF; false when the rest of
//                                  the stretch has none
//   walk.pass_opening_colon(colon) passes the next opening colon and its
//                                  digit, and gives the colon's offset; false
//                                  when the rest of the stretch has none
//   walk.pass_location_end(end)    passes the next colon or LF, whichever
//                                  comes first, and gives its offset and kind
#ifndef TAMRIK_SCAN_SEARCH_HPP
#define TAMRIK_SCAN_SEARCH_HPP

#include "scan.hpp"

#include <cassert>
#include <cstddef>

namespace tamrik {
namespace {

// The kinds of byte that end an open location.
enum class location_end { not_in_stretch, lf, closing_colon };

// A search as it goes from stretch to stretch: its line's state, and the
// room for the locations it finds, [found, end), filled up to next.
struct line_search {
  line_state state;
  std::size_t open; // with state open: the opening colon's offset in the buffer
  location* found;
  location* next;
  location* end;
};

// The search that goes on from `from` with found[0, room) for its locations.
inline line_search search_from(const scan_position& from, location* found,
                               std::size_t room) noexcept {
  assert(room >= 1);
  return {from.state, from.open, found, found, found + room};
}

// The steps of the line's state, one for each state; each is false where the
// walk's stretch ends first, or the room is full.

// Settled: the rest of the line passes, to its LF.
template <class Walk> bool pass_rest_of_line(Walk& walk, line_search& search) noexcept {
  if (!walk.pass_lf()) {
    return false;
  }
  search.state = line_state::seeking;
  return true;
}

// Seeking: the next opening colon opens a location.
template <class Walk> bool open_location(Walk& walk, line_search& search) noexcept {
  std::size_t colon = 0;
  if (!walk.pass_opening_colon(colon)) {
    return false;
  }
  search.open = colon;
  search.state = line_state::open;
  return true;
}

// Open: the next colon closes the location, unless an LF ends its line first.
template <class Walk> bool close_location(Walk& walk, line_search& search) noexcept {
  std::size_t end = 0;
  switch (walk.pass_location_end(end)) {
  case location_end::not_in_stretch:
    return false;
  case location_end::lf:
    search.state = line_state::seeking;
    return true;
  case location_end::closing_colon:
    *search.next++ = {search.open, end};
    search.state = line_state::settled;
    return search.next != search.end;
  }
  return false;
}

// The step of the line's state as it stands.
template <class Walk> bool step(Walk& walk, line_search& search) noexcept {
  switch (search.state) {
  case line_state::settled:
    return pass_rest_of_line(walk, search);
  case line_state::seeking:
    return open_location(walk, search);
  case line_state::open:
    return close_location(walk, search);
  }
  return false;
}

// Steps the line's state through the walk's stretch, to its end or until the
// room is full; false once the room is full.
template <class Walk> bool walk_through(Walk& walk, line_search& search) noexcept {
  while (step(walk, search)) {
  }
  return search.next != search.end;
}

// Leaves `from` where a search that went on from it through data[.., to)
// stopped, as scanner::find_locations leaves it: behind the last location's
// closing colon where the room is full, at `to` otherwise. Returns the
// locations found.
inline std::size_t stop(const line_search& search, std::size_t to, scan_position& from) noexcept {
  const bool full = search.next == search.end;
  from = {full ? search.next[-1].close + 1 : to, search.open, search.state};
  return static_cast<std::size_t>(search.next - search.found);
}

} // namespace
} // namespace tamrik

#endif
