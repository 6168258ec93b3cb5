// The filter loop: copies diagnostic lines from a source of bytes to a sink,
// converting the first location of every line on the way.
#ifndef TAMRIK_FILTER_HPP
#define TAMRIK_FILTER_HPP

#include "byte_io.hpp"
#include "scan.hpp"

#include <cstddef>

namespace tamrik {

// The input buffer's size: a pipe's capacity on Linux, 64 KiB, so that while
// the output is carried (below) one read takes a whole pipe-full.
constexpr std::size_t input_buffer_size = std::size_t{64} << 10;

// The normal read size where the output is not carried: a pipe's capacity
// less room for the colons that conversion inserts, so that the output of
// one read fits in an empty pipe in one write and the writer is not woken up
// again for the last few bytes.
constexpr std::size_t default_read_size = std::size_t{60} << 10;

// The bound on what the loop holds, and so on an open location: 256 MiB. No
// compiler writes a location anywhere near as long, and a build machine of
// 2 GiB keeps its memory. A location whose closing colon lies that far or
// further behind its opening colon passes through unchanged (held_bound in
// tests/e2e/memory_test.cpp says it for the executable).
constexpr std::size_t default_most_held = std::size_t{256} << 20;

// The C library's malloc and free.
void* c_library_memory(void* block, std::size_t size) noexcept;

struct filter_config {
  // The input buffer's size, at most input_buffer_size (the tests choose
  // smaller ones).
  std::size_t input_size = input_buffer_size;
  // The most that a read asks for where the output is not carried.
  std::size_t read_size = default_read_size;
  // The bound on what is held (at least the input buffer's size).
  std::size_t most_held = default_most_held;
  // The scanner's path (the tests choose each).
  scan_path path = fastest_scan_path();
  // Where a long location's blocks come from (the tests put in memory that
  // fails).
  block_memory memory = c_library_memory;
  // What the platform offers for carrying the output; none by default.
  output_carry carry;
};

// Reads lines (split on LF) from `read` until it yields nothing more, and
// writes each to `write` with its first location converted and an LF behind
// it. A last line without an LF counts as a line.
//
// The promise: before every read that can wait, every complete line has
// been written. Without the carry, every read's output is written before
// the next read, in one write, but for the blocks of a long location, each
// written from where it lies. Where `config.carry` offers a pipe (Linux, an
// output pipe, an input that is not a datagram socket), reads take a whole
// pipe-full, and the output goes out in whole pipe-fulls, one write of what
// is carried and the new bytes; the rest, at most carried_for the pipe
// (output_batch.hpp), is carried to the next read, which then takes only
// what is at hand and never waits. Where nothing is at hand, what is carried
// is written first, and only then is the read made that may wait. So a
// carried line waits only for the bytes already at hand, never for input.
// A read that never waits refused stops the carry for the run. What is
// carried always goes out before anything written after it.
//
// Nothing is held but what the rule still needs: an opening colon and the
// bytes behind it up to its closing colon, or a colon whose next byte is
// still to come; the rest of a line is written as it comes, however long the
// line. An open location that fills the input buffer is moved, a buffer at
// a time, into blocks of its own (long_location.hpp), up to the bound; where
// there is no memory for it, what is held is written unchanged and the rest
// of that line passes through. So the memory taken is what is held, and no
// block is ever copied into another: reads ask for no more than the input
// buffer.
//
// The loop's own buffers (the input buffer, the output batch with what is
// carried, and the locations of one search) are on the stack, about 164 KiB
// of it (filter.cpp), and need no memory: a start short of memory still
// converts and reads its input to the end. It throws nothing of its own.
void filter(const byte_source& read, const byte_sink& write, const filter_config& config = {});

} // namespace tamrik

#endif
