// What the filter must write for a given input, for tests: the input's lines,
// split on LF, each converted by an independent statement of the location
// rule (oracle.hpp) and ended by LF. A last line without LF counts as a
// line, unless only complete lines are asked for.
#ifndef TAMRIK_TESTS_EXPECTED_OUTPUT_HPP
#define TAMRIK_TESTS_EXPECTED_OUTPUT_HPP

#include "oracle.hpp"

#include <string>

inline std::string expected_output(const std::string& input, bool only_complete_lines = false) {
  std::string result;
  std::size_t start = 0;
  while (start < input.size()) {
    const std::size_t lf = input.find('\n', start);
    if (lf == std::string::npos && only_complete_lines) {
      break;
    }
    result +=
        oracle_rewrite_any_length(input.substr(start, lf == std::string::npos ? lf : lf - start));
    result += '\n';
    if (lf == std::string::npos) {
      break;
    }
    start = lf + 1;
  }
  return result;
}

#endif
