// Tests of the standard-stream calls, on real descriptors: each case runs in a
// child process whose standard input and output are pipes or sockets of the
// test's, with a signal that interrupts every blocked call many times over.
// Where a fault needs a call that real descriptors never make, the seam's
// own loop is driven with a call of the test's in its place.
#include "posix_process.hpp"
#include "sanitized.hpp"
#include "std_streams.hpp"
#include "std_streams_calls.hpp"
#include "std_streams_posix.hpp"

#include <gtest/gtest.h>

#ifdef __linux__
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#error "these tests drive the calls through Linux's pipes, sockets and processes"
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <numeric>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

void on_alarm(int) {}

// Interrupts the process every 200 us; without SA_RESTART, a blocked read or
// write returns EINTR (or a partial count) each time.
void interrupt_often() {
  struct sigaction action {};
  action.sa_handler = on_alarm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGALRM, &action, nullptr);
  const itimerval every{{0, 200}, {0, 200}};
  setitimer(ITIMER_REAL, &every, nullptr);
}

// Stops the interruptions in a child, for a case that measures its wait.
void stop_interrupting() {
  const itimerval never{};
  setitimer(ITIMER_REAL, &never, nullptr);
}

// Runs `body` in a child with `in` as its standard input and `out` as its
// standard output (-1: closed), and `err` as its standard error (2: the
// test's own); returns its process id.
template <class Body> pid_t start_child(int in, int out, Body body, int err = 2) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (in >= 0) {
      dup2(in, 0);
    } else {
      close(0);
    }
    if (out >= 0) {
      dup2(out, 1);
    } else {
      close(1);
    }
    if (err != 2) {
      dup2(err, 2);
    }
    // The test's own ends of the pipes must not stay open here.
    for (int fd = 3; fd < 256; ++fd) {
      close(fd);
    }
    interrupt_often();
    _exit(body());
  }
  return pid;
}

// The child's exit code, or 128 and the signal that ended it.
int exit_status(pid_t pid) {
  const int status = wait_for(pid).status;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The same, or -1 if it has not ended within `timeout` (it is then killed).
int exit_status_within(pid_t pid, std::chrono::seconds timeout) {
  ended_child ended;
  if (!ended_within(pid, timeout, ended)) {
    return -1;
  }
  return WIFEXITED(ended.status) ? WEXITSTATUS(ended.status) : 128 + WTERMSIG(ended.status);
}

// Whether the child `pid` has not ended yet; it is left to be waited for.
bool still_running(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

// Copies what `read(data, room)` gives to standard output with the seam's
// write, through `buffer`, until it gives nothing: 0, or 3 when a write
// failed.
template <class Read> int copy_with(Read read, std::vector<char>& buffer) {
  for (;;) {
    const std::size_t got = read(buffer.data(), buffer.size());
    if (got == 0) {
      return 0;
    }
    if (!tamrik::write_standard_output(buffer.data(), got)) {
      return 3;
    }
  }
}

// Reads standard input as the program does, through the seam's source.
int copy_standard_input(std::vector<char>& buffer) {
  int status = 0;
  tamrik::with_standard_input(
      [&](const tamrik::byte_source& read) { status = copy_with(read, buffer); });
  return status;
}

// The count of one read of standard input into data[0, capacity).
std::size_t read_standard_input_once(char* data, std::size_t capacity) {
  std::size_t got = 0;
  tamrik::with_standard_input([&](const tamrik::byte_source& read) { got = read(data, capacity); });
  return got;
}

// Copies standard input to standard output with the two calls, reading
// `room` bytes at most at a time.
int copy_through_room(std::size_t room) {
  std::vector<char> buffer(room);
  return copy_standard_input(buffer);
}

int copy_through() {
  return copy_through_room(1 << 16);
}

std::string test_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
  }
  return bytes;
}

// Which of the child's two streams are non-blocking: there a read with
// nothing to read, and a write to a full pipe, fail with EAGAIN ("not now")
// instead of waiting, and the calls must wait on their own.
struct blocking_mode {
  const char* name;
  bool nonblocking_input;
  bool nonblocking_output;
};

void PrintTo(const blocking_mode& mode, std::ostream* os) {
  *os << mode.name;
}

class std_streams_copy : public testing::TestWithParam<blocking_mode> {};

TEST_P(std_streams_copy, interrupted_reads_and_writes_lose_nothing) {
  int to_child[2], from_child[2];
  make_pipe(to_child);
  make_pipe(from_child);
  // Set on the child's ends only, as a parent hands down its descriptors.
  if (GetParam().nonblocking_input) {
    set_nonblocking(to_child[0]);
  }
  if (GetParam().nonblocking_output) {
    set_nonblocking(from_child[1]);
  }
  const pid_t pid = start_child(to_child[0], from_child[1], copy_through);
  close(to_child[0]);
  close(from_child[1]);

  // Written slowly, so that the child's reads wait; read slowly, so that its
  // writes wait on a full pipe and are cut short.
  const std::string input = test_bytes(std::size_t{4} << 20);
  std::thread writer([&] {
    for (std::size_t at = 0; at < input.size();) {
      const std::size_t piece = std::min<std::size_t>(input.size() - at, 300000);
      for (std::size_t done = 0; done < piece;) {
        const ssize_t put = write(to_child[1], input.data() + at + done, piece - done);
        if (put <= 0) {
          close(to_child[1]);
          return;
        }
        done += static_cast<std::size_t>(put);
      }
      at += piece;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    close(to_child[1]);
  });
  std::string output;
  std::vector<char> chunk(4096);
  for (int n = 0;; ++n) {
    const ssize_t got = read(from_child[0], chunk.data(), chunk.size());
    if (got <= 0) {
      break;
    }
    output.append(chunk.data(), static_cast<std::size_t>(got));
    if (n % 64 == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  writer.join();
  close(from_child[0]);
  EXPECT_EQ(exit_status(pid), 0);
  EXPECT_EQ(output.size(), input.size());
  EXPECT_TRUE(output == input) << "the bytes differ";
}

INSTANTIATE_TEST_SUITE_P(streams, std_streams_copy,
                         testing::Values(blocking_mode{"blocking", false, false},
                                         blocking_mode{"nonblocking_input", true, false},
                                         blocking_mode{"nonblocking_output", false, true},
                                         blocking_mode{"nonblocking_both", true, true}),
                         [](const testing::TestParamInfo<blocking_mode>& param_info) {
                           return param_info.param.name;
                         });

// Bytes written just before the writer goes away are still read after the
// hang-up that a waiting read sees, and then the input ends.
TEST(std_streams, a_nonblocking_input_keeps_the_last_bytes_of_a_writer_that_is_gone) {
  int to_child[2], from_child[2];
  make_pipe(to_child);
  make_pipe(from_child);
  set_nonblocking(to_child[0]);
  const pid_t pid = start_child(to_child[0], from_child[1], copy_through);
  close(to_child[0]);
  close(from_child[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string last = test_bytes(1000);
  EXPECT_EQ(write(to_child[1], last.data(), last.size()), static_cast<ssize_t>(last.size()))
      << std::strerror(errno);
  close(to_child[1]);
  std::string output;
  char chunk[4096];
  for (ssize_t got; (got = read(from_child[0], chunk, sizeof chunk)) > 0;) {
    output.append(chunk, static_cast<std::size_t>(got));
  }
  close(from_child[0]);
  EXPECT_EQ(exit_status_within(pid, generous), 0);
  EXPECT_TRUE(output == last) << "the bytes differ";
}

// A write that waits on a full non-blocking pipe fails once the reader goes
// away, instead of waiting for ever.
TEST(std_streams, a_nonblocking_output_whose_reader_goes_away_while_full_fails) {
  int from_child[2];
  make_pipe(from_child);
  set_nonblocking(from_child[1]);
  const pid_t pid = start_child(-1, from_child[1], [] {
    const std::string bytes = test_bytes(std::size_t{1} << 20);
    return tamrik::write_standard_output(bytes.data(), bytes.size()) ? 1 : 0;
  });
  close(from_child[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  close(from_child[0]);
  EXPECT_EQ(exit_status_within(pid, generous), 0) << "the write did not report its failure";
}

TEST(std_streams, a_closed_input_reads_as_its_end) {
  const pid_t pid = start_child(-1, -1, [] {
    char byte = 0;
    return read_standard_input_once(&byte, 1) == 0 ? 0 : 1;
  });
  EXPECT_EQ(exit_status(pid), 0);
}

TEST(std_streams, a_write_whose_reader_is_gone_fails_quietly) {
  int from_child[2];
  make_pipe(from_child);
  close(from_child[0]);
  const pid_t pid = start_child(-1, from_child[1], [] {
    const std::string bytes = test_bytes(1000);
    return tamrik::write_standard_output(bytes.data(), bytes.size()) ? 1 : 0;
  });
  close(from_child[1]);
  EXPECT_EQ(exit_status(pid), 0) << "the write did not report its failure";
}

// Writers that share one non-blocking output, as the jobs of a parallel
// build share the pipe in front of them: a reader that makes room wakes them
// all, the first to write fills it, and the others, ready a moment ago, are
// "not now" again and must wait again. Each writer writes one byte value, and
// every byte of each arrives.
TEST(std_streams, writers_sharing_a_nonblocking_output_each_wait_again_until_all_is_written) {
  constexpr int writers = 4;
  constexpr std::size_t each = std::size_t{2} << 20;
  int shared[2];
  make_pipe(shared);
  set_nonblocking(shared[1]);
  std::vector<pid_t> pids;
  for (int w = 0; w < writers; ++w) {
    pids.push_back(start_child(-1, shared[1], [w] {
      const std::string bytes(each, static_cast<char>('a' + w));
      return tamrik::write_standard_output(bytes.data(), bytes.size()) ? 0 : 3;
    }));
  }
  close(shared[1]);
  // Read a page at a time, slowly: each read wakes all the writers.
  const std::string output = read_to_end(shared[0], 4096, std::chrono::microseconds(20));
  close(shared[0]);
  for (int w = 0; w < writers; ++w) {
    EXPECT_EQ(exit_status_within(pids[static_cast<std::size_t>(w)], generous), 0)
        << "writer " << w << " gave up";
    EXPECT_EQ(static_cast<std::size_t>(std::count(output.begin(), output.end(), 'a' + w)), each)
        << "writer " << w;
  }
  EXPECT_EQ(output.size(), each * writers);
}

// A datagram socket as standard input delivers each datagram whole to one
// read, whatever room the read offers: a datagram larger than the room is
// handed out over the following reads, and none of its bytes is lost.
class std_streams_datagrams : public testing::TestWithParam<int> {};

TEST_P(std_streams_datagrams, larger_than_the_room_of_a_read_arrive_whole) {
  const int type = GetParam();
  const std::size_t largest = largest_datagram(type);
  // Rooms of 1000 bytes, and of 64, over which even the many rooms of one
  // peek (receive_room) fall short of the larger datagrams.
  for (const std::size_t room : {std::size_t{1000}, std::size_t{64}}) {
    SCOPED_TRACE("room " + std::to_string(room));
    int ends[2], from_child[2];
    ASSERT_EQ(socketpair(AF_UNIX, type, 0, ends), 0) << std::strerror(errno);
    make_pipe(from_child);
    raise_send_buffer(ends[1]);
    const pid_t pid =
        start_child(ends[0], from_child[1], [room] { return copy_through_room(room); });
    close(ends[0]);
    close(from_child[1]);

    // From one byte to the largest, around the room.
    const std::vector<std::size_t> sizes = {1,        2,     room - 1, room,   room + 1,
                                            3 * room, 65000, 200000,   largest};
    std::size_t total = 0;
    for (std::size_t size : sizes) {
      total += size;
    }
    const std::string input = test_bytes(total);
    bool sent = false;
    std::thread writer([&] {
      sent = send_datagrams(ends[1], input, sizes);
      // A datagram socket has no end of its own but an empty datagram.
      send_datagram(ends[1], "", 0);
      close(ends[1]);
    });
    // A read that never ends fails, within the backstop.
    const std::string output = read_for(from_child[0], std::string::npos, generous);
    close(from_child[0]);
    // Its end before the writer's: a child that reads no more is killed, and
    // the writer's sends then fail.
    EXPECT_EQ(exit_status_within(pid, generous), 0);
    writer.join();
    EXPECT_TRUE(sent) << std::strerror(errno);
    EXPECT_EQ(output.size(), input.size());
    EXPECT_TRUE(output == input) << "the bytes differ";
  }
}

INSTANTIATE_TEST_SUITE_P(types, std_streams_datagrams, testing::Values(SOCK_DGRAM, SOCK_SEQPACKET),
                         [](const testing::TestParamInfo<int>& param_info) {
                           return param_info.param == SOCK_DGRAM ? "datagram" : "seqpacket";
                         });

// The size to give read_for to read to the end (or to its time limit).
constexpr std::size_t to_its_end = std::string::npos;

// Receives datagrams on `fd`, each whole, until `size` bytes have come or
// `timeout` has passed.
std::string receive_for(int fd, std::size_t size, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string result;
  std::vector<char> datagram(std::size_t{1} << 20); // more than any unix socket sends
  while (result.size() < size && ready_before(fd, POLLIN, deadline)) {
    const ssize_t got = recv(fd, datagram.data(), datagram.size(), MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    result.append(datagram.data(), static_cast<std::size_t>(got));
  }
  return result;
}

// A datagram socket as standard output takes each write as one datagram, and
// refuses one larger than its send buffer (EMSGSIZE): the write goes in
// smaller pieces, and every byte arrives, in order.
TEST_P(std_streams_datagrams, a_write_larger_than_the_output_takes_arrives_in_smaller_pieces) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, GetParam() | SOCK_CLOEXEC, 0, ends), 0) << std::strerror(errno);
  // The child's end with Linux's default send buffer whatever the machine's
  // default: 212992 bytes (the kernel doubles what it is asked for), which
  // one datagram of 300 KB does not fit.
  const int send_buffer = 212992 / 2;
  ASSERT_EQ(setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer), 0)
      << std::strerror(errno);
  const std::string large = test_bytes(300000);
  const std::string short_line = "b:2: ok\n";
  const pid_t pid = start_child(-1, ends[0], [&] {
    const bool written = tamrik::write_standard_output(large.data(), large.size()) &&
                         tamrik::write_standard_output(short_line.data(), short_line.size());
    return written ? 0 : 3;
  });
  close(ends[0]);
  const std::string expected = large + short_line;
  const std::string output = receive_for(ends[1], expected.size(), generous);
  close(ends[1]);
  EXPECT_EQ(exit_status_within(pid, generous), 0);
  EXPECT_EQ(output.size(), expected.size());
  EXPECT_TRUE(output == expected) << "the bytes differ";
}

// The loop over writes, driven with an output of the test's that refuses a
// write larger than `takes` bytes for its size, as a datagram socket does one
// larger than its send buffer.
class std_streams_write_all : public testing::TestWithParam<std::size_t> {};

TEST_P(std_streams_write_all, an_output_that_refuses_large_writes_gets_every_byte_in_order) {
  const std::size_t takes = GetParam();
  const std::string input = test_bytes(300000);
  std::string output;
  const bool written =
      tamrik::write_all(input.data(), input.size(), [&](const char* data, std::size_t size) {
        if (size > takes) {
          errno = EMSGSIZE;
          return -1LL;
        }
        output.append(data, size);
        return static_cast<long long>(size);
      });
  EXPECT_TRUE(written);
  EXPECT_EQ(output.size(), input.size());
  EXPECT_TRUE(output == input) << "the bytes differ";
}

INSTANTIATE_TEST_SUITE_P(largest, std_streams_write_all,
                         testing::Values(1, 2, 1000, 212960, 299999, 300000),
                         [](const testing::TestParamInfo<std::size_t>& param_info) {
                           return "takes_" + std::to_string(param_info.param);
                         });

// Each write refused for its size is tried again with half as many bytes,
// and the writes after it are given no more than that: an output that takes
// 100,000 bytes at most is asked for 300,000, 150,000, then 75,000 at a time.
TEST(std_streams_write_all, a_write_refused_for_its_size_goes_in_halves) {
  const std::string input = test_bytes(300000);
  std::vector<std::size_t> asked;
  const bool written =
      tamrik::write_all(input.data(), input.size(), [&](const char*, std::size_t size) {
        asked.push_back(size);
        if (size > 100000) {
          errno = EMSGSIZE;
          return -1LL;
        }
        return static_cast<long long>(size);
      });
  EXPECT_TRUE(written);
  const std::vector<std::size_t> halves = {300000, 150000, 75000, 75000, 75000, 75000};
  EXPECT_EQ(asked, halves);
}

// Not even one byte taken: the output is gone.
TEST(std_streams_write_all, an_output_that_refuses_one_byte_for_its_size_fails) {
  const std::string input = "a.c:1: x\n";
  EXPECT_FALSE(tamrik::write_all(input.data(), input.size(), [](const char*, std::size_t) {
    errno = EMSGSIZE;
    return -1LL;
  }));
}

// A write that takes nothing of what it is given never will: it is the
// output's end, and the loop stops at once instead of trying for ever.
TEST(std_streams_write_all, a_write_of_nothing_ends_the_output) {
  const std::string input = "a.c:1: x\n";
  int calls = 0;
  const bool written = tamrik::write_all(input.data(), input.size(), [&](const char*, std::size_t) {
    // A loop that tried for ever would hang the test: it fails after a while.
    if (++calls > 1000) {
      errno = EIO;
      return -1LL;
    }
    return 0LL;
  });
  EXPECT_FALSE(written);
  EXPECT_EQ(calls, 1);
}

// The drain behind a CTRL+Z, driven with an input of the test's that gives
// a byte, a block or less at a time, and then its end: every read asks for
// the drain's whole block, 64 KiB, whatever the room the loop last had, and
// reading goes on until a read gives nothing, so that the writer in front is
// never cut off.
TEST(std_streams_drain, reads_in_blocks_of_64_kib_until_a_read_gives_nothing) {
  constexpr std::size_t block = std::size_t{64} << 10;
  const std::size_t gives[] = {1, block, 3, block - 1, block, 0};
  std::vector<std::size_t> asked;
  tamrik::drain([&](char* data, std::size_t size) {
    // A drain that read on past the end would hang the test: it fails.
    if (asked.size() == std::size(gives)) {
      ADD_FAILURE() << "read on past a read that gave nothing";
      return std::size_t{0};
    }
    // All of the room asked for is there to be written.
    std::memset(data, 'x', size);
    asked.push_back(size);
    return gives[asked.size() - 1];
  });
  EXPECT_EQ(asked, std::vector<std::size_t>(std::size(gives), block));
}

// What the drain leaves alone: a console, and nothing else. Under Wine no
// character device but a console carries bytes and then ends (NUL and
// /dev/null hold nothing, /dev/zero never ends, and a terminal opened by its
// path fills each read whole and, once its writer has gone, never reports an
// end), so the program's own run cannot show one drained: the decision is
// shown here.
struct input_device {
  const char* name;
  bool character_device;
  bool has_console_mode;
  bool console;
};

void PrintTo(const input_device& device, std::ostream* os) {
  *os << device.name;
}

const input_device input_devices[] = {
    {"console", true, true, true},
    {"nul_or_a_serial_port", true, false, false},
    {"pipe_or_file", false, false, false},
};

class std_streams_console : public testing::TestWithParam<input_device> {};

TEST_P(std_streams_console, is_a_character_device_with_a_console_mode) {
  EXPECT_EQ(tamrik::is_console(GetParam().character_device, GetParam().has_console_mode),
            GetParam().console);
}

INSTANTIATE_TEST_SUITE_P(devices, std_streams_console, testing::ValuesIn(input_devices),
                         [](const testing::TestParamInfo<input_device>& param_info) {
                           return std::string(param_info.param.name);
                         });

// Reads the non-blocking `fd` to its end, waiting in poll while it holds
// nothing.
std::string read_nonblocking_to_end(int fd) {
  std::string result;
  char chunk[4096];
  for (;;) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, -1) < 0 && errno != EINTR) {
      return result;
    }
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
      return result;
    }
    if (got > 0) {
      result.append(chunk, static_cast<std::size_t>(got));
    }
  }
}

// Readers that share one non-blocking input, as the jobs of a build share the
// pipe behind them: a line wakes both, one takes it, and the other, ready a
// moment ago, is "not now" again, which is no hang-up. It waits again and
// reads on until the input ends.
TEST(std_streams, a_reader_sharing_a_nonblocking_input_reads_on_when_another_takes_the_bytes) {
  int to_child[2], from_child[2];
  make_pipe(to_child);
  make_pipe(from_child);
  set_nonblocking(to_child[0]);
  const pid_t pid = start_child(to_child[0], from_child[1], copy_through);
  close(from_child[1]);
  // The other reader, on the test's own copy of the same open pipe.
  std::string taken;
  std::thread other([&] { taken = read_nonblocking_to_end(to_child[0]); });
  std::string copied;
  std::thread collector([&] { copied = read_to_end(from_child[0]); });

  const std::string line = "src/a.c:12: one line of a slow build\n";
  constexpr int lines = 600; // one every 5 ms, for 3 s
  for (int n = 0; n < lines; ++n) {
    EXPECT_TRUE(write_all(to_child[1], line)) << std::strerror(errno);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(still_running(pid)) << "the reader ended while its input went on";
  close(to_child[1]);
  other.join();
  collector.join();
  close(to_child[0]);
  close(from_child[0]);
  EXPECT_EQ(exit_status_within(pid, generous), 0);
  EXPECT_EQ(copied.size() + taken.size(), line.size() * lines);
}

// A connected UDP socket that sent a datagram to a closed port holds the
// error of the ICMP "port unreachable" that came back; the next call on it
// fails with that error (ECONNREFUSED), the size peek among them, and takes
// it off, while the datagrams queued behind it stay. The datagram behind it
// arrives whole, the largest that UDP carries.
TEST(std_streams, a_datagram_behind_a_pending_socket_error_arrives_whole) {
  // A port that nobody holds.
  const int unused = loopback_udp_socket(0);
  const sockaddr_in closed = address_of(unused);
  close(unused);

  const int input = loopback_udp_socket(0);
  connect_to(input, closed);
  ASSERT_EQ(send(input, "?", 1, 0), 1) << std::strerror(errno);
  ASSERT_TRUE(ready_before(input, 0, std::chrono::steady_clock::now() + generous))
      << "no error came back for the closed port";

  // From the port that was closed, where the input is connected to.
  const int sender = loopback_udp_socket(ntohs(closed.sin_port));
  connect_to(sender, address_of(input));
  const std::string datagram = test_bytes(65507); // 65535 less the IPv4 and UDP headers
  ASSERT_TRUE(send_datagrams(sender, datagram, {datagram.size()})) << std::strerror(errno);
  ASSERT_TRUE(send_datagram(sender, "", 0)) << std::strerror(errno); // the end

  int from_child[2];
  make_pipe(from_child);
  const pid_t pid = start_child(input, from_child[1], [] { return copy_through_room(1000); });
  close(input);
  close(from_child[1]);
  const std::string output = read_for(from_child[0], to_its_end, generous);
  close(from_child[0]);
  close(sender);
  EXPECT_EQ(exit_status_within(pid, generous), 0);
  EXPECT_EQ(output.size(), datagram.size());
  EXPECT_TRUE(output == datagram) << "the bytes differ";
}

// The calls on standard input as they are when another reader of the same
// socket takes the first datagram received, between the peek that sized it
// and the receive.
tamrik::posix::received receive_after_another_reader(const tamrik::posix::receive_room& room,
                                                     int flags) noexcept {
  static bool taken = false; // each child's own
  if (!taken && (flags & MSG_PEEK) == 0) {
    taken = true;
    static char other_room[std::size_t{1} << 16];
    while (recv(0, other_room, sizeof other_room, 0) < 0 && errno == EINTR) {
    }
  }
  return tamrik::posix::receive_when_ready(room, flags);
}

// What comes behind a datagram that another reader takes, and what the stash
// then hands on.
struct taken_datagram_case {
  const char* name;
  std::vector<std::string> behind; // the datagrams behind it, before the end
  std::string expected;
};

void PrintTo(const taken_datagram_case& taken_case, std::ostream* os) {
  *os << taken_case.name;
}

class std_streams_taken_datagram : public testing::TestWithParam<taken_datagram_case> {};

// The receive takes whatever comes next: the end, when it yields nothing,
// hands on nothing (no stale byte of the room), a datagram comes whole, and
// one larger than the room and the stash behind it is lost whole.
TEST_P(std_streams_taken_datagram, the_stash_hands_on_what_comes_next_and_no_stale_byte) {
  int ends[2], from_child[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends), 0) << std::strerror(errno);
  make_pipe(from_child);
  raise_send_buffer(ends[1]);
  constexpr std::size_t room = 1000;
  const std::string taken = test_bytes(5 * room); // larger than the room: for the stash
  ASSERT_TRUE(send_datagrams(ends[1], taken, {taken.size()})) << std::strerror(errno);
  for (const std::string& datagram : GetParam().behind) {
    ASSERT_TRUE(send_datagrams(ends[1], datagram, {datagram.size()})) << std::strerror(errno);
  }
  ASSERT_TRUE(send_datagram(ends[1], "", 0)) << std::strerror(errno); // the end
  const pid_t pid = start_child(ends[0], from_child[1], [] {
    tamrik::posix::datagram_input input{receive_after_another_reader};
    std::vector<char> buffer(room, '#'); // stale bytes, which must not be handed on
    return copy_with([&](char* data, std::size_t size) { return input.read(data, size); }, buffer);
  });
  close(ends[0]);
  close(from_child[1]);
  const std::string output = read_for(from_child[0], to_its_end, generous);
  close(from_child[0]);
  close(ends[1]);
  EXPECT_EQ(exit_status_within(pid, generous), 0);
  EXPECT_EQ(output.size(), GetParam().expected.size());
  EXPECT_TRUE(output == GetParam().expected) << "the first bytes: " << output.substr(0, 100);
}

INSTANTIATE_TEST_SUITE_P(
    behind, std_streams_taken_datagram,
    testing::Values(taken_datagram_case{"the_end", {}, ""},
                    taken_datagram_case{"a_line", {"after.c:2: y\n"}, "after.c:2: y\n"},
                    taken_datagram_case{
                        "a_byte_then_a_line", {"x", "after.c:2: y\n"}, "xafter.c:2: y\n"},
                    // Larger than the room and the stash (stash_least) together,
                    // though not than the room and the stash twice over.
                    taken_datagram_case{"one_larger_than_the_stash_then_a_line",
                                        {test_bytes(300000), "after.c:2: y\n"},
                                        "after.c:2: y\n"}),
    [](const testing::TestParamInfo<taken_datagram_case>& param_info) {
      return param_info.param.name;
    });

// The calls on standard input as they are when another reader of the same
// socket takes the datagram peeked at before every second receive: what it
// takes goes to standard error, whole.
tamrik::posix::received receive_beside_another_reader(const tamrik::posix::receive_room& room,
                                                      int flags) noexcept {
  static int receives = 0; // each child's own
  if ((flags & MSG_PEEK) == 0 && receives++ % 2 == 0) {
    static char other_room[std::size_t{1} << 20]; // more than any datagram of the race
    ssize_t got = 0;
    while ((got = recv(0, other_room, sizeof other_room, 0)) < 0 && errno == EINTR) {
    }
    write_all(2, other_room, got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  return tamrik::posix::receive_when_ready(room, flags);
}

// Datagram `n` of the race: where `n` is even a few lines, where it is odd
// more than the reads' room of 1,000 bytes (up to 64 KB); each line names its
// datagram and its place in it, so that a datagram cut, or joined to
// another, shows.
std::string numbered_datagram(int n) {
  const int lines = n % 2 == 0 ? 1 + n % 3 : 40 + n * 37 % 2000;
  std::string datagram;
  for (int line = 0; line < lines; ++line) {
    datagram += "datagram " + std::to_string(n) + " line " + std::to_string(line) + " of " +
                std::to_string(lines) + "\n";
  }
  return datagram;
}

// The numbers of the datagrams whose lines `stream` holds, in their order,
// each once where its lines come together; -1 for a line of none.
std::vector<int> datagram_numbers(const std::string& stream) {
  std::vector<int> numbers;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t end = std::min(stream.find('\n', at), stream.size());
    const std::string line = stream.substr(at, end - at);
    int n = -1;
    if (std::sscanf(line.c_str(), "datagram %d line", &n) != 1) {
      n = -1;
    }
    if (numbers.empty() || numbers.back() != n) {
      numbers.push_back(n);
    }
    at = end + 1;
  }
  return numbers;
}

// The datagrams numbered so, whole, one after another.
std::string numbered_datagrams(const std::vector<int>& numbers) {
  std::string datagrams;
  for (const int n : numbers) {
    datagrams += n >= 0 ? numbered_datagram(n) : "(a line of no datagram)";
  }
  return datagrams;
}

class std_streams_shared_datagrams : public testing::TestWithParam<int> {};

// Another reader takes the datagram peeked at, small or larger than the
// room, and leaves the next, larger or small, to the receive: every
// datagram reaches one reader or the other whole, and those handed on come
// in their order, none cut and none joined to another.
TEST_P(std_streams_shared_datagrams, each_reaches_one_reader_whole) {
  constexpr int count = 400;
  int ends[2], from_child[2], taken[2];
  ASSERT_EQ(socketpair(AF_UNIX, GetParam() | SOCK_CLOEXEC, 0, ends), 0) << std::strerror(errno);
  make_pipe(from_child);
  make_pipe(taken);
  raise_send_buffer(ends[1]);
  const pid_t pid = start_child(
      ends[0], from_child[1],
      [] {
        tamrik::posix::datagram_input input{receive_beside_another_reader};
        std::vector<char> buffer(1000);
        return copy_with([&](char* data, std::size_t size) { return input.read(data, size); },
                         buffer);
      },
      taken[1]);
  close(ends[0]);
  close(from_child[1]);
  close(taken[1]);
  bool sent = true;
  std::thread writer([&] {
    for (int n = 0; n < count; ++n) {
      const std::string datagram = numbered_datagram(n);
      sent = sent && send_datagrams(ends[1], datagram, {datagram.size()});
    }
    // The end, twice: the other reader may take one.
    send_datagram(ends[1], "", 0);
    send_datagram(ends[1], "", 0);
  });
  std::string others;
  std::thread other([&] { others = read_for(taken[0], to_its_end, generous); });
  const std::string output = read_for(from_child[0], to_its_end, generous);
  other.join();
  EXPECT_EQ(exit_status_within(pid, generous), 0);
  writer.join();
  close(from_child[0]);
  close(taken[0]);
  close(ends[1]);
  EXPECT_TRUE(sent) << std::strerror(errno);

  const std::vector<int> handed_on = datagram_numbers(output);
  const std::vector<int> taken_by_the_other = datagram_numbers(others);
  EXPECT_TRUE(output == numbered_datagrams(handed_on)) << "a datagram handed on was cut or joined";
  EXPECT_TRUE(others == numbered_datagrams(taken_by_the_other));
  EXPECT_TRUE(std::is_sorted(handed_on.begin(), handed_on.end()));
  std::vector<int> all = handed_on;
  all.insert(all.end(), taken_by_the_other.begin(), taken_by_the_other.end());
  std::sort(all.begin(), all.end());
  std::vector<int> each(count);
  std::iota(each.begin(), each.end(), 0);
  EXPECT_EQ(all, each) << "a datagram reached neither reader, or both";
}

INSTANTIATE_TEST_SUITE_P(types, std_streams_shared_datagrams,
                         testing::Values(SOCK_DGRAM, SOCK_SEQPACKET),
                         [](const testing::TestParamInfo<int>& param_info) {
                           return param_info.param == SOCK_DGRAM ? "datagram" : "seqpacket";
                         });

// A socket whose every receive fails, as one that cannot be read.
tamrik::posix::received receive_failing(const tamrik::posix::receive_room&, int) noexcept {
  errno = EIO;
  return {-1, false};
}

// A socket whose peeks see a datagram of 5,000 bytes and whose receives fail.
tamrik::posix::received receive_failing_after_a_peek(const tamrik::posix::receive_room& room,
                                                     int flags) noexcept {
  constexpr std::size_t datagram = 5000;
  if ((flags & MSG_PEEK) == 0) {
    return receive_failing(room, flags);
  }
  std::fill_n(room.data, std::min(room.size, datagram), 'd');
  const std::size_t size = room.size + room.rest_size * room.times;
  // With MSG_TRUNC, Linux's peek gives the datagram's whole size.
  const std::size_t count = (flags & MSG_TRUNC) != 0 ? datagram : std::min(size, datagram);
  return {static_cast<long long>(count), size < datagram};
}

// Which receives fail, and the room of each read: smaller than the datagram
// peeked at, for the stash, or larger.
struct failing_receive_case {
  const char* name;
  tamrik::posix::datagram_input::receive_call receive;
  std::size_t room;
};

void PrintTo(const failing_receive_case& failing_case, std::ostream* os) {
  *os << failing_case.name;
}

class std_streams_failing_receive : public testing::TestWithParam<failing_receive_case> {};

// A datagram input that cannot be read has ended: every read gives 0, and no
// byte of the room is handed on as input.
TEST_P(std_streams_failing_receive, ends_the_input) {
  tamrik::posix::datagram_input input{GetParam().receive};
  std::vector<char> room(GetParam().room, '#');
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(input.read(room.data(), room.size()), 0U) << "read " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(receives, std_streams_failing_receive,
                         testing::Values(failing_receive_case{"every_call", receive_failing, 1000},
                                         failing_receive_case{"after_a_peek_for_the_stash",
                                                              receive_failing_after_a_peek, 1000},
                                         failing_receive_case{"after_a_peek_that_fits_the_room",
                                                              receive_failing_after_a_peek, 10000}),
                         [](const testing::TestParamInfo<failing_receive_case>& param_info) {
                           return param_info.param.name;
                         });

// A socket whose next datagram is of `size` bytes, which records the largest
// stash that a peek offers to measure it. Its peeks write nothing; its
// receives fail, so the datagram is never copied anywhere. Linux's peek,
// which asks the size alone, is failed too: it offers no stash.
template <std::size_t size> struct measured_datagram {
  static inline std::size_t largest_stash = 0;

  static tamrik::posix::received receive(const tamrik::posix::receive_room& room,
                                         int flags) noexcept {
    if ((flags & MSG_PEEK) == 0 || (flags & MSG_TRUNC) != 0) {
      return receive_failing(room, flags);
    }
    largest_stash = std::max(largest_stash, room.rest_size);
    const std::size_t measured = room.size + room.rest_size * room.times;
    return {static_cast<long long>(std::min(measured, size)), measured < size};
  }
};

// A datagram's size, and its socket.
struct measured_case {
  const char* name;
  std::size_t size;
  tamrik::posix::datagram_input::receive_call receive;
  const std::size_t* largest_stash;
};

void PrintTo(const measured_case& measured, std::ostream* os) {
  *os << measured.name;
}

constexpr std::size_t measuring_room = 1000;
// One byte more than the room and the stash at its least, many times over,
// measure.
constexpr std::size_t past_the_least_stash =
    measuring_room + tamrik::posix::stash_least * (tamrik::posix::most_rooms - 1) + 1;
constexpr std::size_t of_600_mib = std::size_t{600} << 20;
// More than one receive takes: never measured, however large the stash.
constexpr std::size_t beyond_any_receive = std::size_t{4} << 30;

class std_streams_measured : public testing::TestWithParam<measured_case> {};

// The stash that POSIX's peek makes larger to measure a datagram too large
// for it is a five-hundredth of the datagram at most (of the most a receive
// takes, for one larger than that), or the stash's least.
TEST_P(std_streams_measured, the_stash_that_measures_a_datagram_is_a_500th_of_it_at_most) {
  tamrik::posix::datagram_input input{GetParam().receive};
  std::vector<char> room(measuring_room);
  EXPECT_EQ(input.read(room.data(), room.size()), 0U);
  const std::size_t measured = std::min(GetParam().size, tamrik::largest_call);
  EXPECT_LE(*GetParam().largest_stash, std::max(tamrik::posix::stash_least, measured / 500));
}

INSTANTIATE_TEST_SUITE_P(
    sizes, std_streams_measured,
    testing::Values(measured_case{"past_the_least_stash_many_times_over", past_the_least_stash,
                                  measured_datagram<past_the_least_stash>::receive,
                                  &measured_datagram<past_the_least_stash>::largest_stash},
                    measured_case{"of_600_mib", of_600_mib, measured_datagram<of_600_mib>::receive,
                                  &measured_datagram<of_600_mib>::largest_stash},
                    measured_case{"beyond_any_receive", beyond_any_receive,
                                  measured_datagram<beyond_any_receive>::receive,
                                  &measured_datagram<beyond_any_receive>::largest_stash}),
    [](const testing::TestParamInfo<measured_case>& param_info) {
      return std::string(param_info.param.name);
    });

// In a child: a data limit of nothing, so that no memory can be mapped, and
// every free block of `size` bytes that the heap already holds taken, so
// that the next allocation of that size fails. False where the limit does not
// hold (an emulator such as qemu-user leaves it to its host).
bool leave_no_memory_for(std::size_t size) {
  const rlimit nothing{0, 0};
  if (setrlimit(RLIMIT_DATA, &nothing) != 0) {
    return false;
  }
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page != MAP_FAILED) {
    return false;
  }
  // What the heap holds is bounded by what the tests before took: 1 GiB is
  // far more.
  const std::size_t most_blocks = (std::size_t{1} << 30) / size;
  for (std::size_t blocks = 0; ::operator new(size, std::nothrow) != nullptr; ++blocks) {
    if (blocks == most_blocks) {
      return false;
    }
  }
  return true;
}

// A datagram larger than the room of a read, where the stash can get no
// memory for it (nor POSIX's peek for measuring it): the receive into the
// room alone cuts it, and it is lost whole; the next datagram comes whole,
// and nothing is joined to it.
TEST(std_streams, a_datagram_the_stash_has_no_memory_for_is_lost_and_the_next_comes_whole) {
  if (address_sanitized) {
    GTEST_SKIP() << "AddressSanitizer's allocator ends the process instead of returning null";
  }
  constexpr std::size_t room = 1000;
  constexpr std::size_t large = std::size_t{200} << 10;
  constexpr int no_limit = 77; // the child's status where the data limit does not hold
  int ends[2], from_child[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends), 0) << std::strerror(errno);
  make_pipe(from_child);
  raise_send_buffer(ends[1]);
  const std::string datagram = test_bytes(large);
  const std::string line = "after.c:2: y\n";
  ASSERT_TRUE(send_datagrams(ends[1], datagram, {datagram.size()})) << std::strerror(errno);
  ASSERT_TRUE(send_datagrams(ends[1], line, {line.size()})) << std::strerror(errno);
  ASSERT_TRUE(send_datagram(ends[1], "", 0)) << std::strerror(errno); // the end
  const pid_t pid = start_child(ends[0], from_child[1], [] {
    std::vector<char> buffer(room);
    if (!leave_no_memory_for(large)) {
      return no_limit;
    }
    return copy_standard_input(buffer);
  });
  close(ends[0]);
  close(from_child[1]);
  const std::string output = read_for(from_child[0], to_its_end, generous);
  close(from_child[0]);
  close(ends[1]);
  const int status = exit_status_within(pid, generous);
  if (status == no_limit) {
    GTEST_SKIP() << "the data limit does not hold here";
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(output, line);
}

// A read that waits on an empty non-blocking datagram socket waits in poll,
// taking no CPU. Its standard output is always ready (/dev/null), so that a
// wait on the wrong descriptor would never sleep.
TEST(std_streams, a_wait_on_a_nonblocking_datagram_input_takes_no_cpu) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends), 0) << std::strerror(errno);
  set_nonblocking(ends[0]);
  const int always_ready = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(always_ready, 0) << std::strerror(errno);
  const std::string line = "late.c:3: z\n";
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = start_child(ends[0], always_ready, [&] {
    stop_interrupting(); // the wait alone is measured
    char room[1000];
    return read_standard_input_once(room, sizeof room) == line.size() ? 0 : 1;
  });
  close(ends[0]);
  close(always_ready);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(send_datagrams(ends[1], line, {line.size()})) << std::strerror(errno);
  ended_child ended;
  ASSERT_TRUE(ended_within(pid, generous, ended)) << "the datagram was not read";
  const auto wall = std::chrono::steady_clock::now() - start;
  close(ends[1]);
  EXPECT_EXIT_ZERO(ended.status);
  expect_waited_asleep(ended.usage, wall);
}

// --- The carry's calls ------------------------------------------------------
//
// Linux's own (std_streams_linux_carry.cpp); the generic POSIX build has
// none, and offers no pipe.

#ifdef TAMRIK_TESTS_NO_CARRY
constexpr bool carry_built = false;
#else
constexpr bool carry_built = true;
#endif
#ifdef TAMRIK_TESTS_EMULATED
constexpr bool emulated = true;
#else
constexpr bool emulated = false;
#endif
// The child's status when its first read that never waits was refused.
constexpr int ready_read_refused = 7;

// The pipe's capacity is offered for a pipe as standard output, at the size
// it has, unless standard input is a datagram socket; nothing elsewhere.
struct pipe_size_case {
  const char* name;
  bool output_pipe;    // standard output a pipe, else /dev/null
  bool datagram_input; // standard input a datagram socket, else a pipe
  int pipe_size;       // the output pipe's size, set by the test (0: as made)
};

void PrintTo(const pipe_size_case& c, std::ostream* os) {
  *os << c.name;
}

const pipe_size_case pipe_size_cases[] = {
    {"a_pipe", true, false, 0},
    {"a_pipe_of_four_pages", true, false, 16384},
    {"a_device", false, false, 0},
    {"a_pipe_behind_a_datagram_input", true, true, 0},
};

class std_streams_carry_pipe : public testing::TestWithParam<pipe_size_case> {};

TEST_P(std_streams_carry_pipe, is_offered_for_a_pipe_alone_at_its_size) {
  const pipe_size_case& c = GetParam();
  int input[2], output[2];
  if (c.datagram_input) {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, input), 0) << std::strerror(errno);
  } else {
    make_pipe(input);
  }
  make_pipe(output);
  if (c.pipe_size > 0) {
    ASSERT_EQ(fcntl(output[1], F_SETPIPE_SZ, c.pipe_size), c.pipe_size) << std::strerror(errno);
  }
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int size = fcntl(output[1], F_GETPIPE_SZ);
  const bool offered = carry_built && c.output_pipe && !c.datagram_input;
  const std::size_t expected = offered ? static_cast<std::size_t>(size) : 0;
  const pid_t pid = start_child(input[0], c.output_pipe ? output[1] : null, [expected] {
    return tamrik::standard_output_pipe_size() == expected ? 0 : 1;
  });
  for (const int fd : {input[0], input[1], output[0], output[1], null}) {
    close(fd);
  }
  EXPECT_EQ(exit_status(pid), 0) << "expected " << expected;
}

INSTANTIATE_TEST_SUITE_P(outputs, std_streams_carry_pipe, testing::ValuesIn(pipe_size_cases),
                         [](const testing::TestParamInfo<pipe_size_case>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The read that never waits, on a pipe: "not now" while it is empty, the
// bytes at hand once they are there, and "not now" at its end, which the
// read that may wait then tells.
TEST(std_streams_carry, a_read_of_a_pipe_takes_what_is_at_hand_and_never_waits) {
  if (!carry_built) {
    GTEST_SKIP() << "the generic POSIX build has no read that never waits";
  }
  int to_child[2], told[2];
  make_pipe(to_child);
  make_pipe(told);
  const pid_t pid = start_child(to_child[0], told[1], [] {
    char data[16];
    const auto answer = [&] {
      return tamrik::read_standard_input_ready(data, sizeof data);
    };
    const tamrik::ready_bytes empty = answer();
    if (empty.answer == tamrik::at_hand::refused) {
      return ready_read_refused;
    }
    if (empty.answer != tamrik::at_hand::not_now) {
      return 1;
    }
    // The test writes three bytes, then closes its end, once told.
    if (!tamrik::write_standard_output("1", 1)) {
      return 2;
    }
    tamrik::ready_bytes some{tamrik::at_hand::not_now, 0};
    while (some.answer == tamrik::at_hand::not_now) {
      some = answer();
    }
    if (some.answer != tamrik::at_hand::bytes || std::string(data, some.count) != "abc") {
      return 3;
    }
    if (!tamrik::write_standard_output("2", 1)) {
      return 4;
    }
    char byte = 0;
    if (read_standard_input_once(&byte, 1) != 0) {
      return 5;
    }
    return answer().answer == tamrik::at_hand::not_now ? 0 : 6;
  });
  close(to_child[0]);
  close(told[1]);
  const std::string first = read_for(told[0], 1, generous);
  if (first.empty() && emulated) {
    close(to_child[1]);
    close(told[0]);
    ASSERT_EQ(exit_status_within(pid, generous), ready_read_refused);
    GTEST_SKIP() << "the emulator refuses the read that never waits";
  }
  EXPECT_EQ(first, "1");
  EXPECT_TRUE(write_all(to_child[1], "abc"));
  EXPECT_EQ(read_for(told[0], 1, generous), "2");
  close(to_child[1]);
  close(told[0]);
  EXPECT_EQ(exit_status_within(pid, generous), 0);
}

// One write of two stretches into a non-blocking pipe that a slow reader
// drains, interrupted all the while: every byte, in order.
TEST(std_streams_carry, a_pair_written_into_a_full_nonblocking_pipe_arrives_whole) {
  int from_child[2];
  make_pipe(from_child);
  set_nonblocking(from_child[1]);
  const std::string first = test_bytes(300000);
  const std::string second = test_bytes(70000);
  const pid_t pid = start_child(-1, from_child[1], [&] {
    return tamrik::write_standard_output_pair(first.data(), first.size(), second.data(),
                                              second.size())
               ? 0
               : 1;
  });
  close(from_child[1]);
  const std::string got = read_to_end(from_child[0], 4096, std::chrono::microseconds(50));
  close(from_child[0]);
  EXPECT_EQ(exit_status(pid), 0);
  EXPECT_EQ(got.size(), first.size() + second.size());
  EXPECT_TRUE(got == first + second) << "the bytes differ";
}

} // namespace
