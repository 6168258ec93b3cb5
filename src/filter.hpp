// The filter loop: copies diagnostic lines from a source of bytes to a sink,
// converting the first location of every line on the way.
#ifndef TAMRIK_FILTER_HPP
#define TAMRIK_FILTER_HPP

#include "scan.hpp"

#include <cstddef>
#include <functional>

namespace tamrik {

// Where the input comes from: fills data[0, capacity) with what is at hand,
// waiting only while nothing is, and returns the count; 0 once the input has
// ended or can no longer be read.
using byte_source = std::function<std::size_t(char* data, std::size_t capacity)>;

// Where the output goes: takes all of data[0, size).
using byte_sink = std::function<void(const char* data, std::size_t size)>;

// The normal read size, and the input buffer's size: a pipe's capacity
// (64 KiB on Linux) less room for the colons that conversion inserts, so that
// the output of one read fits in an empty pipe in one write and the writer is
// not woken up again for the last few bytes.
constexpr std::size_t default_buffer_size = std::size_t{60} << 10;

// The bound on what the loop holds, and so on an open location: 256 MiB. No
// compiler writes a location anywhere near as long, and a build machine of
// 2 GiB keeps its memory. A location whose closing colon lies that far or
// further behind its opening colon passes through unchanged.
constexpr std::size_t default_most_held = std::size_t{256} << 20;

// Where the loop's buffers come from, with realloc's contract: (nullptr,
// size) a new block; (block, size) the block made `size` bytes long, its
// first bytes kept; null when there is no memory for it, the block left as it
// was; and (block, 0) gives the block back.
using block_memory = std::function<void*(void* block, std::size_t size)>;

// The C library's malloc, realloc and free. glibc moves a large block by
// remapping its pages instead of copying them, so that a location held open
// over many reads costs little more than its own size.
void* c_library_memory(void* block, std::size_t size) noexcept;

struct filter_config {
  // The normal read size: the input buffer's size while no long location is
  // held, and the most that a read asks for beyond what is held.
  std::size_t read_size = default_buffer_size;
  // The bound on what is held (at least the read size).
  std::size_t most_held = default_most_held;
  // The way the buffer is searched (the tests choose each).
  scan_path path = fastest_scan_path();
  // Where the buffers come from (the tests put in memory that fails).
  block_memory memory = c_library_memory;
};

// Reads lines (split on LF) from `read` until it yields nothing more, and
// writes each to `write` with its first location converted and an LF behind
// it. A last line without an LF counts as a line. Before every read, all
// lines completed so far have been written, in one write.
//
// Nothing is held but what the rule still needs: an opening colon and the
// bytes behind it up to its closing colon, or a colon whose next byte is
// still to come; the rest of a line is written as it comes, however long the
// line. Only for a location longer than the buffer does the buffer grow, up
// to the bound; where it cannot, what is held is written unchanged and the
// rest of that line passes through. So the memory taken is what is held and
// the normal buffers: reads ask for no more than the read size.
//
// Without memory for the normal buffers, the loop runs with smaller ones,
// down to a fixed pair on the stack, which needs none: it always reads its
// input to the end. It throws nothing of its own.
void filter(const byte_source& read, const byte_sink& write, const filter_config& config = {});

} // namespace tamrik

#endif
