// Independent statements of the location rule for tests, written apart from
// the program's own (src/rewrite.cpp) so that a fault there shows.
#ifndef TAMRIK_TESTS_ORACLE_HPP
#define TAMRIK_TESTS_ORACLE_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

// As a pattern: a colon, a digit, anything but a colon, and a colon, matched
// once at its leftmost place and replaced by the same text in parentheses
// with a colon behind. The regex engine recurses once a byte: for lines of
// up to a few KiB.
inline std::string oracle_rewrite(const std::string& line) {
  static const std::regex location(":([0-9][^:]*):");
  return std::regex_replace(line, location, "($1):", std::regex_constants::format_first_only);
}

// As a search, for lines of any length: the first colon and digit side by
// side, then the next colon; the text between them goes in parentheses, a
// colon behind. With a bound on what the filter loop holds, a location whose
// closing colon lies that far or further behind its opening colon stays as
// it is.
inline std::string oracle_rewrite_any_length(const std::string& line,
                                             std::size_t most_held = SIZE_MAX) {
  const auto colon_before_digit = [](char colon, char digit) {
    return colon == ':' && std::string_view("0123456789").find(digit) != std::string_view::npos;
  };
  const auto open = std::adjacent_find(line.begin(), line.end(), colon_before_digit);
  if (open == line.end()) {
    return line;
  }
  const auto close = std::find(open + 1, line.end(), ':');
  if (close == line.end() || static_cast<std::size_t>(close - open) >= most_held) {
    return line;
  }
  return std::string(line.begin(), open) + '(' + std::string(open + 1, close) +
         "):" + std::string(close + 1, line.end());
}

#endif
