// The scanner's portable path: the search (scan_search.hpp) walking from
// byte to byte, with memchr and the rule's own find_opening_colon, on any
// processor.
#include "rewrite.hpp"
#include "scan.hpp"
#include "scan_search.hpp"

#include <cstddef>

namespace tamrik {

namespace {

// The search's walk through data[at, to): each step passes the bytes up to
// the next byte of a kind, as the library or the rule finds it.
class byte_walk {
public:
  byte_walk(const char* data, std::size_t at, std::size_t to) noexcept
      : data_(data), at_(at), to_(to) {}

  bool pass_lf() noexcept {
    at_ = find_byte(data_, at_, to_, lf_byte);
    if (at_ == to_) {
      return false;
    }
    ++at_;
    return true;
  }

  bool pass_opening_colon(std::size_t& colon) noexcept {
    colon = find_opening_colon(data_, at_, to_);
    if (colon == to_) {
      at_ = to_;
      return false;
    }
    at_ = colon + opening_size;
    return true;
  }

  // A plain loop: the library has no search for either of two bytes that
  // NUL does not stop.
  location_end pass_location_end(std::size_t& end) noexcept {
    while (at_ < to_ && data_[at_] != colon_byte && data_[at_] != lf_byte) {
      ++at_;
    }
    if (at_ == to_) {
      return location_end::not_in_stretch;
    }
    end = at_++;
    return data_[end] == colon_byte ? location_end::closing_colon : location_end::lf;
  }

private:
  const char* data_;
  std::size_t at_; // the first byte not passed yet
  std::size_t to_;
};

std::size_t find_locations(const char* data, std::size_t to, scan_position& from, location* found,
                           std::size_t room) noexcept {
  line_search search = search_from(from, found, room);
  byte_walk walk(data, from.at, to);
  walk_through(walk, search);
  return stop(search, to, from);
}

const scanner path_scanner = {find_locations};

} // namespace

const scanner* portable_scanner() noexcept {
  return &path_scanner;
}

} // namespace tamrik
