// The vector paths' walk, written once for any vector width, for the files
// of the vector paths (scan_sse2.cpp, scan_avx2.cpp, scan_neon.cpp) to
// instantiate with the primitives of their path; the search that it walks
// for is scan_search.hpp's, with internal linkage for the same reason.
//
// The buffer is looked at 64 bytes at a time, a chunk, in two parts:
// - chunk_reader hands out the buffer's chunks one after the other, and
//   passes over stretches without a colon;
// - chunk_walk holds one chunk as bit masks (bit i for chunk[i]), its bytes
//   classified by the rule (lfs, colons, digits_after), and is the search's
//   walk through the chunk.
//
// A path is a type P of primitives on a block of P::width bytes, a vector
// register, that a chunk holds a whole number of:
//   P::block             the block's type
//   P::load(at)          the block of at[0, width)
//   P::equal(b, c)       the lanes of b that hold the byte c
//   P::within(b, lo, hi) the lanes of b that hold a byte from lo to hi, as
//                        unsigned numbers
//   P::either(a, b)      the lanes set in a or in b
//   P::any(b)            whether b has a lane set
//   P::mask(lanes)       the bit mask of a chunk's blocks of lanes, bit i for
//                        the chunk's byte i
#ifndef TAMRIK_SCAN_CHUNKS_HPP
#define TAMRIK_SCAN_CHUNKS_HPP

#include "rewrite.hpp"
#include "scan.hpp"
#include "scan_search.hpp"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef _MSC_VER
#include <intrin.h>
#endif

namespace tamrik {
namespace {

// A chunk's bytes, one for each bit of a std::uint64_t mask.
constexpr std::size_t chunk_size = 64;

// The blocks of P in a chunk.
template <class P> constexpr std::size_t blocks_per_chunk = chunk_size / P::width;

// The stretch that one test for a colon covers (any_colon) where a line
// seeks a location, two chunks: the test costs one branch and one mask for
// 128 bytes, and a stretch found to hold a colon costs a walk of no more than
// those two chunks.
constexpr std::size_t colon_free_stride = 2 * chunk_size;

// What a chunk's classification reads: the chunk, and the bytes behind it
// that the digit test reads for its last bytes.
constexpr std::size_t padded_size = chunk_size + opening_size - 1;

// The offset of the lowest set bit of a non-zero mask.
inline unsigned lowest_bit(std::uint64_t mask) noexcept {
#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_ARM64))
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

// The bits behind the `count` bytes that start at the lowest set bit of a
// non-zero mask: what a walk has not passed once it has passed them. Bytes
// beyond the chunk's end are left to the next chunk.
inline std::uint64_t bits_behind(std::uint64_t mask, std::size_t count) noexcept {
  assert(count >= 1 && count <= chunk_size);
  return bits_above(mask) << (count - 1);
}

// For the paths whose instructions compare bytes only as signed numbers:
// moved by `shift` (low - 128, modulo 256), the bytes from low to high
// become the lowest signed byte values, from -128 up to below `bound`, and
// every other byte lies above them.
struct signed_range {
  char shift;
  char bound;
};
constexpr signed_range signed_range_of(char low, char high) noexcept {
  const int span = static_cast<unsigned char>(high) - static_cast<unsigned char>(low);
  return {static_cast<char>(static_cast<unsigned char>(low) - 128), static_cast<char>(span - 127)};
}

// The chunk at an offset, loaded block by block, for the tests on it.
template <class P> struct chunk_blocks { typename P::block block[blocks_per_chunk<P>]; };

template <class P> chunk_blocks<P> load_chunk(const char* at) noexcept {
  chunk_blocks<P> chunk;
  for (std::size_t i = 0; i < blocks_per_chunk<P>; ++i) {
    chunk.block[i] = P::load(at + i * P::width);
  }
  return chunk;
}

// The bit mask of a test on each block of a chunk.
template <class P, class Test>
std::uint64_t chunk_mask(const chunk_blocks<P>& chunk, Test test) noexcept {
  typename P::block lanes[blocks_per_chunk<P>];
  for (std::size_t i = 0; i < blocks_per_chunk<P>; ++i) {
    lanes[i] = test(chunk.block[i]);
  }
  return P::mask(lanes);
}

// The classification of a chunk by the rule (rewrite.hpp).

// Its LFs.
template <class P> std::uint64_t lfs(const chunk_blocks<P>& chunk) noexcept {
  return chunk_mask(chunk, [](typename P::block b) { return P::equal(b, lf_byte); });
}

// Its colons.
template <class P> std::uint64_t colons(const chunk_blocks<P>& chunk) noexcept {
  return chunk_mask(chunk, [](typename P::block b) { return P::equal(b, colon_byte); });
}

// The bytes of the chunk at `at` whose next byte passes the digit test (it
// reads at[1, 65)): a colon among them opens a location.
template <class P> std::uint64_t digits_after(const char* at) noexcept {
  return chunk_mask(load_chunk<P>(at + 1),
                    [](typename P::block b) { return P::within(b, lowest_digit, highest_digit); });
}

// Whether at[0, colon_free_stride) holds a colon.
template <class P> bool any_colon(const char* at) noexcept {
  typename P::block any = P::equal(P::load(at), colon_byte);
  for (std::size_t block = P::width; block < colon_free_stride; block += P::width) {
    any = P::either(any, P::equal(P::load(at + block), colon_byte));
  }
  return P::any(any);
}

// The bytes data[at, to) as chunks, each where the last one ended. A whole
// chunk is read where it lies while the bytes that its classification reads
// behind it lie before `to`; the last chunk, whole or not, is read from a
// copy padded with NUL bytes, which are no LF, colon or digit. No byte from
// `to` on is read.
class chunk_reader {
public:
  chunk_reader(const char* data, std::size_t at, std::size_t to) noexcept
      : data_(data), at_(at), to_(to), whole_end_(to >= padded_size ? to - padded_size + 1 : 0) {}

  // Whether a whole chunk, and what is read behind it, lies at the offset.
  bool has_whole_chunk() const noexcept { return at_ < whole_end_; }

  // The chunk at the offset, read where it lies (has_whole_chunk).
  const char* whole_chunk() const noexcept { return data_ + at_; }

  // The chunk's offset in the buffer.
  std::size_t offset() const noexcept { return at_; }

  void next() noexcept { at_ += chunk_size; }

  // Passes over the stretches without a colon while a whole chunk lies
  // behind the stretch: the chunk where it stops is whole.
  template <class P> void pass_colon_free() noexcept {
    while (at_ + colon_free_stride < whole_end_ && !any_colon<P>(data_ + at_)) {
      at_ += colon_free_stride;
    }
  }

  // Whether bytes are left at the offset (the last chunk, once no whole
  // chunk is).
  bool has_rest() const noexcept { return at_ < to_; }

  // Copies the last chunk to `padded`, padded; returns `padded`.
  const char* padded_rest(char (&padded)[padded_size]) const noexcept {
    assert(has_rest() && to_ - at_ <= chunk_size);
    std::memset(padded, 0, sizeof padded);
    std::memcpy(padded, data_ + at_, to_ - at_);
    return padded;
  }

private:
  const char* data_;
  std::size_t at_;
  std::size_t to_;
  // A whole chunk, and what is read behind it, lie at the offsets below
  // this one.
  std::size_t whole_end_;
};

// One chunk as bit masks, and the search's walk through it (scan_search.hpp).
template <class P> class chunk_walk {
public:
  // The chunk `chunk`, which lies at offset `at` of the buffer.
  chunk_walk(const char* chunk, std::size_t at) noexcept
      : chunk_walk(chunk, at, load_chunk<P>(chunk)) {}

  bool pass_lf() noexcept {
    const std::uint64_t next = lf_ & unpassed_;
    if (next == 0) {
      return false;
    }
    unpassed_ = bits_behind(next, 1);
    return true;
  }

  bool pass_opening_colon(std::size_t& colon) noexcept {
    // Without a colon left, the digits need not be classified.
    if ((colon_ & unpassed_) == 0) {
      return false;
    }
    const std::uint64_t next = opening_colons() & unpassed_;
    if (next == 0) {
      return false;
    }
    colon = at_ + lowest_bit(next);
    unpassed_ = bits_behind(next, opening_size);
    return true;
  }

  location_end pass_location_end(std::size_t& end) noexcept {
    const std::uint64_t ends = (colon_ | lf_) & unpassed_;
    if (ends == 0) {
      return location_end::not_in_stretch;
    }
    unpassed_ = bits_behind(ends, 1);
    const unsigned offset = lowest_bit(ends);
    end = at_ + offset;
    return (colon_ >> offset & 1) != 0 ? location_end::closing_colon : location_end::lf;
  }

private:
  chunk_walk(const char* chunk, std::size_t at, const chunk_blocks<P>& blocks) noexcept
      : chunk_(chunk), at_(at), lf_(lfs(blocks)), colon_(colons(blocks)) {}

  // The colons before a digit, classified when first asked for: a chunk
  // that no line seeking a location reaches with a colon needs no digits.
  std::uint64_t opening_colons() noexcept {
    if (!opening_classified_) {
      opening_ = colon_ & digits_after<P>(chunk_);
      opening_classified_ = true;
    }
    return opening_;
  }

  const char* chunk_;
  std::size_t at_;
  const std::uint64_t lf_;
  const std::uint64_t colon_;
  bool opening_classified_ = false;
  std::uint64_t opening_ = 0; // opening_colons(), once classified
  // The bits of the bytes that the walk has not passed yet.
  std::uint64_t unpassed_ = ~std::uint64_t{0};
};

// The search of scanner::find_locations for the path P: the chunks that the
// reader hands out, each walked in turn.
template <class P>
std::size_t find_locations(const char* data, std::size_t to, scan_position& from, location* found,
                           std::size_t room) noexcept {
  static_assert(chunk_size % P::width == 0, "a chunk holds whole blocks");
  line_search search = search_from(from, found, room);
  chunk_reader reader(data, from.at, to);
  for (; reader.has_whole_chunk(); reader.next()) {
    if (search.state == line_state::seeking) {
      // While seeking, only a colon can change the state.
      reader.pass_colon_free<P>();
    }
    chunk_walk<P> walk(reader.whole_chunk(), reader.offset());
    if (!walk_through(walk, search)) {
      return stop(search, to, from);
    }
  }
  if (reader.has_rest()) {
    char padded[padded_size];
    chunk_walk<P> walk(reader.padded_rest(padded), reader.offset());
    walk_through(walk, search);
  }
  return stop(search, to, from);
}

} // namespace
} // namespace tamrik

#endif
