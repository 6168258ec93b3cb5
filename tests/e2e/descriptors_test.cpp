// End-to-end: whatever descriptors the program is handed, CTRL+Z in text
// mode, and one socket shared by both streams.
//
// The program must read its input to the end in every case, so that the
// command in front of it is never cut off, and write all of its output
// wherever it can be written, exactly the first bytes of it where it stops.
#include "diagnostics_log.hpp"
#include "expected_output.hpp"
#include "harness.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/socket.h>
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

struct streams_case {
  input_kind in;
  output_kind out;
  where runs;
};

void PrintTo(const streams_case& c, std::ostream* os) {
  *os << name_of(c.in) << " to " << name_of(c.out);
}

const streams_case streams_cases[] = {
    {input_kind::pipe, output_kind::pipe, where::both},
    {input_kind::nonblocking_pipe, output_kind::pipe, where::posix},
    {input_kind::pipe, output_kind::nonblocking_pipe, where::posix},
    {input_kind::nonblocking_pipe, output_kind::nonblocking_pipe, where::posix},
    {input_kind::socket, output_kind::socket, where::posix},
    {input_kind::nonblocking_socket, output_kind::pipe, where::posix},
    {input_kind::pipe, output_kind::nonblocking_socket, where::posix},
    {input_kind::nonblocking_socket, output_kind::nonblocking_socket, where::posix},
    {input_kind::file, output_kind::pipe, where::both},
    {input_kind::named_fifo, output_kind::pipe, where::posix},
    {input_kind::named_fifo, output_kind::nonblocking_pipe, where::posix},
    {input_kind::pipe, output_kind::file, where::both},
    {input_kind::file, output_kind::file, where::both},
    {input_kind::dev_null, output_kind::pipe, where::both},
    {input_kind::pipe, output_kind::dev_null, where::both},
    {input_kind::pipe, output_kind::nul, where::windows},
    {input_kind::pipe, output_kind::dev_full, where::posix},
    {input_kind::nonblocking_pipe, output_kind::dev_full, where::posix},
    {input_kind::pipe, output_kind::closed, where::both},
    {input_kind::nonblocking_socket, output_kind::closed, where::posix},
    {input_kind::closed, output_kind::pipe, where::both},
    {input_kind::directory, output_kind::pipe, where::posix},
    {input_kind::pipe, output_kind::file_size_limit, where::posix},
    {input_kind::nonblocking_pipe, output_kind::file_size_limit, where::posix},
    {input_kind::datagram_socket, output_kind::pipe, where::posix},
    {input_kind::nonblocking_datagram_socket, output_kind::pipe, where::posix},
    {input_kind::seqpacket_socket, output_kind::pipe, where::posix},
    {input_kind::pipe, output_kind::datagram_socket, where::posix},
    {input_kind::pipe, output_kind::seqpacket_socket, where::posix},
};

// Megabytes of compiler output, so that every pipe and socket fills many
// times over; for the datagram kinds, behind a location held open across the
// first two datagrams.
const std::string& streams_input(input_kind kind) {
  static const std::string input = diagnostics_log(std::size_t{8} << 20);
  static const std::string behind_held_location =
      held_location_head + ":1" + std::string(held_location_open + 1000, '2') + ": m\n" + input;
  return is_datagram(kind) ? behind_held_location : input;
}

// What the program writes for it.
const std::string& streams_output(input_kind kind) {
  static const std::string output = platform_output(streams_input(input_kind::pipe));
  static const std::string behind_held_location =
      platform_output(streams_input(input_kind::datagram_socket));
  return is_datagram(kind) ? behind_held_location : output;
}

class e2e_streams : public testing::TestWithParam<streams_case> {};

TEST_P(e2e_streams, all_output_or_an_exact_prefix_and_the_input_read_to_its_end) {
  const streams_case& c = GetParam();
  if (left_out_here(c.runs)) {
    GTEST_SKIP() << (text_mode ? "a POSIX descriptor" : "a Windows device");
  }
  scratch_dir scratch;
  ASSERT_FALSE(scratch.path().empty()) << std::strerror(errno);
  const std::string& input = streams_input(c.in);
  const streams_outcome result = run_streams(c.in, c.out, input, scratch);

  EXPECT_EXIT_ZERO(result.status);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.input_written) << "the writer in front was cut off: " << std::strerror(EPIPE);

  const bool has_input = c.in == input_kind::pipe || c.in == input_kind::nonblocking_pipe ||
                         c.in == input_kind::socket || c.in == input_kind::nonblocking_socket ||
                         c.in == input_kind::file || c.in == input_kind::named_fifo ||
                         is_datagram(c.in);
  const std::string expected = has_input ? streams_output(c.in) : "";
  switch (c.out) {
  case output_kind::file_size_limit:
    ASSERT_GT(expected.size(), file_size_limit);
    EXPECT_EQ(result.out.size(), file_size_limit);
    EXPECT_TRUE(result.out == expected.substr(0, file_size_limit))
        << "the file does not hold the output's first bytes";
    break;
  case output_kind::dev_null:
  case output_kind::nul:
  case output_kind::dev_full:
  case output_kind::closed:
    EXPECT_EQ(result.out, "");
    break;
  default:
    EXPECT_EQ(result.out.size(), expected.size());
    EXPECT_TRUE(result.out == expected) << "the output differs";
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(kinds, e2e_streams, testing::ValuesIn(streams_cases),
                         [](const testing::TestParamInfo<streams_case>& param_info) {
                           return std::string(name_of(param_info.param.in)) + "_to_" +
                                  name_of(param_info.param.out);
                         });

// Live: whatever standard input is, with a pipe as standard output (where
// the output may be carried between reads), each line comes out without
// further input, written alone, after a burst far larger than a pipe, and
// alone again.
struct live_case {
  input_kind in;
  where runs;
};

void PrintTo(const live_case& c, std::ostream* os) {
  *os << name_of(c.in);
}

const live_case live_cases[] = {
    {input_kind::pipe, where::both},      {input_kind::nonblocking_pipe, where::posix},
    {input_kind::socket, where::posix},   {input_kind::named_fifo, where::posix},
    {input_kind::terminal, where::posix},
};

class e2e_live : public testing::TestWithParam<live_case> {};

TEST_P(e2e_live, each_line_comes_out_without_further_input) {
  const live_case& c = GetParam();
  if (left_out_here(c.runs)) {
    GTEST_SKIP() << "a POSIX descriptor";
  }
  scratch_dir scratch;
  ASSERT_FALSE(scratch.path().empty()) << std::strerror(errno);
  const stream_ends input = open_input(c.in, "", scratch);
  int out[2];
  make_pipe(out);
  spawn_options options;
  options.in = input.child;
  options.out = out[1];
  const spawned started = spawn(options);
  if (started.pid < 0) {
    close(input.ours);
    close(out[0]);
  }
  ASSERT_GT(started.pid, 0);

  const auto line_comes_out = [&](const std::string& line) {
    EXPECT_TRUE(write_all(input.ours, line)) << std::strerror(errno);
    const std::string expected = platform_output(line);
    const std::string got = read_for(out[0], expected.size(), generous);
    EXPECT_EQ(got, expected);
    return got == expected;
  };
  bool live = true;
  for (int n = 1; n <= 10 && live; ++n) {
    live = line_comes_out("live.src:" + std::to_string(n) + ": alone\n");
  }
  if (live) {
    const std::string burst = diagnostics_log(std::size_t{1} << 20);
    const std::string expected = platform_output(burst);
    bool written = false;
    std::thread writer([&] { written = write_all(input.ours, burst); });
    const std::string got = read_for(out[0], expected.size(), generous);
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the burst's output differs";
    live = got == expected && line_comes_out("after.src:1: alone again\n");
  }
  close(input.ours);
  EXPECT_EQ(read_for(out[0], 1, generous), "") << "written at the end";
  close(out[0]);
  EXPECT_EQ(read_output(started.err, false), "");
  close(started.err);
  EXPECT_EXIT_ZERO(wait_for(started.pid).status);
}

INSTANTIATE_TEST_SUITE_P(kinds, e2e_live, testing::ValuesIn(live_cases),
                         [](const testing::TestParamInfo<live_case>& param_info) {
                           return std::string(name_of(param_info.param.in));
                         });

// A datagram or sequenced-packet socket as standard output takes a write
// of no more than its send buffer (about 212 KB by default) as one
// datagram: a line longer than that, an open location that never closes,
// and a location line written only once the output has begun, so that it
// comes in a read of its own, arrive whole, every byte in order.
class e2e_datagram_output : public testing::TestWithParam<output_kind> {};

TEST_P(e2e_datagram_output, takes_a_line_longer_than_one_datagram_and_what_follows) {
  if (text_mode) {
    GTEST_SKIP() << "a POSIX descriptor";
  }
  scratch_dir scratch;
  ASSERT_FALSE(scratch.path().empty()) << std::strerror(errno);
  const std::string input = "a:1" + std::string(300000, 'x') + "\nb:2: ok\n";
  const streams_outcome result =
      run_streams(input_kind::pipe, GetParam(), input, scratch, input.find("b:2"));
  EXPECT_EXIT_ZERO(result.status);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.input_written);
  EXPECT_EQ(result.out.size(), expected_output(input).size());
  EXPECT_TRUE(result.out == expected_output(input)) << "the output differs";
}

INSTANTIATE_TEST_SUITE_P(kinds, e2e_datagram_output,
                         testing::Values(output_kind::datagram_socket,
                                         output_kind::seqpacket_socket),
                         [](const testing::TestParamInfo<output_kind>& param_info) {
                           return std::string(name_of(param_info.param));
                         });

// Receives the datagrams queued on `fd` until none is left.
std::string queued_datagrams(int fd) {
  std::string result;
  std::vector<char> datagram(std::size_t{1} << 16); // the largest that UDP carries
  for (;;) {
    const ssize_t got = recv(fd, datagram.data(), datagram.size(), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return result;
    }
    result.append(datagram.data(), static_cast<std::size_t>(got));
  }
}

// A connected UDP socket as standard output, whose first line goes out while
// nobody listens at the other end: the ICMP "port unreachable" that comes
// back leaves an error pending on the socket, which the next write meets
// once. A reader then listens, and every line written after that arrives.
TEST(e2e, a_datagram_output_goes_on_past_a_pending_error) {
  if (text_mode) {
    GTEST_SKIP() << "a POSIX descriptor";
  }
  // A port that nobody holds, for the reader to come.
  const int unused = loopback_udp_socket(0);
  const sockaddr_in reader_address = address_of(unused);
  close(unused);
  const int output = loopback_udp_socket(0);
  connect_to(output, reader_address);
  const int ours = dup(output); // the one handed down is closed by spawn
  int input[2];
  make_pipe(input);
  spawn_options options;
  options.in = input[0];
  options.out = output;
  const spawned started = spawn(options);
  ASSERT_GT(started.pid, 0);

  EXPECT_TRUE(write_all(input[1], "first.c:1: nobody reads this\n")) << std::strerror(errno);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  EXPECT_TRUE(ready_before(ours, 0, deadline)) << "no error came back for the first line";
  const int reader = loopback_udp_socket(ntohs(reader_address.sin_port));
  std::string lines;
  for (int n = 1; n <= 10; ++n) {
    lines += "after.c:" + std::to_string(n) + ": line " + std::to_string(n) + "\n";
  }
  EXPECT_TRUE(write_all(input[1], lines)) << std::strerror(errno);
  close(input[1]);
  EXPECT_EQ(read_output(started.err, false), "");
  close(started.err);
  ended_child ended;
  EXPECT_TRUE(ended_within(started.pid, std::chrono::seconds(60), ended)) << "it did not end";
  EXPECT_EXIT_ZERO(ended.status);
  EXPECT_EQ(queued_datagrams(reader), expected_output(lines));
  close(reader);
  close(ours);
}

// --- CTRL+Z -------------------------------------------------------------------
//
// In the C runtime's text mode a CTRL+Z byte (0x1A) ends the input: nothing
// behind it is converted or written. The program in front writes on and must
// finish without a broken pipe. Natively the byte is one like any other.

struct ctrl_z_case {
  const char* name;
  input_kind in;
  std::string input;
  std::size_t trickled_from; // from here on written a byte at a time (npos: at once)
  const char* text_output;   // what comes out in text mode
  where runs;
};

void PrintTo(const ctrl_z_case& c, std::ostream* os) {
  *os << c.name;
}

// A line, then 0x1A, then far more than a pipe holds.
const std::string line_then_ctrl_z = "a.c:1: x\n\x1a"
                                     "b.c:2: y\n" +
                                     diagnostics_log(std::size_t{1} << 20);

// The program's input buffer (input_buffer_size in src/filter.hpp).
constexpr std::size_t input_buffer_size = std::size_t{64} << 10;

// A line, then a location open from its colon up to one byte short of the
// input buffer, so that the 0x1A is met with one byte of room to read into;
// behind it, lines written a byte at a time while the program drains them
// through that room.
const std::string room_of_one_byte_then_ctrl_z =
    "a.c:1: x\nopen.src:" + std::string(input_buffer_size - 2, '7') + "\x1a" +
    diagnostics_log(2000);

const ctrl_z_case ctrl_z_cases[] = {
    {"pipe", input_kind::pipe, line_then_ctrl_z, std::string::npos, "a.c(1): x\r\n", where::both},
    {"file", input_kind::file, line_then_ctrl_z, std::string::npos, "a.c(1): x\r\n", where::both},
    {"pipe_with_one_byte_of_room_left_then_a_trickle", input_kind::pipe,
     room_of_one_byte_then_ctrl_z, room_of_one_byte_then_ctrl_z.find('\x1a') + 1, nullptr,
     where::windows},
};

class e2e_ctrl_z : public testing::TestWithParam<ctrl_z_case> {};

TEST_P(e2e_ctrl_z, ends_the_text_and_the_writer_in_front_still_finishes) {
  const ctrl_z_case& c = GetParam();
  if (left_out_here(c.runs)) {
    GTEST_SKIP() << "a drain of the Windows C runtime's text mode";
  }
  scratch_dir scratch;
  ASSERT_FALSE(scratch.path().empty()) << std::strerror(errno);
  const streams_outcome result =
      run_streams(c.in, output_kind::pipe, c.input, scratch, c.trickled_from);
  EXPECT_EXIT_ZERO(result.status);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.input_written) << "the writer in front was cut off: " << std::strerror(EPIPE);
  EXPECT_TRUE(result.out == platform_output(c.input)) << "the output differs";
  if (text_mode && c.text_output != nullptr) {
    EXPECT_EQ(result.out, c.text_output);
  }
}

INSTANTIATE_TEST_SUITE_P(kinds, e2e_ctrl_z, testing::ValuesIn(ctrl_z_cases),
                         [](const testing::TestParamInfo<ctrl_z_case>& param_info) {
                           return param_info.param.name;
                         });

// Nothing behind a CTRL+Z can change the last line before it, a line
// without its LF here: it comes out at once, while the writer in front is
// still writing behind the CTRL+Z, and the writer still finishes.
TEST(e2e, the_last_line_before_a_ctrl_z_comes_out_while_the_writer_goes_on_behind_it) {
  if (!text_mode) {
    GTEST_SKIP() << "a drain of the Windows C runtime's text mode";
  }
  child c = launch({});
  ASSERT_GT(c.pid, 0);
  ASSERT_TRUE(write_all(c.in, "a.c:1: x\r\nopen:1kkkk\x1a"
                              "behind.c:2: y\r\n"));
  const std::string lines = "a.c(1): x\r\nopen:1kkkk\r\n";
  EXPECT_EQ(read_for(c.out, lines.size(), std::chrono::seconds(60)), lines);

  // Far more than a pipe holds, then the writer's end.
  const std::string behind = diagnostics_log(std::size_t{1} << 20);
  EXPECT_TRUE(write_all(c.in, behind))
      << "the writer in front was cut off: " << std::strerror(errno);
  close(c.in);
  EXPECT_EQ(read_for(c.out, 1, std::chrono::seconds(60)), "") << "written behind the CTRL+Z";
  close(c.out);
  EXPECT_EQ(read_for(c.err, 1, std::chrono::seconds(60)), "");
  close(c.err);
  EXPECT_EXIT_ZERO(wait_for(c.pid).status);
}

// One socket for both streams, as a server hands a connection to a child,
// non-blocking as the server's own: the input ends when the writer shuts its
// side down, and the output is still read to its end.
TEST(e2e, one_nonblocking_socket_for_both_streams) {
  if (text_mode) {
    GTEST_SKIP() << "a POSIX descriptor";
  }
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0) << std::strerror(errno);
  set_nonblocking(ends[1]);
  spawn_options options;
  options.in = ends[1];
  options.out = ends[1];
  const spawned started = spawn(options);
  if (started.pid < 0) {
    close(ends[0]);
  }
  ASSERT_GT(started.pid, 0);

  const std::string& input = streams_input(input_kind::pipe);
  bool written = false;
  std::thread writer([&] {
    written = write_input(ends[0], input, true);
    shutdown(ends[0], SHUT_WR);
  });
  const std::string got = read_output(ends[0], true);
  writer.join();
  close(ends[0]);
  EXPECT_TRUE(written);
  EXPECT_EQ(got.size(), expected_output(input).size());
  EXPECT_TRUE(got == expected_output(input)) << "the output differs";
  EXPECT_EQ(read_output(started.err, false), "");
  close(started.err);
  EXPECT_EXIT_ZERO(wait_for(started.pid).status);
}

} // namespace
