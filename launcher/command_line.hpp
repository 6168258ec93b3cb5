// A Windows command line split where the C runtime ends argv[0]: the
// program's name as it stands on the line, and the rest behind it.
//
// The rule is msvcrt's, which MinGW-w64's programs and CMake's and Ninja's
// command lines follow: a name that begins with a double quote ends at the
// next double quote (or at the line's end), any other name at the first space
// or tab. The rest begins at the first byte behind the name that is neither,
// and is kept as it stands, its quotes and backslashes included.
// Standard C++ alone, so that its cases run on every build.
#pragma once

#include <algorithm>
#include <string_view>

namespace tamrik_launch {

// The blanks that end an unquoted name, and that stand between the name and the rest.
constexpr std::wstring_view blanks = L" \t";

struct command_line_parts {
  std::wstring_view program; // as it stands, its quotes included
  std::wstring_view rest;    // from the first byte behind the blanks after the name
};

inline command_line_parts split_program_name(std::wstring_view line) {
  std::size_t end = std::min(line.find_first_of(blanks), line.size());
  if (!line.empty() && line.front() == L'"') {
    end = std::min(line.find(L'"', 1), line.size() - 1) + 1;
  }
  const std::size_t rest = std::min(line.find_first_not_of(blanks, end), line.size());
  return {line.substr(0, end), line.substr(rest)};
}

} // namespace tamrik_launch
