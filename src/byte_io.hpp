// What the filter loop reads from, writes to and takes its memory from: the
// functions that the program (main.cpp) and the tests hand it.
#ifndef TAMRIK_BYTE_IO_HPP
#define TAMRIK_BYTE_IO_HPP

#include <cstddef>
#include <functional>

namespace tamrik {

// Where the input comes from: fills data[0, capacity) with what is at hand,
// waiting only while nothing is, and returns the count; 0 once the input has
// ended or can no longer be read.
using byte_source = std::function<std::size_t(char* data, std::size_t capacity)>;

// Where the output goes: takes all of data[0, size).
using byte_sink = std::function<void(const char* data, std::size_t size)>;

// Where the loop's blocks come from: (nullptr, size) gives a new block of
// `size` bytes, or null when there is no memory for it; (block, 0) gives the
// block back. No block is ever resized, so that no block is ever copied
// into another while both are held.
using block_memory = std::function<void*(void* block, std::size_t size)>;

// What a read that never waits found.
enum class at_hand : unsigned char {
  bytes,   // bytes were read
  not_now, // none are at hand yet, or the input has ended: a read that may wait tells which
  refused, // the input cannot be read so, and will not be in this run
};

struct ready_bytes {
  at_hand answer;
  std::size_t count; // with `bytes`: how many, at least 1
};

// A read that never waits: fills data[0, capacity) with what is at hand, if
// anything is, and says what it found.
using ready_source = std::function<ready_bytes(char* data, std::size_t capacity)>;

// Where the output goes in one write of two stretches: all of first[0,
// first_size), then all of second[0, second_size).
using pair_sink = std::function<void(const char* first, std::size_t first_size, const char* second,
                                     std::size_t second_size)>;

// What the platform offers the loop for carrying output between reads
// (filter.hpp says how the loop uses it): the output pipe's capacity, 0 where
// the output must be written at every read; and the two calls above on the
// same input and output as the loop's source and sink.
struct output_carry {
  std::size_t pipe_size = 0;
  ready_source read_ready;
  pair_sink write_pair;
};

} // namespace tamrik

#endif
