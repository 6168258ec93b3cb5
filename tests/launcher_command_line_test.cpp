// The Windows launcher's split of its command line into its own name and the
// command behind it (launcher/command_line.hpp), a table of lines as Ninja,
// cmd and CreateProcess hand them over, against what the C runtime takes for
// argv[0] and what the launcher must pass on untouched.
#include "command_line.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct split_case {
  std::wstring line;
  std::wstring program;
  std::wstring rest;
};

std::ostream& operator<<(std::ostream& out, const split_case& c) {
  for (const wchar_t ch : c.line) {
    out << (ch < 0x80 ? static_cast<char>(ch) : '?');
  }
  return out;
}

class split_program_name : public testing::TestWithParam<split_case> {};

TEST_P(split_program_name, takes_the_name_as_the_c_runtime_and_keeps_the_rest_as_it_stands) {
  const tamrik_launch::command_line_parts parts =
      tamrik_launch::split_program_name(GetParam().line);
  EXPECT_EQ(std::wstring(parts.program), GetParam().program);
  EXPECT_EQ(std::wstring(parts.rest), GetParam().rest);
}

INSTANTIATE_TEST_SUITE_P(
    lines, split_program_name,
    testing::Values(
        // A quoted name ends at its closing quote, spaces and all.
        split_case{L"\"C:\\Program Files\\t\\tamrik-launch.exe\" cc.exe -c a.c",
                   L"\"C:\\Program Files\\t\\tamrik-launch.exe\"", L"cc.exe -c a.c"},
        // An unquoted one at the first space or tab.
        split_case{L"tamrik-launch cc.exe", L"tamrik-launch", L"cc.exe"},
        split_case{L"tamrik-launch\tcc.exe", L"tamrik-launch", L"cc.exe"},
        // A quote inside an unquoted name does not open a quoted part.
        split_case{L"C:\\a\"b c\" d", L"C:\\a\"b", L"c\" d"},
        // The rest begins right behind a closing quote, and after any run of blanks.
        split_case{L"\"launch\"cc.exe x", L"\"launch\"", L"cc.exe x"},
        split_case{L"launch \t  \"C:\\my cc\\cc.exe\" \"a&b\"", L"launch",
                   L"\"C:\\my cc\\cc.exe\" \"a&b\""},
        // What the command's own line holds stays as it is: quotes,
        // backslashes, trailing blanks, and the characters cmd would parse.
        split_case{L"l \"-DX=\\\"a b\\\"\" C:\\d\\\\ %OS% ^& !x! ", L"l",
                   L"\"-DX=\\\"a b\\\"\" C:\\d\\\\ %OS% ^& !x! "},
        // An unclosed quote runs to the line's end.
        split_case{L"\"C:\\t\\launch cc.exe", L"\"C:\\t\\launch cc.exe", L""},
        // No command: the name alone, or blanks behind it, or nothing.
        split_case{L"launch", L"launch", L""}, split_case{L"launch  \t", L"launch", L""},
        split_case{L"\"\"", L"\"\"", L""}, split_case{L"", L"", L""}));

} // namespace
