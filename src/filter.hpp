// The filter loop: copies diagnostic lines from a source of bytes to a sink,
// converting the first location of every line on the way.
#ifndef TAMRIK_FILTER_HPP
#define TAMRIK_FILTER_HPP

#include "byte_io.hpp"
#include "scan.hpp"

#include <cstddef>

namespace tamrik {

// The normal read size, and the input buffer's size: a pipe's capacity
// (64 KiB on Linux) less room for the colons that conversion inserts, so that
// the output of one read fits in an empty pipe in one write and the writer is
// not woken up again for the last few bytes.
constexpr std::size_t default_read_size = std::size_t{60} << 10;

// The bound on what the loop holds, and so on an open location: 256 MiB. No
// compiler writes a location anywhere near as long, and a build machine of
// 2 GiB keeps its memory. A location whose closing colon lies that far or
// further behind its opening colon passes through unchanged.
constexpr std::size_t default_most_held = std::size_t{256} << 20;

// The C library's malloc and free.
void* c_library_memory(void* block, std::size_t size) noexcept;

struct filter_config {
  // The normal read size: the input buffer's size, and the most that a read
  // asks for.
  std::size_t read_size = default_read_size;
  // The bound on what is held (at least the read size).
  std::size_t most_held = default_most_held;
  // The scanner's path (the tests choose each).
  scan_path path = fastest_scan_path();
  // Where the blocks come from (the tests put in memory that fails).
  block_memory memory = c_library_memory;
};

// Reads lines (split on LF) from `read` until it yields nothing more, and
// writes each to `write` with its first location converted and an LF behind
// it. A last line without an LF counts as a line. Before every read, all
// lines completed so far have been written: in one write, but for the
// blocks of a long location, each written from where it lies.
//
// Nothing is held but what the rule still needs: an opening colon and the
// bytes behind it up to its closing colon, or a colon whose next byte is
// still to come; the rest of a line is written as it comes, however long the
// line. An open location that fills the input buffer is moved, a buffer at
// a time, into blocks of its own (long_location.hpp), up to the bound; where
// there is no memory for it, what is held is written unchanged and the rest
// of that line passes through. So the memory taken is what is held and the
// normal buffers, and no block is ever copied into another: reads ask for
// no more than the read size.
//
// Without memory for the normal buffers, the loop runs with smaller ones,
// down to a fixed pair on the stack, which needs none: it always reads its
// input to the end. It throws nothing of its own.
void filter(const byte_source& read, const byte_sink& write, const filter_config& config = {});

} // namespace tamrik

#endif
