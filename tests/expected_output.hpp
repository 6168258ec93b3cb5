// What the filter must write for a given input, for tests: the input's lines,
// split on LF, each converted by the tests' statement of the location rule
// (oracle.hpp) and ended by LF; and the same through Windows' text mode. A last line without LF
// counts as a line, unless only complete lines are asked for. With a bound on what the loop holds,
// a location longer than that stays as it is.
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

// What the filter must write for `input` through the C runtime's text mode
// on Windows: the input ends at a CTRL+Z byte (0x1A), CR LF in it reads as
// LF, and every LF goes out as CR LF.
inline std::string expected_text_output(const std::string& input,
                                        bool only_complete_lines = false) {
  std::string read;
  const std::size_t end = input.find('\x1a');
  for (std::size_t i = 0; i < input.size() && i < end; ++i) {
    if (!(input[i] == '\r' && i + 1 < end && input[i + 1] == '\n')) {
      read += input[i];
    }
  }
  std::string written;
  for (char c : expected_output(read, only_complete_lines)) {
    if (c == '\n') {
      written += '\r';
    }
    written += c;
  }
  return written;
}

#endif
