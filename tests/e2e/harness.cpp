#include "harness.hpp"

#include "expected_output.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

namespace e2e {

using namespace std::string_literals;

// --- What the program must write -------------------------------------------

std::string platform_output(const std::string& input) {
  return text_mode ? expected_text_output(input) : expected_output(input);
}

// --- Starting it -------------------------------------------------------------

namespace {

// The words that run the program with `options`.
std::vector<std::string> command_line(const spawn_options& options) {
  std::vector<std::string> words = command;
  if (options.to_nul) {
    // The loader and its environment stay; the program runs under cmd, by
    // its Windows path on Wine's drive Z:.
    std::string program = "Z:" + words.back();
    std::replace(program.begin(), program.end(), '/', '\\');
    words.back() = "cmd";
    words.insert(words.end(), {"/c", program, ">", "NUL"});
  }
  if (!options.peak_report.empty()) {
    words.insert(words.begin(), {TAMRIK_PEAK_RSS, options.peak_report});
  }
  words.insert(words.end(), options.args.begin(), options.args.end());
  return words;
}

// In the child, between fork and exec.
void limit(int resource, rlim_t value) {
  if (value != 0) {
    const rlimit both{value, value};
    setrlimit(resource, &both);
  }
}

// In the child: its standard streams from `options` and `err`, its signals
// and limits as the program must meet them, and the exec; an exec that
// fails is told through `exec_failed`.
[[noreturn]] void become_the_program(const spawn_options& options, int err, int exec_failed,
                                     char** argv) {
  // The test program ignores SIGPIPE; the program must cope on its own.
  std::signal(SIGPIPE, SIG_DFL);
  std::signal(SIGXFSZ, SIG_DFL);
  // The descriptors given are the test's own, all above 2.
  for (const auto& [from, to] : {std::pair{options.in, 0}, std::pair{options.out, 1}}) {
    if (from >= 0) {
      dup2(from, to);
    } else {
      close(to);
    }
  }
  dup2(err, 2);
  limit(RLIMIT_AS, options.limits.address_space);
  limit(RLIMIT_DATA, options.limits.data);
  limit(RLIMIT_FSIZE, options.limits.file_size);
  limit(RLIMIT_STACK, options.limits.stack);
  execvp(argv[0], argv);
  const int error = errno;
  [[maybe_unused]] const ssize_t told = write(exec_failed, &error, sizeof error);
  _exit(127);
}

} // namespace

spawned spawn(const spawn_options& options) {
  const auto close_handed = [&] {
    for (int fd : {options.in, options.out == options.in ? -1 : options.out}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  };
  if (command.empty()) {
    ADD_FAILURE() << "no command given for the program under test";
    close_handed();
    return {};
  }
  std::vector<std::string> words = command_line(options);
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  // Both close-on-exec: the exec closes the child's end of `exec_failed`, so
  // that a read of ours sees its end, or the errno of an exec that failed.
  int err[2], exec_failed[2];
  make_pipe(err);
  make_pipe(exec_failed);
  const pid_t pid = fork();
  if (pid == 0) {
    become_the_program(options, err[1], exec_failed[1], argv.data());
  }
  const int fork_error = errno;
  close_handed();
  close(err[1]);
  close(exec_failed[1]);
  int error = 0;
  const bool started =
      pid > 0 && read_once(exec_failed[0], reinterpret_cast<char*>(&error), sizeof error) == 0;
  close(exec_failed[0]);
  if (!started) {
    ADD_FAILURE() << "cannot run " << words.front() << ": "
                  << std::strerror(pid < 0 ? fork_error : error);
    if (pid > 0) {
      wait_for(pid);
    }
    close(err[0]);
    return {};
  }
  return {pid, err[0]};
}

child launch(const launch_options& options) {
  int in[2], out[2];
  make_pipe(in);
  make_pipe(out);
  spawn_options spawned_with;
  spawned_with.args = options.args;
  spawned_with.in = in[0];
  spawned_with.out = out[1];
  spawned_with.limits = options.limits;
  if (options.close_stdin) {
    close(in[0]);
    spawned_with.in = -1;
  }
  if (options.close_stdout) {
    close(out[1]);
    spawned_with.out = -1;
  }
  const spawned started = spawn(spawned_with);
  child c{started.pid, in[1], out[0], started.err};
  if (options.close_stdin) {
    close(c.in);
    c.in = -1;
  }
  if (options.close_stdout) {
    close(c.out);
    c.out = -1;
  }
  return c;
}

namespace {

// Writes `input` whole, or in random pieces with short pauses between some
// of them.
void feed(int fd, const std::string& input, std::mt19937* pieces) {
  if (pieces == nullptr) {
    write_all(fd, input);
    return;
  }
  std::uniform_int_distribution<std::size_t> piece(1, 4096);
  std::uniform_int_distribution<int> pause_us(0, 2000);
  std::size_t at = 0;
  for (int n = 0; at < input.size(); ++n) {
    const std::size_t size = std::min(piece(*pieces), input.size() - at);
    if (!write_all(fd, input.data() + at, size)) {
      return;
    }
    at += size;
    if (n % 4 == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(pause_us(*pieces)));
    }
  }
}

// Reads the program's standard output and error to their ends (-1: none).
void collect(child& c, outcome& result) {
  std::string* sinks[2] = {&result.out, &result.err};
  pollfd fds[2] = {{c.out, POLLIN, 0}, {c.err, POLLIN, 0}};
  char chunk[65536];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
}

} // namespace

outcome run(const std::string& input, const launch_options& options, std::mt19937* pieces) {
  child c = launch(options);
  outcome result;
  if (c.pid < 0) {
    for (int fd : {c.in, c.out}) {
      if (fd >= 0) {
        close(fd);
      }
    }
    return result;
  }
  std::thread writer([&] {
    if (c.in >= 0) {
      feed(c.in, input, pieces);
      close(c.in);
    }
  });
  collect(c, result);
  writer.join();
  result.status = wait_for(c.pid).status;
  return result;
}

// --- Files -------------------------------------------------------------------

scratch_dir::scratch_dir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tamrik-e2e-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) {
    path_ = pattern;
  }
}

scratch_dir::~scratch_dir() {
  for (const std::string& file : files_) {
    unlink(file.c_str());
  }
  if (!path_.empty()) {
    rmdir(path_.c_str());
  }
}

std::string scratch_dir::file(const std::string& name) {
  files_.push_back(path_ + "/" + name);
  return files_.back();
}

std::string read_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE() << path << ": " << std::strerror(errno);
    return "";
  }
  std::string result = read_to_end(fd);
  close(fd);
  return result;
}

// --- Whatever descriptors the program is handed ------------------------------

namespace {

// The names of the kinds, in the order of their enumerations.
const char* const input_names[] = {"pipe",
                                   "nonblocking_pipe",
                                   "socket",
                                   "nonblocking_socket",
                                   "file",
                                   "dev_null",
                                   "closed",
                                   "directory",
                                   "datagram_socket",
                                   "nonblocking_datagram_socket",
                                   "seqpacket_socket",
                                   "named_fifo",
                                   "terminal"};
const char* const output_names[] = {"pipe",
                                    "nonblocking_pipe",
                                    "socket",
                                    "nonblocking_socket",
                                    "file",
                                    "dev_null",
                                    "nul",
                                    "dev_full",
                                    "closed",
                                    "file_size_limit",
                                    "datagram_socket",
                                    "seqpacket_socket"};
static_assert(std::size(input_names) == static_cast<std::size_t>(input_kind::terminal) + 1);
static_assert(std::size(output_names) ==
              static_cast<std::size_t>(output_kind::seqpacket_socket) + 1);

} // namespace

bool left_out_here(where runs) {
  return runs == (text_mode ? where::posix : where::windows);
}

const char* name_of(input_kind kind) {
  return input_names[static_cast<std::size_t>(kind)];
}
const char* name_of(output_kind kind) {
  return output_names[static_cast<std::size_t>(kind)];
}

void PrintTo(input_kind kind, std::ostream* os) {
  *os << name_of(kind);
}

bool is_datagram(input_kind kind) {
  return kind == input_kind::datagram_socket || kind == input_kind::nonblocking_datagram_socket ||
         kind == input_kind::seqpacket_socket;
}

namespace {

// The slow side of a non-blocking stream: a piece at a time, with a pause
// behind each, far slower than the program moves bytes.
constexpr std::size_t slow_piece = 4096;
constexpr std::chrono::microseconds slow_pause{20};

// A trickle: a byte at a time, with a pause behind each, each byte a read of
// its own for a program that keeps up.
constexpr std::chrono::microseconds trickle_pause{200};

// Reads `fd` to its end, slowly or at once; `begun` is set once a byte has
// come.
std::string read_output_noting(int fd, bool slowly, std::atomic<bool>& begun) {
  std::string result;
  std::string chunk(slowly ? slow_piece : 65536, '\0');
  for (;;) {
    const ssize_t got = read_once(fd, chunk.data(), chunk.size());
    if (got <= 0) {
      return result;
    }
    result.append(chunk.data(), static_cast<std::size_t>(got));
    begun = true;
    if (slowly) {
      std::this_thread::sleep_for(slow_pause);
    }
  }
}

// Writes all of data[0, size) to the blocking `fd`, slowly or at once; false
// when the write failed.
bool write_bytes(int fd, const char* data, std::size_t size, bool slowly) {
  if (!slowly) {
    return write_all(fd, data, size);
  }
  for (std::size_t at = 0; at < size; at += slow_piece) {
    if (!write_all(fd, data + at, std::min(slow_piece, size - at))) {
      return false;
    }
    std::this_thread::sleep_for(slow_pause);
  }
  return true;
}

} // namespace

bool write_input(int fd, const std::string& input, bool slowly) {
  return write_bytes(fd, input.data(), input.size(), slowly);
}

// Whether the child `pid` has ended, without reaping it.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// Reads the datagrams that arrive at `fd`, each whole, until `pid` has ended
// and none is left: a datagram socket has no end of its own once its writer
// has gone.
std::string read_datagrams_noting(int fd, pid_t pid, std::atomic<bool>& begun) {
  std::string result;
  // Larger than any datagram a unix socket takes with the send buffer the
  // system sets.
  std::string datagram(std::size_t{1} << 20, '\0');
  for (;;) {
    // Asked before the socket is found empty, so that nothing sent before
    // the end is missed.
    const bool ended = has_ended(pid);
    const auto wait = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    const ssize_t got = ready_before(fd, POLLIN, wait)
                            ? recv(fd, datagram.data(), datagram.size(), MSG_DONTWAIT)
                            : 0;
    if (got > 0) {
      result.append(datagram.data(), static_cast<std::size_t>(got));
      begun = true;
      continue;
    }
    if (ended || (got < 0 && errno != EAGAIN && errno != EINTR)) {
      return result;
    }
    // Nothing yet, or a seqpacket socket's end while the program exits.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string read_output(int fd, bool slowly) {
  std::atomic<bool> begun{false};
  return read_output_noting(fd, slowly, begun);
}

namespace {

int open_or_fail(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0) << path << ": " << std::strerror(errno);
  return fd;
}

// A pipe or socket: the child's end is the reading end when `child_reads`,
// non-blocking if asked, as a parent sets it before handing it down.
stream_ends make_link(bool socket, bool nonblocking, bool child_reads) {
  int fds[2] = {-1, -1};
  if (socket) {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0) << std::strerror(errno);
  } else {
    make_pipe(fds);
  }
  const stream_ends ends{fds[child_reads ? 0 : 1], fds[child_reads ? 1 : 0]};
  if (nonblocking) {
    set_nonblocking(ends.child);
  }
  return ends;
}

int socket_type(input_kind kind) {
  return kind == input_kind::seqpacket_socket ? SOCK_SEQPACKET : SOCK_DGRAM;
}

// A unix socket pair of `type` for datagrams to the child, whose end is
// non-blocking if asked; ours takes the largest datagrams the system allows.
stream_ends make_datagram_link(int type, bool nonblocking) {
  int fds[2] = {-1, -1};
  EXPECT_EQ(socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds), 0) << std::strerror(errno);
  raise_send_buffer(fds[1]);
  if (nonblocking) {
    set_nonblocking(fds[0]);
  }
  return {fds[0], fds[1]};
}

// The sizes of the datagrams that carry an input of `total` bytes: first a
// datagram that leaves a location open and held at 61,000 bytes, almost the
// whole of a read (60 KiB) into the program's input buffer (64 KiB), then
// one of 8 KiB, larger than the room left; then from one byte up to the
// largest the socket takes, in turn.
std::vector<std::size_t> datagram_sizes(int type, std::size_t total) {
  static const std::size_t largest[] = {largest_datagram(SOCK_DGRAM),
                                        largest_datagram(SOCK_SEQPACKET)};
  const std::size_t round[] = {1,
                               2,
                               3,
                               100,
                               2047,
                               4096,
                               61439,
                               61440,
                               61441,
                               65000,
                               65536,
                               200000,
                               largest[type == SOCK_DGRAM ? 0 : 1]};
  std::vector<std::size_t> sizes = {held_location_head.size() + held_location_open, 8192};
  for (std::size_t sum = sizes[0] + sizes[1]; sum < total; sum += sizes.back()) {
    sizes.push_back(round[sizes.size() % std::size(round)]);
  }
  return sizes;
}

// Sends `input` to a datagram socket of `type`, and then its end: an empty
// datagram, which is all the end a datagram socket has (a seqpacket socket
// has its close as well).
bool send_input_as_datagrams(int fd, int type, const std::string& input) {
  const bool sent = send_datagrams(fd, input, datagram_sizes(type, input.size()));
  return send_datagram(fd, "", 0) && sent;
}

// Non-blocking streams are driven by a side slower than the program.
bool slow_side(input_kind kind) {
  return kind == input_kind::nonblocking_pipe || kind == input_kind::nonblocking_socket;
}
bool slow_side(output_kind kind) {
  return kind == output_kind::nonblocking_pipe || kind == output_kind::nonblocking_socket;
}

// A named FIFO in `scratch`: the program's end opened first, not waiting
// for a writer, then blocking as a shell's redirection hands it down.
stream_ends make_named_fifo(scratch_dir& scratch) {
  const std::string path = scratch.file("fifo");
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path << ": " << std::strerror(errno);
  const int child = open_or_fail(path, O_RDONLY | O_NONBLOCK);
  const int ours = open_or_fail(path, O_WRONLY);
  EXPECT_EQ(fcntl(child, F_SETFL, fcntl(child, F_GETFL) & ~O_NONBLOCK), 0) << std::strerror(errno);
  return {child, ours};
}

// A terminal, raw, so that it neither echoes what is written into it nor
// translates line ends: the program's end is the terminal, ours its master.
stream_ends make_terminal() {
  int master = -1, slave = -1;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  termios raw{};
  EXPECT_EQ(tcgetattr(slave, &raw), 0) << std::strerror(errno);
  cfmakeraw(&raw);
  EXPECT_EQ(tcsetattr(slave, TCSANOW, &raw), 0) << std::strerror(errno);
  return {slave, master};
}

} // namespace

stream_ends open_input(input_kind kind, const std::string& input, scratch_dir& scratch) {
  switch (kind) {
  case input_kind::pipe:
  case input_kind::nonblocking_pipe:
    return make_link(false, slow_side(kind), true);
  case input_kind::socket:
  case input_kind::nonblocking_socket:
    return make_link(true, slow_side(kind), true);
  case input_kind::file: {
    const std::string path = scratch.file("input");
    const int fd = open_or_fail(path, O_WRONLY | O_CREAT | O_TRUNC);
    EXPECT_TRUE(write_all(fd, input)) << path << ": " << std::strerror(errno);
    close(fd);
    return {open_or_fail(path, O_RDONLY), -1};
  }
  case input_kind::dev_null:
    return {open_or_fail("/dev/null", O_RDONLY), -1};
  case input_kind::closed:
    break;
  case input_kind::directory:
    return {open_or_fail(scratch.path(), O_RDONLY | O_DIRECTORY), -1};
  case input_kind::datagram_socket:
  case input_kind::nonblocking_datagram_socket:
  case input_kind::seqpacket_socket:
    return make_datagram_link(socket_type(kind), kind == input_kind::nonblocking_datagram_socket);
  case input_kind::named_fifo:
    return make_named_fifo(scratch);
  case input_kind::terminal:
    return make_terminal();
  }
  return {};
}

namespace {

// Standard output of the kind given; a file's is `file`.
stream_ends open_output(output_kind kind, const std::string& file) {
  switch (kind) {
  case output_kind::pipe:
  case output_kind::nonblocking_pipe:
  case output_kind::nul:
    return make_link(false, slow_side(kind), false);
  case output_kind::socket:
  case output_kind::nonblocking_socket:
    return make_link(true, slow_side(kind), false);
  case output_kind::file:
  case output_kind::file_size_limit:
    return {open_or_fail(file, O_WRONLY | O_CREAT | O_TRUNC), -1};
  case output_kind::dev_null:
    return {open_or_fail("/dev/null", O_WRONLY), -1};
  case output_kind::dev_full:
    return {open_or_fail("/dev/full", O_WRONLY), -1};
  case output_kind::closed:
    break;
  case output_kind::datagram_socket:
  case output_kind::seqpacket_socket: {
    int fds[2] = {-1, -1};
    const int type = kind == output_kind::datagram_socket ? SOCK_DGRAM : SOCK_SEQPACKET;
    EXPECT_EQ(socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds), 0) << std::strerror(errno);
    return {fds[1], fds[0]};
  }
  }
  return {};
}

bool writes_to_a_file(output_kind kind) {
  return kind == output_kind::file || kind == output_kind::file_size_limit;
}

// Writes input[from, ...) a byte at a time, a pause behind each, once
// `begun` is set (or a generous while has passed); false when a write failed.
bool trickle(int fd, const std::string& input, std::size_t from, const std::atomic<bool>& begun) {
  if (from == input.size()) {
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + generous;
  while (!begun && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (std::size_t at = from; at < input.size(); ++at) {
    if (!write_all(fd, input.data() + at, 1)) {
      return false;
    }
    std::this_thread::sleep_for(trickle_pause);
  }
  return true;
}

// Writes `input` to the program's input as its kind asks, the part from
// `trickled_from` on trickled once `begun`; false when the writer was cut
// off.
bool write_as_the_kind_asks(input_kind kind, int fd, const std::string& input,
                            std::size_t trickled_from, const std::atomic<bool>& begun) {
  if (is_datagram(kind)) {
    return send_input_as_datagrams(fd, socket_type(kind), input);
  }
  const std::size_t at_once = std::min(trickled_from, input.size());
  return write_bytes(fd, input.data(), at_once, slow_side(kind)) &&
         trickle(fd, input, at_once, begun);
}

} // namespace

streams_outcome run_streams(input_kind in, output_kind out, const std::string& input,
                            scratch_dir& scratch, std::size_t trickled_from) {
  const bool nonblocking_input = slow_side(in) || in == input_kind::nonblocking_datagram_socket;
  const std::string out_file = writes_to_a_file(out) ? scratch.file("output") : "";
  const stream_ends input_ends = open_input(in, input, scratch);
  const stream_ends output_ends = open_output(out, out_file);
  EXPECT_TRUE((in == input_kind::closed) == (input_ends.child < 0)) << name_of(in);
  EXPECT_TRUE((out == output_kind::closed) == (output_ends.child < 0)) << name_of(out);
  // A non-blocking input is watched here until the program has ended, to
  // see that its flag is still as set: through a copy of our own.
  const int watched_input = nonblocking_input ? fcntl(input_ends.child, F_DUPFD_CLOEXEC, 3) : -1;

  spawn_options options;
  options.in = input_ends.child;
  options.out = output_ends.child;
  options.limits.file_size = out == output_kind::file_size_limit ? file_size_limit : 0;
  options.to_nul = out == output_kind::nul;
  const spawned started = spawn(options);

  streams_outcome result;
  std::atomic<bool> output_begun{false};
  std::thread writer([&] {
    if (input_ends.ours >= 0) {
      result.input_written = started.pid > 0 && write_as_the_kind_asks(in, input_ends.ours, input,
                                                                       trickled_from, output_begun);
      close(input_ends.ours);
    }
  });
  std::thread reader([&] {
    if (output_ends.ours >= 0) {
      result.out = out == output_kind::datagram_socket || out == output_kind::seqpacket_socket
                       ? read_datagrams_noting(output_ends.ours, started.pid, output_begun)
                       : read_output_noting(output_ends.ours, slow_side(out), output_begun);
      close(output_ends.ours);
    }
  });
  if (started.pid > 0) {
    // Its standard error ends when it does.
    result.err = read_output(started.err, false);
    close(started.err);
  }
  writer.join();
  reader.join();
  if (nonblocking_input) {
    EXPECT_NE(fcntl(watched_input, F_GETFL) & O_NONBLOCK, 0) << "the parent's flag was changed";
    close(watched_input);
  }
  if (started.pid > 0) {
    const ended_child ended = wait_for(started.pid);
    result.status = ended.status;
    result.usage = ended.usage;
  }
  if (!out_file.empty()) {
    result.out = read_file(out_file);
  }
  return result;
}

// --- Streams of hundreds of MiB, compared as they come -----------------------

std::size_t size_of(const byte_stream& stream) {
  std::size_t size = 0;
  for (const repeated& piece : stream) {
    size += piece.bytes.size() * piece.times;
  }
  return size;
}

namespace {

// Writes all of `stream` to `fd`; false when a write failed.
bool write_stream(int fd, const byte_stream& stream) {
  for (const repeated& piece : stream) {
    for (std::size_t n = 0; n < piece.times; ++n) {
      if (!write_all(fd, piece.bytes)) {
        return false;
      }
    }
  }
  return true;
}

// Where a comparison with a stream has got to.
class stream_position {
public:
  explicit stream_position(const byte_stream& stream) : stream_(stream) { skip_empty(); }

  // The offset in data[0, size) of the first byte that differs from what
  // comes next in the stream, or is past its end; `size` when none does,
  // and all of it has been passed.
  std::size_t pass(const char* data, std::size_t size) {
    for (std::size_t at = 0; at < size;) {
      if (piece_ == stream_.size()) {
        return at;
      }
      const std::string& bytes = stream_[piece_].bytes;
      const std::size_t span = std::min(size - at, bytes.size() - offset_);
      const auto differ = std::mismatch(data + at, data + at + span, bytes.data() + offset_);
      if (differ.first != data + at + span) {
        return static_cast<std::size_t>(differ.first - data);
      }
      at += span;
      offset_ += span;
      if (offset_ == bytes.size()) {
        offset_ = 0;
        ++times_;
        skip_empty();
      }
    }
    return size;
  }

private:
  // Moves on to the next piece with bytes still to come.
  void skip_empty() {
    while (piece_ < stream_.size() &&
           (stream_[piece_].bytes.empty() || times_ == stream_[piece_].times)) {
      ++piece_;
      times_ = 0;
    }
  }

  const byte_stream& stream_;
  std::size_t piece_ = 0;  // the piece being passed
  std::size_t times_ = 0;  // how many times it has been passed whole
  std::size_t offset_ = 0; // and how far into the next time
};

// Reads `fd` to its end, or up to its first byte that differs from
// `expected`; `passed` is told the size that agrees after every read.
stream_comparison compare_stream(int fd, const byte_stream& expected,
                                 const std::function<void(std::size_t)>& passed) {
  stream_comparison result;
  stream_position position(expected);
  std::vector<char> chunk(1 << 16);
  for (;;) {
    const ssize_t got = read_once(fd, chunk.data(), chunk.size());
    if (got <= 0) {
      return result;
    }
    const std::size_t agreed = position.pass(chunk.data(), static_cast<std::size_t>(got));
    result.size += agreed;
    if (agreed < static_cast<std::size_t>(got)) {
      result.mismatch = result.size;
      return result;
    }
    passed(result.size);
  }
}

// Sends `stream` to the datagram socket `fd` in datagrams of `size` bytes,
// the last shorter; false when a send failed.
bool send_stream(int fd, const byte_stream& stream, std::size_t size) {
  std::string datagram;
  const auto send_gathered = [&] {
    const bool sent = send_datagram(fd, datagram.data(), datagram.size());
    datagram.clear();
    return sent;
  };
  for (const repeated& piece : stream) {
    for (std::size_t n = 0; n < piece.times; ++n) {
      for (std::size_t at = 0; at < piece.bytes.size();) {
        const std::size_t taken = std::min(size - datagram.size(), piece.bytes.size() - at);
        datagram.append(piece.bytes, at, taken);
        at += taken;
        if (datagram.size() == size && !send_gathered()) {
          return false;
        }
      }
    }
  }
  return datagram.empty() || send_gathered();
}

// Writes a step's input to the streamed input `kind`: a pipe as it comes, a
// sequenced-packet socket in its largest datagrams, 4 MiB at most.
bool write_streamed(input_kind kind, int fd, const byte_stream& stream) {
  static const std::size_t datagram =
      std::min(streamed_datagram_most, largest_datagram(SOCK_SEQPACKET));
  return kind == input_kind::seqpacket_socket ? send_stream(fd, stream, datagram)
                                              : write_stream(fd, stream);
}

// Standard input holding `input`: a file, or a pipe or a sequenced-packet
// socket for the writer.
stream_ends open_streamed_input(input_kind kind, const byte_stream& input, scratch_dir& scratch) {
  if (kind == input_kind::seqpacket_socket) {
    return make_datagram_link(SOCK_SEQPACKET, false);
  }
  if (kind != input_kind::file) {
    return make_link(false, false, true);
  }
  const std::string path = scratch.file("input");
  const int fd = open_or_fail(path, O_WRONLY | O_CREAT | O_TRUNC);
  EXPECT_TRUE(write_stream(fd, input)) << path << ": " << std::strerror(errno);
  close(fd);
  return {open_or_fail(path, O_RDONLY), -1};
}

// The figure `field` of /proc/PID/status, in KiB; none where it is not
// shown.
std::optional<std::size_t> status_kib(pid_t pid, const char* field) {
  const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("\n"s + field + ":");
  if (at == std::string::npos) {
    ADD_FAILURE() << field << " is not in the status of process " << pid << ":\n" << status;
    return std::nullopt;
  }
  return std::stoull(status.substr(at + std::strlen(field) + 2));
}

// What the reader has passed, for a writer that waits for it.
class reading_progress {
public:
  void passed(std::size_t size) {
    const std::lock_guard<std::mutex> lock(mutex_);
    passed_ = size;
    changed_.notify_all();
  }
  // Reading has stopped: at the end, or at a difference.
  void stopped() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  // Waits until `size` bytes have been passed, or reading has stopped;
  // false when neither has come within `timeout`.
  bool wait_for(std::size_t size, std::chrono::seconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return passed_ >= size || stopped_; });
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t passed_ = 0; // the bytes read that agree, guarded by mutex_
  bool stopped_ = false;   // guarded by mutex_
};

} // namespace

streamed_outcome run_streamed(input_kind in, const std::vector<exchange>& steps,
                              const streamed_options& options, scratch_dir& scratch) {
  byte_stream input, expected;
  // The output that the steps before step n give, at output_before[n].
  std::vector<std::size_t> output_before = {0};
  for (const exchange& step : steps) {
    input.insert(input.end(), step.input.begin(), step.input.end());
    expected.insert(expected.end(), step.expected.begin(), step.expected.end());
    output_before.push_back(output_before.back() + size_of(step.expected));
  }
  EXPECT_TRUE(in != input_kind::file || steps.size() == 1)
      << "a file holds all its input from the start: one step";
  EXPECT_TRUE(options.look.field == nullptr || options.look.before_step <= steps.size());
  const stream_ends input_ends = open_streamed_input(in, input, scratch);
  int out[2];
  make_pipe(out);
  spawn_options spawned_with;
  spawned_with.in = input_ends.child;
  spawned_with.out = out[1];
  spawned_with.limits = options.limits;
  if (options.peak) {
    spawned_with.peak_report = scratch.file("peak");
  }
  const spawned started = spawn(spawned_with);

  streamed_outcome result;
  reading_progress progress;
  // Each line is passed on as soon as it is complete: the output of a step
  // comes without further input, well within this.
  const auto wait_for_output_before = [&](std::size_t step) {
    EXPECT_TRUE(progress.wait_for(output_before[step], generous))
        << "the output of the steps before step " << step << " has not come";
  };
  const auto look = [&](std::size_t step) {
    if (options.look.field != nullptr && options.look.before_step == step && started.pid > 0) {
      wait_for_output_before(step);
      result.looked_kib = status_kib(started.pid, options.look.field);
    }
  };
  std::thread writer([&] {
    if (input_ends.ours < 0) {
      return;
    }
    result.input_written = started.pid > 0;
    for (std::size_t step = 0; step < steps.size() && result.input_written; ++step) {
      wait_for_output_before(step);
      look(step);
      result.input_written = write_streamed(in, input_ends.ours, steps[step].input);
    }
    look(steps.size());
    close(input_ends.ours);
  });
  result.out = compare_stream(out[0], expected, [&](std::size_t size) { progress.passed(size); });
  progress.stopped();
  // Past a difference the rest is not read: the program's writes fail, and
  // it still reads its input to the end.
  close(out[0]);
  writer.join();
  if (started.pid > 0) {
    result.err = read_to_end(started.err);
    close(started.err);
    result.ended = wait_for(started.pid);
  }
  if (options.peak && started.pid > 0) {
    const std::string report = read_file(spawned_with.peak_report);
    if (report.empty()) {
      ADD_FAILURE() << "the peak helper reported nothing";
    } else {
      result.peak_kib = std::stoull(report);
    }
  }
  return result;
}

} // namespace e2e

int main(int argc, char** argv) {
  using namespace std::string_literals;
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == "--text-mode"s) {
      e2e::text_mode = true;
    } else if (argv[i] == "--emulated"s) {
      e2e::emulated = true;
    } else {
      e2e::command.emplace_back(argv[i]);
    }
  }
  return RUN_ALL_TESTS();
}
