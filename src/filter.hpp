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

// The input buffer's size, and so the largest read: a pipe's capacity
// (64 KiB on Linux) less room for the colons that conversion inserts, so that
// the output of one read fits in an empty pipe in one write and the writer is
// not woken up again for the last few bytes.
constexpr std::size_t default_buffer_size = std::size_t{60} << 10;

// Reads lines (split on LF) from `read` until it yields nothing more, and
// writes each to `write` with its first location converted and an LF behind
// it. A last line without an LF counts as a line. Before every read, all
// lines completed so far have been written, in one write.
//
// Nothing is held but what the rule still needs: an opening colon and the
// bytes behind it up to its closing colon, or a colon whose next byte is
// still to come; the rest of a line is written as it comes, however long the
// line. Only for a location longer than the buffer does the buffer grow, and
// if it cannot, what is held is written unchanged and the rest of that line
// passes through.
//
// The buffer is searched the way of `path` (the tests choose each).
void filter(const byte_source& read, const byte_sink& write,
            std::size_t buffer_size = default_buffer_size, scan_path path = fastest_scan_path());

} // namespace tamrik

#endif
