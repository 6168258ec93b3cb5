// The location rewrite: turns the first colon-form source location of a line
// (file:12: or file:12:5:) into the parenthesised form (file(12):). Works on
// bytes only; no stream, no locale, no state between calls.
#ifndef TAMRIK_REWRITE_HPP
#define TAMRIK_REWRITE_HPP

#include <cstddef>
#include <string>

namespace tamrik {

// A location: its opening colon (the first colon whose next byte is a decimal
// digit) and its closing colon (the first colon behind that digit), as
// offsets into the line.
struct location {
  std::size_t open;
  std::size_t close;
};

// Returned when a line has no location.
constexpr std::size_t no_location = static_cast<std::size_t>(-1);

// Converts the first location of line[0, size) as far as it can be done
// without growing the line: the opening colon (the first colon whose next
// byte is a decimal digit; a colon that is the last byte has none) becomes
// "(" and the closing colon (the next colon after it) becomes ")". Returns
// the offset right behind the ")", where the converted line takes one
// inserted ":", or no_location when the line has no location and was left
// as it was.
std::size_t rewrite_location(char* line, std::size_t size) noexcept;

// The whole rule on one line, in place: the line grows by the ":" inserted
// behind the ")", or stays as it was when it has no location.
void rewrite_location(std::string& line);

} // namespace tamrik

#endif
