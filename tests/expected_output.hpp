// What the filter must write for a given input, for tests: the input's lines,
// split on LF, each converted by the tests' statement of the location rule
// (oracle.hpp) and ended by LF. A last line without LF counts as a
// line, unless only complete lines are asked for. With a bound on what the
// loop holds, a location longer than that stays as it is.
#ifndef TAMRIK_TESTS_EXPECTED_OUTPUT_HPP
#define TAMRIK_TESTS_EXPECTED_OUTPUT_HPP

#include "oracle.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string expected_output(const std::string& input, bool only_complete_lines = false,
                                   std::size_t most_held = SIZE_MAX) {
  std::string result;
  std::size_t start = 0;
  while (start < input.size()) {
    const std::size_t lf = input.find('\n', start);
    if (lf == std::string::npos && only_complete_lines) {
      break;
    }
    result +=
        oracle_rewrite(input.substr(start, lf == std::string::npos ? lf : lf - start), most_held);
    result += '\n';
    if (lf == std::string::npos) {
      break;
    }
    start = lf + 1;
  }
  return result;
}

#endif
