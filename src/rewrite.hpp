// The location rewrite: turns the first colon-form source location of a line
// (file:12: or file:12:5:) into the parenthesised form (file(12):). Works on
// bytes only; no stream, no locale, no state between calls.
//
// The rule, stated here and made by rewrite_location:
//   - the opening colon is the first colon of the line whose next byte is a
//     decimal digit, 0 to 9 (is_digit; a colon that is the last byte has
//     none);
//   - the closing colon is the first colon behind that digit, at any
//     distance; without one the line has no location;
//   - the conversion copies the line with "(" for the opening colon, ")" for
//     the closing colon and ":" inserted behind it (copy_converted), and
//     changes nothing else.
//
// rewrite_location is the rule's statement, for one line; the executable
// finds its locations with the scanner instead, a faster search for the
// same two colons over a buffer of many lines, and converts them with
// copy_converted. Every place that encodes a part of the rule, and must
// change with it:
//   - the bytes and the digit test below, and find_opening_colon, which the
//     rule and the scanner's portable path search with;
//   - the scanner's classification of a chunk's bytes for the vector paths
//     (lfs, colons and digits_after in scan_chunks.hpp, from the constants
//     below), and the steps of a line's state (scan_search.hpp);
//   - the digit test's look of one byte ahead, opening_size below: the
//     chunk reader's padded copy of the last chunk (padded_size in
//     scan_chunks.hpp), which holds the last chunk whole only while the test
//     looks no further; the loop's smallest buffer and read (filter.cpp);
//     and the largest read that tests/checked_filter.hpp allows;
//   - the filter loop: held_input::held_from (held_input.cpp), which holds a
//     colon that is the last byte read, since the next byte decides whether
//     it opens a location; and a long location's opening colon turned into
//     "(" where it is held (long_location::convert_opening_colon);
//   - what the conversion adds, for the output's room: conversion_growth and
//     shortest_location below, used by output_size_for (output_batch.hpp);
//   - the tests' own statement of the rule, tests/oracle.hpp, which every
//     test asks; the held colon restated by tests/scan_test.cpp's search in
//     two reads, which looks at a colon that ended the first again; and
//     bench/pipeline.py's sed, the tool it is measured against.
#ifndef TAMRIK_REWRITE_HPP
#define TAMRIK_REWRITE_HPP

#include "location.hpp"
#include "stretch_copy.hpp"

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

namespace tamrik {

// The bytes that the rule looks for: the LF that ends a line, and the
// colons of a location.
constexpr char lf_byte = '\n';
constexpr char colon_byte = ':';

// The digit test: the byte after an opening colon is one of the ASCII
// digits, '0' to '9', whatever the locale. The vector paths compare with the
// range's ends.
constexpr char lowest_digit = '0';
constexpr char highest_digit = '9';
constexpr bool is_digit(char c) noexcept {
  return c >= lowest_digit && c <= highest_digit;
}

// The bytes of an opening: the colon and its digit. A colon opens nothing
// until they have all been read, and the closing colon is looked for behind
// them.
constexpr std::size_t opening_size = 2;

// The first `c` in data[from, to), or `to`.
inline std::size_t find_byte(const char* data, std::size_t from, std::size_t to, char c) noexcept {
  const void* const found = from < to ? std::memchr(data + from, c, to - from) : nullptr;
  return found == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(found) - data);
}

// The first opening colon of data[from, to): a colon whose next byte, read
// before `to`, passes the digit test; or `to`. Inline, for the scanner's
// portable path, which links nothing else of the rule.
inline std::size_t find_opening_colon(const char* data, std::size_t from, std::size_t to) noexcept {
  std::size_t colon = find_byte(data, from, to, colon_byte);
  while (colon + opening_size <= to && !is_digit(data[colon + 1])) {
    colon = find_byte(data, colon + 1, to, colon_byte);
  }
  return colon + opening_size <= to ? colon : to;
}

// What the conversion adds to a line: the ":" inserted behind the ")".
constexpr std::size_t conversion_growth = 1;

// The fewest bytes a location takes: its opening colon, a digit and its
// closing colon (":0:").
constexpr std::size_t shortest_location = 3;

// The location of line[0, size), if it has one.
std::optional<location> find_location(const char* line, std::size_t size) noexcept;

// The conversion, for the rule and for the filter loop alike: copies
// line[begin, end), a stretch of a line whose location is `at`, to `to`,
// with "(" for the opening colon and ")" for the closing colon where they
// lie in the stretch, and the ":" that goes behind the closing colon. The
// stretch ends at the closing colon's end at the latest (end <= at.close +
// 1), so that the inserted ":" is the last byte of the copy; the loop copies
// a long location line in several stretches. Returns the end of the copy,
// end - begin bytes behind `to`, conversion_growth more with the ":".
// Inline, for the loop's output batch, which copies every location line so.
inline char* copy_converted(char* to, const char* line, std::size_t begin, std::size_t end,
                            location at) noexcept {
  const std::size_t size = end - begin;
  copy_stretch(to, line + begin, size);
  if (at.open >= begin && at.open < end) {
    to[at.open - begin] = '(';
  }
  if (end != at.close + 1) {
    return to + size;
  }
  to[size - 1] = ')';
  to[size] = ':';
  return to + size + conversion_growth;
}

// The whole rule on one line, in place: the line grows by the ":" inserted
// behind the ")", or stays as it was when it has no location.
void rewrite_location(std::string& line);

} // namespace tamrik

#endif
