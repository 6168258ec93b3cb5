// An independent statement of the location rule for tests: a colon, a digit,
// anything but a colon, and a colon, matched once at its leftmost place and
// replaced by the same text in parentheses with a colon behind.
#ifndef TAMRIK_TESTS_ORACLE_HPP
#define TAMRIK_TESTS_ORACLE_HPP

#include <regex>
#include <string>

inline std::string oracle_rewrite(const std::string& line) {
  static const std::regex location(":([0-9][^:]*):");
  return std::regex_replace(line, location, "($1):", std::regex_constants::format_first_only);
}

#endif
