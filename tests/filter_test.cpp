// Unit tests of the filter loop, driven from memory: input handed over in
// pieces of chosen sizes into buffers of chosen sizes, output collected, and
// at every read a check of what has been written so far.
#include "diagnostics_log.hpp"
#include "expected_output.hpp"
#include "filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>

namespace {

using namespace std::string_literals;

struct run_result {
  std::string written;
  std::size_t reads = 0;
  std::size_t writes = 0;
  // The most input that had been read without its output being written:
  // what the loop was holding, at the worst read.
  std::size_t most_held = 0;
  std::string fault; // the first thing found wrong at a read
};

// Runs the loop on `input`, handed over in pieces of `piece_size` (0: all at
// once). At every read, all lines completed so far must have been written,
// and what has been written must be the start of the final output; the
// first read where that fails is noted in `fault`.
run_result run_filter(const std::string& input, std::size_t piece_size,
                      std::size_t buffer_size = tamrik::default_buffer_size) {
  const std::string expected = expected_output(input);
  run_result result;
  std::size_t given = 0;
  tamrik::filter(
      [&](char* data, std::size_t capacity) -> std::size_t {
        ++result.reads;
        if (result.fault.empty()) {
          const std::string completed = expected_output(input.substr(0, given), true);
          if (capacity == 0) {
            result.fault = "no room to read into";
          } else if (result.written.compare(0, completed.size(), completed) != 0) {
            result.fault = "lines completed before read " + std::to_string(result.reads) +
                           " were not all written";
          } else if (expected.compare(0, result.written.size(), result.written) != 0) {
            result.fault = "what was written before read " + std::to_string(result.reads) +
                           " is not the start of the output";
          }
        }
        // Output may hold one inserted colon per line more than its input.
        result.most_held =
            std::max(result.most_held, given - std::min(given, result.written.size()));
        std::size_t size = std::min(capacity, input.size() - given);
        if (piece_size != 0) {
          size = std::min(size, piece_size);
        }
        std::memcpy(data, input.data() + given, size);
        given += size;
        return size;
      },
      [&](const char* data, std::size_t size) {
        ++result.writes;
        result.written.append(data, size);
      },
      buffer_size);
  return result;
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
  const run_result result = run_filter(input.input, piece_size, buffer_size);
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
    const run_result result = run_filter(input, piece_size, small_buffer);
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
  const run_result result = run_filter(input, 0);
  EXPECT_EQ(result.fault, "");
  EXPECT_TRUE(result.written == expected_output(input)) << "output differs";
  EXPECT_LE(result.writes, result.reads);
  EXPECT_LE(result.reads, input.size() / tamrik::default_buffer_size + 2)
      << "reads should take a whole buffer when the input is there";
}

} // namespace
