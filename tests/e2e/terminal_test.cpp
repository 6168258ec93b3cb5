// End-to-end: a terminal, waiting without CPU, and many pipelines at once.
#include "diagnostics_log.hpp"
#include "expected_output.hpp"
#include "harness.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace e2e;

// A terminal for both streams, as when the program is run by hand, blocking
// or not: every line comes out as soon as it is typed. The terminal is raw,
// so that it neither echoes the input nor translates line ends.
class e2e_terminal : public testing::TestWithParam<bool> {};

TEST_P(e2e_terminal, each_line_comes_out_as_soon_as_it_is_typed) {
  if (text_mode) {
    GTEST_SKIP() << "a POSIX terminal";
  }
  scratch_dir scratch;
  const stream_ends terminal = open_input(input_kind::terminal, "", scratch);
  const int master = terminal.ours, slave = terminal.child;
  ASSERT_GE(slave, 0);
  if (GetParam()) {
    set_nonblocking(slave);
  }
  spawn_options options;
  options.in = slave;
  options.out = slave;
  const spawned started = spawn(options);
  if (started.pid < 0) {
    close(master);
  }
  ASSERT_GT(started.pid, 0);

  // The test's end does not block, so that a program that has stopped
  // reading fails the test instead of hanging it.
  set_nonblocking(master);
  bool live = true;
  for (int n = 1; n <= 20 && live; ++n) {
    const std::string number = std::to_string(n);
    const std::string line = "tty.src(" + number + "): typed\n";
    ASSERT_TRUE(write_within(master, "tty.src:" + number + ": typed\n", generous));
    const std::string got = read_for(master, line.size(), generous);
    EXPECT_EQ(got, line);
    live = got == line;
  }
  if (live) {
    // Then far more than the terminal holds, written while it is read.
    const std::string log = diagnostics_log(std::size_t{1} << 20);
    const std::string expected = expected_output(log);
    bool written = false;
    std::thread writer([&] { written = write_within(master, log, generous); });
    const std::string got = read_for(master, expected.size(), generous);
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the output differs";
  }

  // The terminal goes away: the input has ended.
  close(master);
  EXPECT_EQ(read_output(started.err, false), "");
  close(started.err);
  EXPECT_EXIT_ZERO(wait_for(started.pid).status);
}

INSTANTIATE_TEST_SUITE_P(modes, e2e_terminal, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param_info) {
                           return param_info.param ? "nonblocking" : "blocking";
                         });

// While a non-blocking stream is not ready, the program sleeps until it is:
// a second of waiting, on its input or on a full output, costs next to no
// CPU (a loop that tried again and again would spend the whole second).
enum class waiting_on { input, output };

// The flags of a descriptor belong to the open file, shared with the parent:
// the program must leave O_NONBLOCK as it was handed down. Seen from outside
// while the program runs, where the system shows it.
void expect_still_nonblocking([[maybe_unused]] pid_t pid, [[maybe_unused]] int fd) {
#ifdef __linux__
  const std::string info =
      read_file("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
  const std::size_t at = info.find("flags:");
  ASSERT_NE(at, std::string::npos) << info;
  const unsigned long flags = std::stoul(info.substr(at + 6), nullptr, 8);
  EXPECT_NE(flags & O_NONBLOCK, 0u) << "the parent's flag was changed on descriptor " << fd;
#endif
}

void PrintTo(waiting_on side, std::ostream* os) {
  *os << (side == waiting_on::input ? "input" : "output");
}

class e2e_waiting : public testing::TestWithParam<waiting_on> {};

TEST_P(e2e_waiting, for_a_second_on_a_nonblocking_stream_takes_next_to_no_cpu) {
  if (text_mode) {
    GTEST_SKIP() << "a POSIX descriptor";
  }
  int in[2], out[2];
  make_pipe(in);
  make_pipe(out);
  set_nonblocking(GetParam() == waiting_on::input ? in[0] : out[1]);
  spawn_options options;
  options.in = in[0];
  options.out = out[1];
  const auto start = std::chrono::steady_clock::now();
  const spawned started = spawn(options);
  if (started.pid < 0) {
    close(in[1]);
    close(out[0]);
  }
  ASSERT_GT(started.pid, 0);
  constexpr std::chrono::seconds wait{1};

  if (GetParam() == waiting_on::input) {
    ASSERT_TRUE(write_all(in[1], "wait.src:1: before\n"));
    EXPECT_EQ(read_for(out[0], 20, generous), "wait.src(1): before\n");
    std::this_thread::sleep_for(wait);
    expect_still_nonblocking(started.pid, 0);
    ASSERT_TRUE(write_all(in[1], "wait.src:2: after\n"));
    EXPECT_EQ(read_for(out[0], 19, generous), "wait.src(2): after\n");
    close(in[1]);
    EXPECT_EQ(read_output(out[0], false), "");
  } else {
    // The output fills the pipe, which is not read for a second.
    const std::string log = diagnostics_log(std::size_t{1} << 20);
    bool written = false;
    std::thread writer([&] {
      written = write_all(in[1], log);
      close(in[1]);
    });
    std::this_thread::sleep_for(wait);
    expect_still_nonblocking(started.pid, 1);
    const std::string got = read_output(out[0], false);
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_TRUE(got == expected_output(log)) << "the output differs";
  }
  close(out[0]);
  EXPECT_EQ(read_output(started.err, false), "");
  close(started.err);
  const ended_child ended = wait_for(started.pid);
  const auto wall = std::chrono::steady_clock::now() - start;
  EXPECT_EXIT_ZERO(ended.status);
  if (emulated) {
    // What was asserted above holds there too; the CPU is the emulator's.
    GTEST_SKIP() << "an emulator translating the program spends more CPU than the bound";
  }
  expect_waited_asleep(ended.usage, wall);
}

INSTANTIATE_TEST_SUITE_P(streams, e2e_waiting,
                         testing::Values(waiting_on::input, waiting_on::output),
                         [](const testing::TestParamInfo<waiting_on>& param_info) {
                           return param_info.param == waiting_on::input ? "input" : "output";
                         });

// Many pipelines at once on a busy machine, blocking and non-blocking: each
// gets its own output, exact.
TEST(e2e, sixty_four_pipelines_at_once_each_exact) {
  constexpr std::size_t count = 64;
  scratch_dir scratch;
  std::vector<std::string> inputs(count);
  std::vector<streams_outcome> results(count);
  std::vector<std::thread> pipelines;
  for (std::size_t n = 0; n < count; ++n) {
    const std::string number = std::to_string(n);
    inputs[n] = "pipeline.src:" + number + ": " + number + "\n" +
                diagnostics_log((std::size_t{1} << 20) + n * 4099);
    // Native, each of the four mixes of blocking and non-blocking streams.
    const bool nonblocking_in = !text_mode && n % 2 == 1;
    const bool nonblocking_out = !text_mode && n % 4 >= 2;
    pipelines.emplace_back([&, n, nonblocking_in, nonblocking_out] {
      results[n] = run_streams(nonblocking_in ? input_kind::nonblocking_pipe : input_kind::pipe,
                               nonblocking_out ? output_kind::nonblocking_pipe : output_kind::pipe,
                               inputs[n], scratch);
    });
  }
  for (std::thread& pipeline : pipelines) {
    pipeline.join();
  }
  for (std::size_t n = 0; n < count; ++n) {
    EXPECT_EXIT_ZERO(results[n].status) << "pipeline " << n;
    EXPECT_EQ(results[n].err, "") << "pipeline " << n;
    EXPECT_TRUE(results[n].input_written) << "pipeline " << n;
    EXPECT_TRUE(results[n].out == platform_output(inputs[n])) << "pipeline " << n << " differs";
  }
}

} // namespace
