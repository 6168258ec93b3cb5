// Unit tests of the filter loop, driven from memory: input handed over in
// pieces of chosen sizes into buffers of chosen sizes, output collected, and
// at every read a check of what has been written so far.
#include "checked_filter.hpp"
#include "diagnostics_log.hpp"
#include "expected_output.hpp"
#include "filter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace std::string_literals;

// Runs the loop on `input`, handed over in pieces of `piece_size` (0: all at
// once), with its reads checked.
checked_run run_filter(const std::string& input, std::size_t piece_size,
                       std::size_t buffer_size = tamrik::default_buffer_size) {
  std::vector<std::size_t> pieces;
  if (piece_size == 0) {
    pieces.push_back(input.size());
  } else {
    pieces.assign(input.size() / piece_size + 1, piece_size);
  }
  return run_checked(input, pieces, buffer_size);
}

// --- The output, whatever the reads and the buffer ------------------------

struct input_case {
  const char* name;
  std::string input;
};

const input_case inputs[] = {
    {"empty", ""},
    {"single_lf", "\n"},
    {"empty_lines", "\n\n\n\n\n\n\n\n\n\n"},
    {"no_final_lf", "a.src:1: x\nb.src:2: y"},
    {"only_a_colon", ":"},
    {"colon_at_the_end_of_input", "a.src:1: x\nb.src:"},
    {"crlf", "m.src:3: e\r\nx:\r\nm.src:4:\r\n"},
    {"nul", "a\0.src:5:\0x\n\0\n\0"s},
    {"colons_without_digits", "a: b: c: d: e: f: g: h: i: j: k: l: m:\nn:\n"},
    {"location_far_into_the_line", std::string(100, 'x') + ":9" + std::string(100, 'y') + ": m\n"},
    {"opening_colon_without_closing", "a.src:1" + std::string(100, 'z') + "\nb.src:2: w\n"},
    {"colon_runs", "::::::::::1::::::\n:::::::::::::::::::::::\n::::::::::::2"},
    {"many_lines", diagnostics_log(20000)},
};

void PrintTo(const input_case& c, std::ostream* os) {
  *os << c.name;
}

class filter_output
    : public testing::TestWithParam<std::tuple<input_case, std::size_t, std::size_t>> {};

TEST_P(filter_output, is_the_rule_on_every_line_and_keeps_up_with_the_input) {
  const auto& [input, piece_size, buffer_size] = GetParam();
  const checked_run result = run_filter(input.input, piece_size, buffer_size);
  EXPECT_EQ(result.fault, "");
  EXPECT_TRUE(result.written == expected_output(input.input)) << "output differs";
}

INSTANTIATE_TEST_SUITE_P(reads, filter_output,
                         testing::Combine(testing::ValuesIn(inputs),
                                          testing::Values(std::size_t{0}, std::size_t{1},
                                                          std::size_t{5}, std::size_t{4096}),
                                          testing::Values(std::size_t{1}, std::size_t{2},
                                                          std::size_t{3}, std::size_t{16},
                                                          tamrik::default_buffer_size)),
                         [](const auto& param_info) {
                           return std::string(std::get<0>(param_info.param).name) + "_pieces" +
                                  std::to_string(std::get<1>(param_info.param)) + "_buffer" +
                                  std::to_string(std::get<2>(param_info.param));
                         });

// --- Long lines: held only while the rule needs their bytes -----------------

struct long_line_case {
  const char* name;
  std::string line; // without its LF
  bool holds_it;    // the rule needs all of it held (an open location)
};

constexpr std::size_t long_size = std::size_t{1} << 20;
constexpr std::size_t small_buffer = 4096;

const long_line_case long_lines[] = {
    // The second location lies behind the first and stays as it is.
    {"location_at_the_start", "big.src:1: " + std::string(long_size, 'x') + " in.src:2: w", false},
    {"no_colon", std::string(long_size, 'x'), false},
    {"colons_never_before_a_digit",
     [] {
       std::string line;
       while (line.size() < long_size) {
         line += "a: b:";
       }
       return line;
     }(),
     false},
    {"location_at_the_end", std::string(long_size, 'x') + "end.src:2:", false},
    {"opening_colon_on_a_buffer_boundary", std::string(small_buffer - 1, 'x') + ":7:", false},
    {"location_open_until_the_end", "open.src:3" + std::string(long_size, 'y') + ": m", true},
};

void PrintTo(const long_line_case& c, std::ostream* os) {
  *os << c.name;
}

class filter_long_line : public testing::TestWithParam<long_line_case> {};

TEST_P(filter_long_line, is_converted_exactly_and_held_no_more_than_the_rule_needs) {
  const std::string input = GetParam().line + "\nnext.src:4: n\n" + GetParam().line;
  for (const std::size_t piece_size : {std::size_t{0}, std::size_t{1000}}) {
    const checked_run result = run_filter(input, piece_size, small_buffer);
    EXPECT_EQ(result.fault, "") << "pieces of " << piece_size;
    EXPECT_TRUE(result.written == expected_output(input)) << "pieces of " << piece_size;
    if (!GetParam().holds_it) {
      EXPECT_LE(result.most_held, small_buffer) << "pieces of " << piece_size;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(shapes, filter_long_line, testing::ValuesIn(long_lines),
                         [](const auto& param_info) { return param_info.param.name; });

// --- What the loop costs its sink --------------------------------------------

TEST(filter_writes, one_write_for_each_read_of_short_lines) {
  const std::string input = diagnostics_log(std::size_t{4} << 20);
  const checked_run result = run_filter(input, 0);
  EXPECT_EQ(result.fault, "");
  EXPECT_TRUE(result.written == expected_output(input)) << "output differs";
  EXPECT_LE(result.writes, result.reads);
  EXPECT_LE(result.reads, input.size() / tamrik::default_buffer_size + 2)
      << "reads should take a whole buffer when the input is there";
}

} // namespace
