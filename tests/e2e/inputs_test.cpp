// End-to-end: inputs of every shape, written at once and in pieces, and the
// program in a live pipe.
#include "diagnostics_log.hpp"
#include "harness.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace e2e;
using namespace std::string_literals;

// --- Inputs, written at once and in pieces ---------------------------------

struct e2e_case {
  std::string name;
  std::string input;
  std::optional<std::string> output; // spelled out, for a platform without translation
};

void PrintTo(const e2e_case& c, std::ostream* os) {
  *os << c.name;
}

const e2e_case e2e_cases[] = {
    {"empty", "", ""s},
    {"single_lf", "\n", "\n"s},
    {"empty_lines", "\n\n\n", "\n\n\n"s},
    {"last_line_without_lf", "a.src:1: x", "a.src(1): x\n"s},
    {"last_line_with_lf", "a.src:1: x\nb\n", "a.src(1): x\nb\n"s},
    // The opening colon is the very first byte of the input.
    {"location_at_the_very_start", ":12: x\n", "(12): x\n"s},
    {"crlf", "m.src:3: e\r\nx:\r\nm.src:4:\r\n", "m.src(3): e\r\nx:\r\nm.src(4):\r\n"s},
    {"lone_cr", "a:1:\rb:2:\n\r\n", "a(1):\rb:2:\n\r\n"s},
    {"nul", "a\0.src:5:\0x\n\0\n\0"s, "a\0.src(5):\0x\n\0\n\0\n"s},
    {"not_utf8", "  \xff\xfe.src:6: \x80  \n\xc3(", "  \xff\xfe.src(6): \x80  \n\xc3(\n"s},
    {"gcc",
     "main.c: In function 'main':\n"
     "main.c:4:12: error: 'x' undeclared (first use in this function)\n"
     "    4 |     return x;\n"
     "      |            ^\n"
     "main.c:4:12: note: each undeclared identifier is reported only once for each function "
     "it appears in\n",
     "main.c: In function 'main':\n"
     "main.c(4):12: error: 'x' undeclared (first use in this function)\n"
     "    4 |     return x;\n"
     "      |            ^\n"
     "main.c(4):12: note: each undeclared identifier is reported only once for each function "
     "it appears in\n"s},
    // Longer than a read: the line is completed across reads, and its
    // location is found at its start and at its end.
    {"long_lines",
     "big.src:1:" + std::string(300000, 'x') + "\n" + std::string(200000, 'y') + ":7: end\n" +
         std::string(100000, 'z') + "tail.src:2:",
     std::nullopt},
    {"many_lines", diagnostics_log(2 << 20), std::nullopt},
    // Open across many reads before its closing colon comes.
    {"location_open_across_reads",
     "open.src:12" + std::string(1 << 20, '3') + ": m\nnext.src:1: n\n", std::nullopt},
};

class e2e_inputs : public testing::TestWithParam<e2e_case> {};

TEST_P(e2e_inputs, written_at_once) {
  const outcome result = run(GetParam().input);
  EXPECT_EXIT_ZERO(result.status);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, platform_output(GetParam().input));
  if (GetParam().output && !text_mode) {
    EXPECT_EQ(result.out, *GetParam().output);
  }
}

TEST_P(e2e_inputs, written_in_random_pieces) {
  std::mt19937 pieces(static_cast<std::mt19937::result_type>(GetParam().input.size()));
  const outcome result = run(GetParam().input, {}, &pieces);
  EXPECT_EXIT_ZERO(result.status);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, platform_output(GetParam().input));
}

INSTANTIATE_TEST_SUITE_P(cases, e2e_inputs, testing::ValuesIn(e2e_cases),
                         [](const testing::TestParamInfo<e2e_case>& param_info) {
                           return param_info.param.name;
                         });

// --- The program in a live pipe ---------------------------------------------

TEST(e2e, arguments_change_nothing) {
  const std::string input = diagnostics_log(4096);
  const outcome plain = run(input);
  launch_options options;
  options.args = {"-h", "--help", "-", "/no/such/file", "a.src:1:"};
  const outcome with_args = run(input, options);
  EXPECT_EXIT_ZERO(with_args.status);
  EXPECT_EQ(with_args.err, "");
  EXPECT_EQ(with_args.out, plain.out);
  EXPECT_EQ(with_args.out, platform_output(input));
}

TEST(e2e, each_line_comes_out_without_further_input) {
  child c = launch({});
  ASSERT_GT(c.pid, 0);
  const std::string nl = text_mode ? "\r\n" : "\n";

  ASSERT_TRUE(write_all(c.in, "live.src:1: first\n"));
  EXPECT_EQ(read_for(c.out, 18 + nl.size(), generous), "live.src(1): first" + nl);

  // A line finished by a later write comes out once its LF is there.
  ASSERT_TRUE(write_all(c.in, "live.src:2:"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(write_all(c.in, " second\nlive.src:3: third\n"));
  const std::string both = "live.src(2): second" + nl + "live.src(3): third" + nl;
  EXPECT_EQ(read_for(c.out, both.size(), generous), both);

  close(c.in);
  EXPECT_EQ(read_for(c.out, 1, generous), "") << "nothing is written at the end";
  close(c.out);
  EXPECT_EQ(read_for(c.err, 1, generous), "");
  close(c.err);
  EXPECT_EXIT_ZERO(wait_for(c.pid).status);
}

// In text mode a read whose bytes end in a CR waits for the next byte, to
// see whether an LF follows: the lines that came with the CR come out with
// that byte.
TEST(e2e, lines_read_with_a_cr_at_the_end_come_out_with_the_next_byte) {
  if (!text_mode) {
    GTEST_SKIP() << "the Windows C runtime's text mode";
  }
  child c = launch({});
  ASSERT_GT(c.pid, 0);
  constexpr std::chrono::seconds generous{60};
  ASSERT_TRUE(write_all(c.in, "a.c:1: x\r\nprog 50%\r"));
  ASSERT_TRUE(write_all(c.in, "p"));
  const std::string lines = "a.c(1): x\r\nprog 50%\r";
  EXPECT_EQ(read_for(c.out, lines.size(), generous), lines);
  close(c.in);
  EXPECT_EQ(read_for(c.out, 4, generous), "p\r\n");
  close(c.out);
  EXPECT_EQ(read_for(c.err, 1, generous), "");
  close(c.err);
  EXPECT_EXIT_ZERO(wait_for(c.pid).status);
}

TEST(e2e, a_reader_that_goes_away_does_not_stop_the_input) {
  child c = launch({});
  ASSERT_GT(c.pid, 0);
  const std::string nl = text_mode ? "\r\n" : "\n";
  ASSERT_TRUE(write_all(c.in, "gone.src:1: first\n"));
  EXPECT_EQ(read_for(c.out, 18 + nl.size(), generous), "gone.src(1): first" + nl);
  close(c.out);

  // The compiler upstream must never see a broken pipe.
  const std::string more = diagnostics_log(1 << 20);
  EXPECT_TRUE(write_all(c.in, more)) << "writing on failed: " << std::strerror(errno);
  close(c.in);
  EXPECT_EQ(read_for(c.err, 1, generous), "");
  close(c.err);
  EXPECT_EXIT_ZERO(wait_for(c.pid).status);
}

TEST(e2e, closed_standard_input_ends_the_run_quietly) {
  launch_options options;
  options.close_stdin = true;
  const outcome result = run("", options);
  EXPECT_EXIT_ZERO(result.status);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST(e2e, closed_standard_output_is_read_to_the_end_quietly) {
  launch_options options;
  options.close_stdout = true;
  const outcome result = run(diagnostics_log(1 << 20), options);
  EXPECT_EXIT_ZERO(result.status);
  EXPECT_EQ(result.err, "");
}

// Long lines of every shape, far longer than a read: the location decided at
// the start, never, at the end, or held open across many reads.
std::string long_line_shapes() {
  constexpr std::size_t size = std::size_t{4} << 20;
  std::string colons;
  while (colons.size() < size) {
    colons += "a: b:";
  }
  return "big.src:1: " + std::string(size, 'x') + "\nnext.src:2: y\n" + std::string(size, 'x') +
         "\n" + colons + "\n" + std::string(size, 'z') + "end.src:3:\n" + "open.src:4" +
         std::string(size / 4, '7') + ": m\nlast.src:5: z\n";
}

TEST(e2e, long_lines_of_every_shape) {
  const std::string input = long_line_shapes();
  const outcome result = run(input);
  EXPECT_EXIT_ZERO(result.status);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.out == platform_output(input)) << "output differs";
}

} // namespace
