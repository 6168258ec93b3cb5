// End-to-end: inputs of every shape, written at once and in pieces, and the
// program in a live pipe.
#include "diagnostics_log.hpp"
#include "harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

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

// A second reader on the program's input pipe, as when a parent hands the
// same pipe to two children: it takes bytes at any moment, some of them
// right between a test of the pipe's readiness and a read. After each burst
// (1 to 20,000 lines, some far more than a pipe holds), with the writer
// paused, every line comes out of one reader or the other: no line stays
// held by a program that waits for input.
TEST(e2e, every_line_comes_out_of_one_reader_or_the_other_that_share_its_input) {
  int in[2], out[2];
  make_pipe(in);
  make_pipe(out);
  const int second = fcntl(in[0], F_DUPFD_CLOEXEC, 3);
  spawn_options options;
  options.in = in[0];
  options.out = out[1];
  const spawned started = spawn(options);
  if (started.pid < 0) {
    close(in[1]);
    close(out[0]);
    close(second);
  }
  ASSERT_GT(started.pid, 0);

  // The LFs that came out of each reader; the second reads pieces of any
  // size, pausing now and then.
  std::atomic<std::size_t> taken_lfs{0}, output_lfs{0};
  const auto count_lfs = [](int fd, std::atomic<std::size_t>& lfs, std::mt19937* pieces) {
    std::vector<char> chunk(65536);
    // A byte to a pipe-full, each power of two as often.
    std::uniform_int_distribution<int> size_bits(0, 16);
    std::uniform_int_distribution<int> pause_us(0, 300);
    for (;;) {
      const ssize_t got =
          read_once(fd, chunk.data(), pieces ? std::size_t{1} << size_bits(*pieces) : chunk.size());
      if (got <= 0) {
        return;
      }
      lfs += static_cast<std::size_t>(std::count(chunk.data(), chunk.data() + got, '\n'));
      if (pieces && (*pieces)() % 8 == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us(*pieces)));
      }
    }
  };
  std::mt19937 pieces(34);
  std::thread second_reader(count_lfs, second, std::ref(taken_lfs), &pieces);
  std::thread output_reader(count_lfs, out[0], std::ref(output_lfs), nullptr);

  // A test of readiness apart from the read that takes the bytes (FIONREAD,
  // then read) held lines past a burst within 1,500 rounds in each of 4 runs;
  // under an emulator or Wine each round is far slower, and fewer are run.
  const std::size_t bursts[] = {1, 2, 7, 100, 1000, 5000, 20000, 20000, 20000};
  const std::size_t rounds = (emulated || text_mode ? 50 : 500) * std::size(bursts);
  const std::string line = "burst.c:12: warning: a line of a burst\n";
  std::size_t written_lfs = 0;
  for (std::size_t round = 0; round < rounds; ++round) {
    const std::size_t lines = bursts[round % std::size(bursts)];
    std::string burst;
    for (std::size_t n = 0; n < lines; ++n) {
      burst += line;
    }
    ASSERT_TRUE(write_all(in[1], burst)) << std::strerror(errno);
    written_lfs += lines;
    const auto deadline = std::chrono::steady_clock::now() + generous;
    while (taken_lfs + output_lfs < written_lfs && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_EQ(taken_lfs + output_lfs, written_lfs)
        << "lines held after burst " << round << " of " << lines << " lines";
  }
  close(in[1]);
  second_reader.join();
  close(second);
  output_reader.join();
  close(out[0]);
  EXPECT_EQ(read_output(started.err, false), "");
  close(started.err);
  EXPECT_EXIT_ZERO(wait_for(started.pid).status);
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
