// The tests' statement of the location rule, written apart from the
// program's own (src/rewrite.hpp) so that a fault there shows. Every test
// that needs what the rule finds in a line or makes of it asks here.
#ifndef TAMRIK_TESTS_ORACLE_HPP
#define TAMRIK_TESTS_ORACLE_HPP

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// A location as the offsets of its opening and its closing colon.
using oracle_colons = std::pair<std::size_t, std::size_t>;

// The opening colon of `line`: its first colon with one of the ten digits
// right behind it; npos without one.
inline std::size_t oracle_opening_colon(std::string_view line) {
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] == ':' && std::string_view("0123456789").find(line[i + 1]) != line.npos) {
      return i;
    }
  }
  return line.npos;
}

// The location of `line`: its opening colon and the next colon behind it.
inline std::optional<oracle_colons> oracle_location(std::string_view line) {
  const std::size_t open = oracle_opening_colon(line);
  const std::size_t close = open == line.npos ? line.npos : line.find(':', open + 1);
  if (close == line.npos) {
    return std::nullopt;
  }
  return oracle_colons{open, close};
}

// `line` as the rule makes it: the text between the two colons of its
// location goes in parentheses, a colon behind. With a bound on what the
// filter loop holds, a location whose closing colon lies that far or
// further behind its opening colon stays as it is.
inline std::string oracle_rewrite(const std::string& line, std::size_t most_held = SIZE_MAX) {
  const std::optional<oracle_colons> at = oracle_location(line);
  if (!at || at->second - at->first >= most_held) {
    return line;
  }
  const auto [open, close] = *at;
  return line.substr(0, open) + '(' + line.substr(open + 1, close - open - 1) +
         "):" + line.substr(close + 1);
}

#endif
