// The vector paths' search, written once for any vector width, for the files
// of the vector paths (scan_sse2.cpp, scan_avx2.cpp) to instantiate with the
// instructions of their path. Everything here has internal linkage, so that
// each of those files keeps its own copy, compiled for its own processor:
// the linker must never pick the AVX2 copy of a function for the others.
//
// The buffer is looked at 64 bytes at a time, a chunk, in two parts:
// - chunk_reader hands out the buffer's chunks one after the other, and
//   passes over stretches without a colon;
// - chunk_walk holds one chunk as bit masks (bit i for chunk[i]) and passes
//   the search over the chunk's bytes, to the next byte of a kind;
// and walk_chunk steps the state of the search's line through one chunk.
//
// A path is a type V, made once for a search (it holds the bytes looked for,
// in vectors), whose v has
//   v.lf(at)          the LFs of at[0, 64),
//   v.colon(at)       the colons of at[0, 64),
//   v.digit_after(at) the bytes of at[0, 64) whose next byte is a decimal
//                     digit (it reads at[1, 65)),
//   v.any_colon(at)   whether at[0, 128) holds a colon.
#ifndef TAMRIK_SCAN_CHUNKS_HPP
#define TAMRIK_SCAN_CHUNKS_HPP

#include "scan.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#ifdef _MSC_VER
#include <intrin.h>
#endif

namespace tamrik {
namespace {

// A chunk's bytes, one for each bit of a std::uint64_t mask.
constexpr std::size_t chunk_size = 64;

// The stretch that one test for a colon covers (v.any_colon) where a line
// seeks a location, two chunks: the test costs one branch and one mask for
// 128 bytes, and a stretch found to hold a colon costs a walk of no more than
// those two chunks.
constexpr std::size_t colon_free_stride = 2 * chunk_size;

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

// The padded copy of the last chunk: the chunk, and the byte behind it that
// digit_after reads.
constexpr std::size_t padded_size = chunk_size + 1;

// The bytes data[at, to) as chunks, each where the last one ended. A whole
// chunk is read where it lies while a byte follows it, since digit_after
// reads the byte behind it; the last chunk, whole or not, is read from a copy
// padded with NUL bytes, which are no LF, colon or digit. No byte from `to`
// on is read.
class chunk_reader {
public:
  chunk_reader(const char* data, std::size_t at, std::size_t to) noexcept
      : data_(data), at_(at), to_(to), whole_end_(to > chunk_size ? to - chunk_size : 0) {}

  // Whether a whole chunk, and a byte behind it, lies at the offset.
  bool has_whole_chunk() const noexcept { return at_ < whole_end_; }

  // The chunk at the offset, read where it lies (has_whole_chunk).
  const char* whole_chunk() const noexcept { return data_ + at_; }

  // The chunk's offset in the buffer.
  std::size_t offset() const noexcept { return at_; }

  void next() noexcept { at_ += chunk_size; }

  // Passes over the stretches without a colon while a whole chunk, and a
  // byte, lies behind the stretch: the chunk where it stops is whole.
  template <class V> void pass_colon_free(const V& v) noexcept {
    while (at_ + colon_free_stride < whole_end_ && !v.any_colon(data_ + at_)) {
      at_ += colon_free_stride;
    }
  }

  // Whether bytes are left at the offset (the last chunk, once no whole
  // chunk is).
  bool has_rest() const noexcept { return at_ < to_; }

  // Copies the last chunk to `padded`, padded; returns `padded`.
  const char* padded_rest(char (&padded)[padded_size]) const noexcept {
    std::memset(padded, 0, sizeof padded);
    std::memcpy(padded, data_ + at_, to_ - at_);
    return padded;
  }

private:
  const char* data_;
  std::size_t at_;
  std::size_t to_;
  // A whole chunk, and a byte behind it, lie at the offsets below this one.
  std::size_t whole_end_;
};

// The kinds of byte that end an open location.
enum class location_end { not_in_chunk, lf, closing_colon };

// One chunk as bit masks, and the search's way through it: each step passes
// the next byte of a kind and every byte before it.
template <class V> class chunk_walk {
public:
  chunk_walk(const V& v, const char* chunk) noexcept
      : v_(v), chunk_(chunk), lf_(v.lf(chunk)), colon_(v.colon(chunk)) {}

  // Passes the next LF; false when the rest of the chunk has none.
  bool pass_lf() noexcept {
    const std::uint64_t next = lf_ & unpassed_;
    if (next == 0) {
      return false;
    }
    unpassed_ = bits_above(next);
    return true;
  }

  // Passes the next opening colon and its digit, and gives the colon's
  // offset in the chunk; false when the rest of the chunk has none.
  bool pass_opening_colon(unsigned& offset) noexcept {
    // Without a colon left, the digits need not be classified.
    if ((colon_ & unpassed_) == 0) {
      return false;
    }
    const std::uint64_t next = opening_colons() & unpassed_;
    if (next == 0) {
      return false;
    }
    offset = lowest_bit(next);
    // An opening colon as the chunk's last byte leaves its digit to the next
    // chunk, where it is no colon or LF.
    unpassed_ = bits_above(next) << 1;
    return true;
  }

  // Passes the next colon or LF, whichever comes first, and gives its
  // offset in the chunk.
  location_end pass_location_end(unsigned& offset) noexcept {
    const std::uint64_t ends = (colon_ | lf_) & unpassed_;
    if (ends == 0) {
      return location_end::not_in_chunk;
    }
    unpassed_ = bits_above(ends);
    offset = lowest_bit(ends);
    return (colon_ >> offset & 1) != 0 ? location_end::closing_colon : location_end::lf;
  }

private:
  // The colons before a digit, classified when first asked for: a chunk
  // that no line seeking a location reaches with a colon needs no digits.
  std::uint64_t opening_colons() noexcept {
    if (!opening_) {
      opening_ = colon_ & v_.digit_after(chunk_);
    }
    return *opening_;
  }

  const V& v_;
  const char* chunk_;
  const std::uint64_t lf_;
  const std::uint64_t colon_;
  std::optional<std::uint64_t> opening_; // opening_colons(), once asked for
  // The bits of the bytes that the walk has not passed yet.
  std::uint64_t unpassed_ = ~std::uint64_t{0};
};

// A search as it goes from chunk to chunk: its line's state, and the room
// for the locations it finds, [next, end).
struct chunk_search {
  line_state state;
  std::size_t open; // with state open: the opening colon's offset in the buffer
  location* next;
  location* end;
};

// The steps of the line's state through the chunk at offset `at` of the
// buffer, one for each state; each is false where the chunk ends first, or
// the room is full.

// Settled: the rest of the line passes, to its LF.
template <class V>
inline bool pass_rest_of_line(chunk_walk<V>& walk, chunk_search& search) noexcept {
  if (!walk.pass_lf()) {
    return false;
  }
  search.state = line_state::seeking;
  return true;
}

// Seeking: the next opening colon opens a location.
template <class V>
inline bool open_location(chunk_walk<V>& walk, std::size_t at, chunk_search& search) noexcept {
  unsigned colon = 0;
  if (!walk.pass_opening_colon(colon)) {
    return false;
  }
  search.open = at + colon;
  search.state = line_state::open;
  return true;
}

// Open: the next colon closes the location, unless an LF ends its line first.
template <class V>
inline bool close_location(chunk_walk<V>& walk, std::size_t at, chunk_search& search) noexcept {
  unsigned end = 0;
  switch (walk.pass_location_end(end)) {
  case location_end::not_in_chunk:
    return false;
  case location_end::lf:
    search.state = line_state::seeking;
    return true;
  case location_end::closing_colon:
    *search.next++ = {search.open, at + end};
    search.state = line_state::settled;
    return search.next != search.end;
  }
  return false;
}

// The step of the line's state as it stands.
template <class V>
inline bool step(chunk_walk<V>& walk, std::size_t at, chunk_search& search) noexcept {
  switch (search.state) {
  case line_state::settled:
    return pass_rest_of_line(walk, search);
  case line_state::seeking:
    return open_location(walk, at, search);
  case line_state::open:
    return close_location(walk, at, search);
  }
  return false;
}

// Steps the line's state through the chunk at offset `at` of the buffer,
// to its end or until the room is full; false once the room is full.
template <class V>
inline bool walk_chunk(chunk_walk<V> walk, std::size_t at, chunk_search& search) noexcept {
  while (step(walk, at, search)) {
  }
  return search.next != search.end;
}

// The search of scanner::find_locations: the chunks that the reader hands
// out, each walked in turn.
template <class V>
std::size_t find_locations(const char* data, std::size_t to, scan_position& from, location* found,
                           std::size_t room) noexcept {
  const V v;
  chunk_search search{from.state, from.open, found, found + room};
  chunk_reader reader(data, from.at, to);
  const auto stop_where_full = [&] {
    from = {found[room - 1].close + 1, search.open, search.state};
    return room;
  };
  for (; reader.has_whole_chunk(); reader.next()) {
    if (search.state == line_state::seeking) {
      // While seeking, only a colon can change the state.
      reader.pass_colon_free(v);
    }
    if (!walk_chunk(chunk_walk<V>(v, reader.whole_chunk()), reader.offset(), search)) {
      return stop_where_full();
    }
  }
  if (reader.has_rest()) {
    char padded[padded_size];
    if (!walk_chunk(chunk_walk<V>(v, reader.padded_rest(padded)), reader.offset(), search)) {
      return stop_where_full();
    }
  }
  from = {to, search.open, search.state};
  return static_cast<std::size_t>(search.next - found);
}

} // namespace
} // namespace tamrik

#endif
