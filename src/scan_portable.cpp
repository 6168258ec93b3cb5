// The scanner's portable path: byte by byte and with memchr, on any
// processor. It steps the search's line through the buffer as the vector
// paths do a chunk at a time (scan_chunks.hpp), to the next byte of a kind.
#include "rewrite.hpp"
#include "scan.hpp"

#include <cstring>

namespace tamrik {

namespace {

// The first `c` in data[from, to), or `to`.
std::size_t find_byte(const char* data, std::size_t from, std::size_t to, char c) noexcept {
  const void* found = from < to ? std::memchr(data + from, c, to - from) : nullptr;
  return found == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(found) - data);
}

// The first colon of data[from, to) whose next byte, before `to`, is a
// digit; or `to`.
std::size_t find_opening_colon(const char* data, std::size_t from, std::size_t to) noexcept {
  // Only colons before the last byte have their next byte at hand.
  if (to - from < 2) {
    return to;
  }
  const std::size_t last = to - 1;
  for (std::size_t colon = find_byte(data, from, last, ':'); colon < last;
       colon = find_byte(data, colon + 1, last, ':')) {
    if (is_digit(data[colon + 1])) {
      return colon;
    }
  }
  return to;
}

// The first colon or LF of data[from, to), or `to`. A plain loop: the
// library has no search for either of two bytes that NUL does not stop.
std::size_t find_colon_or_lf(const char* data, std::size_t from, std::size_t to) noexcept {
  while (from < to && data[from] != ':' && data[from] != '\n') {
    ++from;
  }
  return from;
}

// A search through data[0, to) as it goes: where it stands, and the
// locations it has found so far, in found[0, count) of found[0, room).
struct portable_search {
  const char* data;
  std::size_t to;
  scan_position position;
  location* found;
  std::size_t room;
  std::size_t count;
};

// The steps of the line's state, one for each state; each is false where
// the buffer ends first, or the room is full.

// Settled: the rest of the line passes, to its LF.
bool pass_rest_of_line(portable_search& search) noexcept {
  scan_position& position = search.position;
  position.at = find_byte(search.data, position.at, search.to, '\n');
  if (position.at == search.to) {
    return false;
  }
  ++position.at;
  position.state = line_state::seeking;
  return true;
}

// Seeking: the next opening colon opens a location.
bool open_location(portable_search& search) noexcept {
  scan_position& position = search.position;
  position.open = find_opening_colon(search.data, position.at, search.to);
  if (position.open == search.to) {
    position.at = search.to;
    return false;
  }
  position.at = position.open + 2; // behind its digit
  position.state = line_state::open;
  return true;
}

// Open: the next colon closes the location, unless an LF ends its line first.
bool close_location(portable_search& search) noexcept {
  scan_position& position = search.position;
  const std::size_t end = find_colon_or_lf(search.data, position.at, search.to);
  if (end == search.to) {
    position.at = end;
    return false;
  }
  position.at = end + 1;
  if (search.data[end] == '\n') {
    position.state = line_state::seeking;
    return true;
  }
  search.found[search.count++] = {position.open, end};
  position.state = line_state::settled;
  return search.count < search.room;
}

bool step(portable_search& search) noexcept {
  switch (search.position.state) {
  case line_state::settled:
    return pass_rest_of_line(search);
  case line_state::seeking:
    return open_location(search);
  case line_state::open:
    return close_location(search);
  }
  return false;
}

std::size_t find_locations(const char* data, std::size_t to, scan_position& from, location* found,
                           std::size_t room) noexcept {
  portable_search search{data, to, from, found, room, 0};
  while (step(search)) {
  }
  from = search.position;
  return search.count;
}

const scanner path_scanner = {find_locations};

} // namespace

const scanner* portable_scanner() noexcept {
  return &path_scanner;
}

} // namespace tamrik
