// The location rewrite: turns the first colon-form source location of a line
// (file:12: or file:12:5:) into the parenthesised form (file(12):). Works on
// bytes only; no stream, no locale, no state between calls.
//
// The rule, stated here and made by rewrite_location:
//   - the opening colon is the first colon of the line whose next byte is a
//     decimal digit, 0 to 9 (a colon that is the last byte has none);
//   - the closing colon is the first colon behind that digit, at any
//     distance; without one the line has no location;
//   - the conversion copies the line with "(" for the opening colon, ")" for
//     the closing colon and ":" inserted behind it (copy_converted), and
//     changes nothing else.
// Other places encode parts of it, and must change with it:
//   - the scanner, a faster search for the same two colons: its portable
//     path (is_digit, find_opening_colon and close_location in
//     src/scan_portable.cpp), the state of a line stepped through a chunk's
//     masks (chunk_walk and the steps in src/scan_chunks.hpp), and the digit
//     test of each vector path (digits in src/scan_sse2.cpp and
//     src/scan_avx2.cpp);
//   - the filter loop (held_from in src/filter.cpp), which holds a colon
//     that is the last byte read, since the next byte decides whether it
//     opens a location;
//   - the tests' independent statements of the rule: tests/oracle.hpp, and
//     expected_search in tests/scan_test.cpp.
#ifndef TAMRIK_REWRITE_HPP
#define TAMRIK_REWRITE_HPP

#include <cstddef>
#include <optional>
#include <string>

namespace tamrik {

// A location: its opening and its closing colon, as offsets into the line.
struct location {
  std::size_t open;
  std::size_t close;
};

// The location of line[0, size), if it has one.
std::optional<location> find_location(const char* line, std::size_t size) noexcept;

// The conversion, for the rule and for the filter loop alike: copies
// line[begin, end), a stretch of a line whose location is `at`, to `to`,
// with "(" for the opening colon and ")" for the closing colon where they
// lie in the stretch, and the ":" that goes behind the closing colon. The
// stretch ends at the closing colon's end at the latest (end <= at.close +
// 1), so that the inserted ":" is the last byte of the copy; the loop copies
// a long location line in several stretches. Returns the end of the copy,
// end - begin bytes behind `to`, one more with the ":".
char* copy_converted(char* to, const char* line, std::size_t begin, std::size_t end,
                     location at) noexcept;

// The whole rule on one line, in place: the line grows by the ":" inserted
// behind the ")", or stays as it was when it has no location.
void rewrite_location(std::string& line);

} // namespace tamrik

#endif
