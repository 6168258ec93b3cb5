// Tests of the standard-stream calls, on real descriptors: each case runs in a
// child process whose standard input and output are pipes of the test's, with
// a signal that interrupts every blocked call many times over.
#include "posix_process.hpp"
#include "std_streams.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#error "these tests drive the calls through POSIX pipes and processes"
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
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

// Runs `body` in a child with `in` as its standard input and `out` as its
// standard output (-1: closed); returns its process id.
template <class Body> pid_t start_child(int in, int out, Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGPIPE, SIG_IGN);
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

// Copies standard input to standard output with the two calls, reading
// `room` bytes at most at a time.
int copy_through_room(std::size_t room) {
  std::vector<char> buffer(room);
  for (;;) {
    const std::size_t got = tamrik::read_standard_input(buffer.data(), buffer.size());
    if (got == 0) {
      return 0;
    }
    if (!tamrik::write_standard_output(buffer.data(), got)) {
      return 3;
    }
  }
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
  std::signal(SIGPIPE, SIG_IGN); // a child that stops early must fail the test, not end it
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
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
  std::signal(SIGPIPE, SIG_IGN); // a child that stops early must fail the test, not end it
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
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
  EXPECT_EQ(exit_status_within(pid, std::chrono::seconds(10)), 0);
  EXPECT_TRUE(output == last) << "the bytes differ";
}

// A write that waits on a full non-blocking pipe fails once the reader goes
// away, instead of waiting for ever.
TEST(std_streams, a_nonblocking_output_whose_reader_goes_away_while_full_fails) {
  std::signal(SIGPIPE, SIG_IGN);
  int from_child[2];
  ASSERT_EQ(pipe(from_child), 0);
  set_nonblocking(from_child[1]);
  const pid_t pid = start_child(-1, from_child[1], [] {
    const std::string bytes = test_bytes(std::size_t{1} << 20);
    return tamrik::write_standard_output(bytes.data(), bytes.size()) ? 1 : 0;
  });
  close(from_child[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  close(from_child[0]);
  EXPECT_EQ(exit_status_within(pid, std::chrono::seconds(10)), 0)
      << "the write did not report its failure";
}

TEST(std_streams, a_closed_input_reads_as_its_end) {
  const pid_t pid = start_child(-1, -1, [] {
    char byte = 0;
    return tamrik::read_standard_input(&byte, 1) == 0 ? 0 : 1;
  });
  EXPECT_EQ(exit_status(pid), 0);
}

TEST(std_streams, a_write_whose_reader_is_gone_fails_quietly) {
  int from_child[2];
  ASSERT_EQ(pipe(from_child), 0);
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
  std::signal(SIGPIPE, SIG_IGN);
  constexpr int writers = 4;
  constexpr std::size_t each = std::size_t{2} << 20;
  int shared[2];
  ASSERT_EQ(pipe(shared), 0);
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
    EXPECT_EQ(exit_status_within(pids[static_cast<std::size_t>(w)], std::chrono::seconds(60)), 0)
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
  std::signal(SIGPIPE, SIG_IGN);
  const int type = GetParam();
  const std::size_t largest = largest_datagram(type);
  int ends[2], from_child[2];
  ASSERT_EQ(socketpair(AF_UNIX, type, 0, ends), 0) << std::strerror(errno);
  ASSERT_EQ(pipe(from_child), 0);
  raise_send_buffer(ends[1]);
  constexpr std::size_t room = 1000;
  const pid_t pid = start_child(ends[0], from_child[1], [] { return copy_through_room(room); });
  close(ends[0]);
  close(from_child[1]);

  // From one byte to the largest, around the room.
  const std::vector<std::size_t> sizes = {1, 2, room - 1, room, room + 1, 3 * room, 65000, largest};
  std::size_t total = 0;
  for (std::size_t size : sizes) {
    total += size;
  }
  const std::string input = test_bytes(total);
  bool sent = false;
  std::thread writer([&] {
    sent = send_datagrams(ends[1], input, sizes);
    // A datagram socket has no end of its own but an empty datagram.
    send(ends[1], "", 0, 0);
    close(ends[1]);
  });
  const std::string output = read_to_end(from_child[0]);
  writer.join();
  close(from_child[0]);
  EXPECT_TRUE(sent) << std::strerror(errno);
  EXPECT_EQ(exit_status_within(pid, std::chrono::seconds(10)), 0);
  EXPECT_EQ(output.size(), input.size());
  EXPECT_TRUE(output == input) << "the bytes differ";
}

INSTANTIATE_TEST_SUITE_P(types, std_streams_datagrams, testing::Values(SOCK_DGRAM, SOCK_SEQPACKET),
                         [](const testing::TestParamInfo<int>& param_info) {
                           return param_info.param == SOCK_DGRAM ? "datagram" : "seqpacket";
                         });

} // namespace
