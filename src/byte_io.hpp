// What the filter loop reads from, writes to and takes its memory from: the
// three functions that the program (main.cpp) and the tests hand it.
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

} // namespace tamrik

#endif
