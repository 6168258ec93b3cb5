// Helpers for tests that drive processes through real POSIX descriptors:
// pipes, non-blocking flags, whole writes, reads against a deadline, and
// waiting for a child's end. Every test program that includes this ignores
// SIGPIPE (sigpipe_ignored).
#ifndef TAMRIK_TESTS_POSIX_PROCESS_HPP
#define TAMRIK_TESTS_POSIX_PROCESS_HPP

#include <gtest/gtest.h>

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#error "these helpers drive POSIX descriptors and processes"
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// SIGPIPE ignored in the test program, once, before its tests run: a child
// that stops reading early must fail the test through the write that then
// fails (EPIPE), not end the test program. A child that must meet the signal
// sets it back to SIG_DFL itself, between fork and exec.
inline const bool sigpipe_ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

// A pipe, [0] the reading end and [1] the writing end, close-on-exec: a
// child's copy is made by dup2.
inline void make_pipe(int fds[2]) {
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0) << std::strerror(errno);
}

inline void set_nonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  ASSERT_GE(flags, 0) << std::strerror(errno);
  ASSERT_EQ(fcntl(fd, F_SETFL, flags | O_NONBLOCK), 0) << std::strerror(errno);
}

// Writes all of data[0, size) to a blocking `fd`; false when it refused
// (its reader is gone).
inline bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = write(fd, data, size);
    if (done < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

inline bool write_all(int fd, const std::string& data) {
  return write_all(fd, data.data(), data.size());
}

// How long a test waits for what takes milliseconds (a line out, a child's
// end) before it fails: a backstop, so that a machine full of busy processes
// makes a test slow, never failing.
inline constexpr std::chrono::seconds generous{60};

// Milliseconds left until `deadline`, for poll; 0 once it has passed.
inline int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Waits until `fd` is ready for `event` or `deadline` has passed; false then.
inline bool ready_before(int fd, short event, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const int wait = milliseconds_until(deadline);
    pollfd p{fd, event, 0};
    const int ready = wait > 0 ? poll(&p, 1, wait) : 0;
    if (ready > 0) {
      return true;
    }
    if (ready == 0 || errno != EINTR) {
      return false;
    }
  }
}

// Reads from `fd` until `size` bytes have come, it ends, or `timeout` has
// passed.
inline std::string read_for(int fd, std::size_t size, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string result;
  char chunk[4096];
  while (result.size() < size && ready_before(fd, POLLIN, deadline)) {
    const ssize_t got = read(fd, chunk, std::min(sizeof chunk, size - result.size()));
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    result.append(chunk, static_cast<std::size_t>(got));
  }
  return result;
}

// Writes all of `data` to the non-blocking `fd` within `timeout`; false when
// it could not.
inline bool write_within(int fd, const std::string& data, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (std::size_t at = 0; at < data.size();) {
    if (!ready_before(fd, POLLOUT, deadline)) {
      return false;
    }
    const ssize_t done = write(fd, data.data() + at, data.size() - at);
    if (done < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    }
    at += done > 0 ? static_cast<std::size_t>(done) : 0;
  }
  return true;
}

// One read of `fd` into data[0, size), made again when a signal interrupts
// it: the count, 0 at the end, or -1.
inline ssize_t read_once(int fd, char* data, std::size_t size) {
  ssize_t got = 0;
  while ((got = read(fd, data, size)) < 0 && errno == EINTR) {
  }
  return got;
}

// Reads `fd` to its end, `pause` after each `chunk_size` bytes (none: at once).
inline std::string read_to_end(int fd, std::size_t chunk_size = 65536,
                               std::chrono::microseconds pause = {}) {
  std::string result;
  std::string chunk(chunk_size, '\0');
  for (;;) {
    const ssize_t got = read_once(fd, chunk.data(), chunk.size());
    if (got <= 0) {
      return result;
    }
    result.append(chunk.data(), static_cast<std::size_t>(got));
    if (pause.count() > 0) {
      std::this_thread::sleep_for(pause);
    }
  }
}

// Raises the send buffer of the socket `fd` as far as the system lets it
// (net.core.wmem_max), so that it takes the largest datagrams it can.
inline void raise_send_buffer(int fd) {
  const int asked = 1 << 30;
  EXPECT_EQ(setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &asked, sizeof asked), 0) << std::strerror(errno);
}

// The largest datagram that a unix socket of `type` (SOCK_DGRAM,
// SOCK_SEQPACKET) with a raised send buffer takes: found by trying, on a pair
// of its own.
inline std::size_t largest_datagram(int type) {
  int pair[2];
  if (socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, pair) != 0) {
    ADD_FAILURE() << std::strerror(errno);
    return 0;
  }
  raise_send_buffer(pair[1]);
  int buffer = 0;
  socklen_t length = sizeof buffer;
  getsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &buffer, &length);
  // Sizes up to `fits` are taken, from `too_large` on they are not; none is
  // larger than the send buffer.
  std::size_t fits = 1, too_large = static_cast<std::size_t>(buffer) + 1;
  std::vector<char> bytes;
  while (too_large - fits > 1) {
    const std::size_t size = fits + (too_large - fits) / 2;
    bytes.resize(size);
    if (send(pair[1], bytes.data(), size, MSG_DONTWAIT) == static_cast<ssize_t>(size)) {
      fits = size;
      recv(pair[0], bytes.data(), size, 0);
    } else {
      too_large = size;
    }
  }
  close(pair[0]);
  close(pair[1]);
  return fits;
}

// Whether a send refused with `error` is taken a moment later: the system
// is short of buffers or memory for the datagram (ENOBUFS: a large unix
// datagram on a machine under load; ENOMEM), or the socket is full and does
// not wait (EAGAIN).
inline bool refused_for_now(int error) {
  return error == ENOBUFS || error == ENOMEM || error == EAGAIN;
}

// Sends data[0, size) as one datagram: made again when interrupted, and a
// millisecond later while it is refused for now, for `generous` at most;
// false when it failed otherwise (its reader is gone).
inline bool send_datagram(int fd, const char* data, std::size_t size) {
  const auto deadline = std::chrono::steady_clock::now() + generous;
  for (;;) {
    const ssize_t sent = send(fd, data, size, 0);
    if (sent >= 0) {
      return sent == static_cast<ssize_t>(size);
    }
    if (errno == EINTR) {
      continue;
    }
    if (!refused_for_now(errno) || std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Sends `data` cut into datagrams of sizes[0], sizes[1], ... (the last cut
// short at the end of `data`, and the last size repeated should they run
// out); false when a send failed.
inline bool send_datagrams(int fd, const std::string& data, const std::vector<std::size_t>& sizes) {
  std::size_t at = 0;
  for (std::size_t n = 0; at < data.size(); ++n) {
    const std::size_t size = std::min(sizes[std::min(n, sizes.size() - 1)], data.size() - at);
    if (!send_datagram(fd, data.data() + at, size)) {
      return false;
    }
    at += size;
  }
  return true;
}

// The UDP socket of the loopback interface bound to `port` (0: any free one).
inline int loopback_udp_socket(in_port_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << std::strerror(errno);
  return fd;
}

inline sockaddr_in address_of(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return address;
}

inline void connect_to(int fd, const sockaddr_in& address) {
  EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << std::strerror(errno);
}

// How a child ended, as waitpid tells it, and what it used.
struct ended_child {
  int status = 0;
  rusage usage{};
};

inline ended_child wait_for(pid_t pid) {
  ended_child result;
  while (wait4(pid, &result.status, 0, &result.usage) < 0 && errno == EINTR) {
  }
  return result;
}

// The CPU that a child used, user and system, in microseconds.
inline long long cpu_microseconds(const rusage& usage) {
  const auto us = [](const timeval& t) {
    return static_cast<long long>(t.tv_sec) * 1000000 + static_cast<long long>(t.tv_usec);
  };
  return us(usage.ru_utime) + us(usage.ru_stime);
}

// A child that waited a second at least, `wall` from its start to its end,
// waited asleep: it used under a quarter of that in CPU. A loop that tried
// again and again would use all of it, or its share of a core on a machine
// full of busy processes, still well above a quarter; a wait uses next to
// nothing, and its start (a sanitizer's run time, counted with the rest) a few
// tens of milliseconds, more on a loaded machine, where `wall` grows with it.
inline void expect_waited_asleep(const rusage& usage, std::chrono::steady_clock::duration wall) {
  const long long wall_us = std::chrono::duration_cast<std::chrono::microseconds>(wall).count();
  const long long cpu_us = cpu_microseconds(usage);
  ASSERT_GE(wall_us, 1000000) << "the child waited less than a second";
  EXPECT_LT(cpu_us, wall_us / 4) << cpu_us / 1000 << " ms of CPU in " << wall_us / 1000
                                 << " ms of waiting";
}

// Waits for the child's end for `timeout` at most; a child that has not
// ended by then is killed, and the result is empty: a call that waits for a
// descriptor that can never be ready must not wait for ever.
inline bool ended_within(pid_t pid, std::chrono::milliseconds timeout, ended_child& result) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const pid_t ended = wait4(pid, &result.status, WNOHANG, &result.usage);
    if (ended == pid) {
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      wait_for(pid);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

inline std::string describe(int status) {
  if (WIFEXITED(status)) {
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return std::string("killed by signal ") + strsignal(WTERMSIG(status));
  }
  return "status " + std::to_string(status);
}

inline bool exited_with(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

#define EXPECT_EXIT_ZERO(status) EXPECT_TRUE(exited_with(status, 0)) << describe(status)

#endif
