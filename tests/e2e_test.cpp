// End-to-end tests: the built executable, driven through real pipes.
//
//   e2e_test [gtest flags] [--text-mode] [--emulated] COMMAND...
//
// COMMAND runs the program under test (a path, or a loader and a path, such
// as `env ... wine64 tamrik.exe` or `qemu-aarch64 tamrik`).
// --text-mode says that it runs on a platform whose standard streams
// translate line ends (CR LF in becomes LF, LF out becomes CR LF); the
// expected bytes are then computed for that.
// --emulated says that COMMAND runs it under a user-mode emulator, in the
// emulator's process: the tests that cannot hold there skip, with the reason.
#include "diagnostics_log.hpp"
#include "expected_output.hpp"
#include "posix_process.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#else
#error "the end-to-end tests drive the program through POSIX pipes and processes"
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

std::vector<std::string> command;
bool text_mode = false;
bool emulated = false;

// AddressSanitizer reserves far more address space than any limit that a
// test could set, so a build under it cannot run with one.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitized = true;
#else
constexpr bool address_sanitized = false;
#endif
#else
constexpr bool address_sanitized = false;
#endif

// --- What the program must write -------------------------------------------

std::string crlf_to_lf(const std::string& bytes) {
  std::string result;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      continue;
    }
    result += bytes[i];
  }
  return result;
}

std::string lf_to_crlf(const std::string& bytes) {
  std::string result;
  for (char c : bytes) {
    if (c == '\n') {
      result += '\r';
    }
    result += c;
  }
  return result;
}

// The output for `input`, as the platform's streams carry it: in text mode
// the input ends at a CTRL+Z byte (0x1A), and line ends are translated both
// ways.
std::string platform_output(const std::string& input) {
  if (!text_mode) {
    return expected_output(input);
  }
  return lf_to_crlf(expected_output(crlf_to_lf(input.substr(0, input.find('\x1a')))));
}

// --- Running the program ---------------------------------------------------
//
// One way to start it, `spawn`: with the descriptors it is handed and the
// limits it runs under. `launch` hands it three fresh pipes; `run` feeds
// them one input and collects what comes out.

// Resource limits for the program's process; 0: none.
struct resource_limits {
  rlim_t address_space = 0; // RLIMIT_AS
  rlim_t data = 0;          // RLIMIT_DATA
  rlim_t file_size = 0;     // RLIMIT_FSIZE
};

struct spawn_options {
  std::vector<std::string> args;
  int in = -1;  // its standard input, -1: closed
  int out = -1; // its standard output, -1: closed
  int err = -1; // its standard error
  resource_limits limits;
  bool to_nul = false; // run through cmd with its output redirected to NUL
};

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

pid_t spawn(const spawn_options& options) {
  if (command.empty()) {
    ADD_FAILURE() << "no command given for the program under test";
    return -1;
  }
  std::vector<std::string> words = command_line(options);
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    // The test runner ignores SIGPIPE; the program must cope on its own.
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
    dup2(options.err, 2);
    limit(RLIMIT_AS, options.limits.address_space);
    limit(RLIMIT_DATA, options.limits.data);
    limit(RLIMIT_FSIZE, options.limits.file_size);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

struct launch_options {
  std::vector<std::string> args;
  bool close_stdin = false;
  bool close_stdout = false;
  resource_limits limits;
};

// The program on three pipes: the other end of each is ours.
struct child {
  pid_t pid = -1;
  int in = -1;  // its standard input, ours to write
  int out = -1; // its standard output, ours to read
  int err = -1; // its standard error, ours to read
};

child launch(const launch_options& options) {
  int in[2], out[2], err[2];
  make_pipe(in);
  make_pipe(out);
  make_pipe(err);
  spawn_options spawned;
  spawned.args = options.args;
  spawned.in = options.close_stdin ? -1 : in[0];
  spawned.out = options.close_stdout ? -1 : out[1];
  spawned.err = err[1];
  spawned.limits = options.limits;
  child c;
  c.pid = spawn(spawned);
  for (int fd : {in[0], out[1], err[1]}) {
    close(fd);
  }
  c.in = in[1];
  c.out = out[0];
  c.err = err[0];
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

// Writes `input` whole, or in random pieces with short pauses between some
// of them, so that the program's reads end at arbitrary places.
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

struct outcome {
  std::string out;
  std::string err;
  int status = 0;
};

// Reads the program's standard output and error to their ends.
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

outcome run(const std::string& input, const launch_options& options = {},
            std::mt19937* pieces = nullptr) {
  child c = launch(options);
  outcome result;
  if (c.pid < 0) {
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
  constexpr std::chrono::seconds generous{5};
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

TEST(e2e, a_reader_that_goes_away_does_not_stop_the_input) {
  child c = launch({});
  ASSERT_GT(c.pid, 0);
  const std::string nl = text_mode ? "\r\n" : "\n";
  ASSERT_TRUE(write_all(c.in, "gone.src:1: first\n"));
  EXPECT_EQ(read_for(c.out, 18 + nl.size(), std::chrono::seconds(5)), "gone.src(1): first" + nl);
  close(c.out);

  // The compiler upstream must never see a broken pipe.
  const std::string more = diagnostics_log(1 << 20);
  EXPECT_TRUE(write_all(c.in, more)) << "writing on failed: " << std::strerror(errno);
  close(c.in);
  EXPECT_EQ(read_for(c.err, 1, std::chrono::seconds(60)), "");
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

// --- Whatever descriptors the program is handed ------------------------------
//
// A parent hands down what it has: pipes and sockets, blocking or not (the
// flag belongs to the open file, so a parent on an event loop hands down its
// own non-blocking setting), datagram sockets, files, devices, nothing at
// all. The program must
// read its input to the end in every case, so that the command in front of
// it is never cut off, and write all of its output wherever it can be
// written, exactly the first bytes of it where it stops.

enum class input_kind {
  pipe,
  nonblocking_pipe, // written by a writer slower than the program
  socket,
  nonblocking_socket, // written by a writer slower than the program
  file,
  dev_null,
  closed,
  directory,
  datagram_socket, // unix, SOCK_DGRAM, datagrams of every size
  nonblocking_datagram_socket,
  seqpacket_socket, // unix, SOCK_SEQPACKET, the same
};

enum class output_kind {
  pipe,
  nonblocking_pipe, // read by a reader slower than the program
  socket,
  nonblocking_socket, // read by a reader slower than the program
  file,
  dev_null,
  nul, // Windows' NUL, through cmd's redirection
  dev_full,
  closed,
  file_size_limit, // a file under RLIMIT_FSIZE, far below the output's size
};

// Where a case exists: on POSIX only, on Windows only (run under Wine), or on
// both.
enum class where { posix, windows, both };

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
                                   "seqpacket_socket"};
const char* const output_names[] = {"pipe",   "nonblocking_pipe", "socket", "nonblocking_socket",
                                    "file",   "dev_null",         "nul",    "dev_full",
                                    "closed", "file_size_limit"};
static_assert(std::size(input_names) == static_cast<std::size_t>(input_kind::seqpacket_socket) + 1);
static_assert(std::size(output_names) ==
              static_cast<std::size_t>(output_kind::file_size_limit) + 1);

const char* name_of(input_kind kind) {
  return input_names[static_cast<std::size_t>(kind)];
}
const char* name_of(output_kind kind) {
  return output_names[static_cast<std::size_t>(kind)];
}

void PrintTo(input_kind kind, std::ostream* os) {
  *os << name_of(kind);
}

// The file-size limit: not a multiple of any write, so that the write that
// reaches it is cut short there.
constexpr rlim_t file_size_limit = 1000003;

// A scratch directory for the files of the cases, removed at the end.
class scratch_dir {
public:
  scratch_dir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tamrik-e2e-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  ~scratch_dir() {
    for (const std::string& file : files_) {
      unlink(file.c_str());
    }
    if (!path_.empty()) {
      rmdir(path_.c_str());
    }
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }

private:
  std::string path_;
  std::vector<std::string> files_;
};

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

long long cpu_microseconds(const rusage& usage) {
  const auto us = [](const timeval& t) {
    return static_cast<long long>(t.tv_sec) * 1000000 + static_cast<long long>(t.tv_usec);
  };
  return us(usage.ru_utime) + us(usage.ru_stime);
}

// The slow side of a non-blocking stream: a piece at a time, with a pause
// behind each, far slower than the program moves bytes.
constexpr std::size_t slow_piece = 4096;
constexpr std::chrono::microseconds slow_pause{20};

// Writes all of `input` to `fd`, slowly or at once; false when the write
// failed (a broken pipe: the program stopped reading).
bool write_input(int fd, const std::string& input, bool slowly) {
  if (!slowly) {
    return write_all(fd, input);
  }
  for (std::size_t at = 0; at < input.size(); at += slow_piece) {
    if (!write_all(fd, input.data() + at, std::min(slow_piece, input.size() - at))) {
      return false;
    }
    std::this_thread::sleep_for(slow_pause);
  }
  return true;
}

// Reads `fd` to its end, slowly or at once.
std::string read_output(int fd, bool slowly) {
  return slowly ? read_to_end(fd, slow_piece, slow_pause) : read_to_end(fd);
}

// A stream between the test and the program: the program's end, handed
// down (-1: closed), and ours (-1: none, the stream is a file or a device).
struct stream_ends {
  int child = -1;
  int ours = -1;
};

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

// A location held open across the first two datagrams of the datagram kinds
// (datagram_sizes): its file name, and the bytes from its opening colon on
// that the first datagram holds.
const std::string held_location_head = "open.src";
constexpr std::size_t held_location_open = 61000;

bool is_datagram(input_kind kind) {
  return kind == input_kind::datagram_socket || kind == input_kind::nonblocking_datagram_socket ||
         kind == input_kind::seqpacket_socket;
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
// whole of the program's input buffer (60 KiB), then one of 2 KiB, larger
// than the room left; then from one byte up to the largest the socket takes,
// in turn.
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
  std::vector<std::size_t> sizes = {held_location_head.size() + held_location_open, 2048};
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
  return send(fd, "", 0, 0) == 0 && sent;
}

int open_or_fail(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0) << path << ": " << std::strerror(errno);
  return fd;
}

// Non-blocking streams are driven by a side slower than the program.
bool slow_side(input_kind kind) {
  return kind == input_kind::nonblocking_pipe || kind == input_kind::nonblocking_socket;
}
bool slow_side(output_kind kind) {
  return kind == output_kind::nonblocking_pipe || kind == output_kind::nonblocking_socket;
}

// Standard input of the kind given; a file already holds `input`.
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
  }
  return {};
}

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
  }
  return {};
}

bool writes_to_a_file(output_kind kind) {
  return kind == output_kind::file || kind == output_kind::file_size_limit;
}

struct streams_outcome {
  bool input_written = true; // the writer in front finished without a broken pipe
  std::string out;           // what arrived where the output goes
  std::string err;
  int status = 0;
  rusage usage{};
};

// Drives a started program: writes `input` to its input and reads its output
// while it runs, each side as slowly as its kind asks, and its standard error
// (`err`) until it ends.
void talk_to(pid_t pid, const std::string& input, input_kind in_kind, const stream_ends& in,
             const stream_ends& out, bool slow_reader, int err, streams_outcome& result) {
  std::thread writer([&] {
    if (in.ours >= 0) {
      result.input_written =
          pid > 0 &&
          (is_datagram(in_kind) ? send_input_as_datagrams(in.ours, socket_type(in_kind), input)
                                : write_input(in.ours, input, slow_side(in_kind)));
      close(in.ours);
    }
  });
  std::thread reader([&] {
    if (out.ours >= 0) {
      result.out = read_output(out.ours, slow_reader);
      close(out.ours);
    }
  });
  // Its standard error ends when it does.
  result.err = read_output(err, false);
  writer.join();
  reader.join();
}

// Runs the program on `input` with the kinds of standard input and output
// given; `scratch` holds the files.
streams_outcome run_streams(input_kind in, output_kind out, const std::string& input,
                            scratch_dir& scratch) {
  const bool nonblocking_input = slow_side(in) || in == input_kind::nonblocking_datagram_socket;
  const std::string out_file = writes_to_a_file(out) ? scratch.file("output") : "";
  const stream_ends input_ends = open_input(in, input, scratch);
  const stream_ends output_ends = open_output(out, out_file);
  EXPECT_TRUE((in == input_kind::closed) == (input_ends.child < 0)) << name_of(in);
  EXPECT_TRUE((out == output_kind::closed) == (output_ends.child < 0)) << name_of(out);

  int err[2];
  make_pipe(err);
  spawn_options options;
  options.in = input_ends.child;
  options.out = output_ends.child;
  options.err = err[1];
  options.limits.file_size = out == output_kind::file_size_limit ? file_size_limit : 0;
  options.to_nul = out == output_kind::nul;
  const pid_t pid = spawn(options);
  // A non-blocking input's read end stays open here as well until the
  // program has ended, to see that its flag is still as set.
  for (int fd : {nonblocking_input ? -1 : input_ends.child, output_ends.child, err[1]}) {
    if (fd >= 0) {
      close(fd);
    }
  }

  streams_outcome result;
  talk_to(pid, input, in, input_ends, output_ends, slow_side(out), err[0], result);
  close(err[0]);
  if (nonblocking_input) {
    EXPECT_NE(fcntl(input_ends.child, F_GETFL) & O_NONBLOCK, 0) << "the parent's flag was changed";
    close(input_ends.child);
  }
  if (pid > 0) {
    const ended_child ended = wait_for(pid);
    result.status = ended.status;
    result.usage = ended.usage;
  }
  if (!out_file.empty()) {
    result.out = read_file(out_file);
  }
  return result;
}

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
};

// Megabytes of compiler output, so that every pipe and socket fills many
// times over; for the datagram kinds, behind a location held open across the
// first two datagrams (datagram_sizes).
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
  if (c.runs == (text_mode ? where::posix : where::windows)) {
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
                         c.in == input_kind::file || is_datagram(c.in);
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

// In the C runtime's text mode a CTRL+Z byte (0x1A) ends the input: nothing
// behind it is converted or written. The program in front writes on, far
// past what a pipe holds, and must finish without a broken pipe. Natively
// the byte is one like any other.
class e2e_ctrl_z : public testing::TestWithParam<input_kind> {};

TEST_P(e2e_ctrl_z, ends_the_text_and_the_writer_in_front_still_finishes) {
  const std::string input = "a.c:1: x\n\x1a"
                            "b.c:2: y\n" +
                            diagnostics_log(std::size_t{1} << 20);
  scratch_dir scratch;
  ASSERT_FALSE(scratch.path().empty()) << std::strerror(errno);
  const streams_outcome result = run_streams(GetParam(), output_kind::pipe, input, scratch);
  EXPECT_EXIT_ZERO(result.status);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.input_written) << "the writer in front was cut off: " << std::strerror(EPIPE);
  EXPECT_TRUE(result.out == platform_output(input)) << "the output differs";
  if (text_mode) {
    EXPECT_EQ(result.out, "a.c(1): x\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(kinds, e2e_ctrl_z, testing::Values(input_kind::pipe, input_kind::file),
                         [](const testing::TestParamInfo<input_kind>& param_info) {
                           return name_of(param_info.param);
                         });

// One socket for both streams, as a server hands a connection to a child,
// non-blocking as the server's own: the input ends when the writer shuts its
// side down, and the output is still read to its end.
TEST(e2e, one_nonblocking_socket_for_both_streams) {
  if (text_mode) {
    GTEST_SKIP() << "a POSIX descriptor";
  }
  int ends[2], err[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0) << std::strerror(errno);
  make_pipe(err);
  set_nonblocking(ends[1]);
  spawn_options options;
  options.in = ends[1];
  options.out = ends[1];
  options.err = err[1];
  const pid_t pid = spawn(options);
  close(ends[1]);
  close(err[1]);
  ASSERT_GT(pid, 0);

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
  EXPECT_EQ(read_output(err[0], false), "");
  close(err[0]);
  EXPECT_EXIT_ZERO(wait_for(pid).status);
}

// --- Memory: what is held, and no more ---------------------------------------
//
// Inputs of hundreds of MiB, written and checked as they stream by: each is a
// few pieces repeated, so that the test holds one copy of each piece and the
// child forked from it starts small. The program's peak is what wait4 tells
// of it (ru_maxrss).

// `bytes`, `times` over.
struct repeated {
  std::string bytes;
  std::size_t times = 1;
};
using byte_stream = std::vector<repeated>;

std::size_t size_of(const byte_stream& stream) {
  std::size_t size = 0;
  for (const repeated& piece : stream) {
    size += piece.bytes.size() * piece.times;
  }
  return size;
}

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

struct stream_comparison {
  std::size_t size = 0;                     // the bytes read up to a difference, or all of them
  std::size_t mismatch = std::string::npos; // the offset of the first byte that differs
};

// Reads `fd` to its end, or up to its first byte that differs from `expected`.
stream_comparison compare_stream(int fd, const byte_stream& expected) {
  stream_comparison result;
  stream_position position(expected);
  std::vector<char> chunk(1 << 16);
  for (;;) {
    const ssize_t got = read_once(fd, chunk.data(), chunk.size());
    if (got <= 0) {
      return result;
    }
    const std::size_t passed = position.pass(chunk.data(), static_cast<std::size_t>(got));
    result.size += passed;
    if (passed < static_cast<std::size_t>(got)) {
      result.mismatch = result.size;
      return result;
    }
  }
}

struct streamed_outcome {
  bool input_written = true; // the writer in front finished without a broken pipe
  stream_comparison out;
  std::string err;
  ended_child ended;
};

// Standard input holding `input`: a file, or a pipe for the writer.
stream_ends open_streamed_input(input_kind kind, const byte_stream& input, scratch_dir& scratch) {
  if (kind != input_kind::file) {
    return make_link(false, false, true);
  }
  const std::string path = scratch.file("input");
  const int fd = open_or_fail(path, O_WRONLY | O_CREAT | O_TRUNC);
  EXPECT_TRUE(write_stream(fd, input)) << path << ": " << std::strerror(errno);
  close(fd);
  return {open_or_fail(path, O_RDONLY), -1};
}

// Runs the program under `limits` on `input`, from a file or through a pipe,
// and compares its output with `expected` as it comes.
streamed_outcome run_streamed(input_kind in, const byte_stream& input, const byte_stream& expected,
                              const resource_limits& limits, scratch_dir& scratch) {
  const stream_ends input_ends = open_streamed_input(in, input, scratch);
  int out[2], err[2];
  make_pipe(out);
  make_pipe(err);
  spawn_options options;
  options.in = input_ends.child;
  options.out = out[1];
  options.err = err[1];
  options.limits = limits;
  const pid_t pid = spawn(options);
  for (int fd : {input_ends.child, out[1], err[1]}) {
    close(fd);
  }

  streamed_outcome result;
  std::thread writer([&] {
    if (input_ends.ours >= 0) {
      result.input_written = pid > 0 && write_stream(input_ends.ours, input);
      close(input_ends.ours);
    }
  });
  result.out = compare_stream(out[0], expected);
  // Past a difference the rest is not read: the program's writes fail, and
  // it still reads its input to the end.
  close(out[0]);
  writer.join();
  result.err = read_to_end(err[0]);
  close(err[0]);
  if (pid > 0) {
    result.ended = wait_for(pid);
  }
  return result;
}

// A line far larger than the memory the program may use, whose location is
// still open: it cannot be held whole, so what is held and the rest of the
// line pass through unchanged, and the next line is converted as usual. The
// same line with its location at the start needs no memory at all.
TEST(e2e, a_location_larger_than_memory_passes_through) {
  if (text_mode) {
    GTEST_SKIP() << "the address-space limit is for a native process";
  }
  if (address_sanitized) {
    GTEST_SKIP() << "an address-space limit cannot hold a build under AddressSanitizer";
  }
  if (emulated) {
    GTEST_SKIP() << "the emulator itself cannot start under the address-space limit";
  }
  struct shape {
    std::string head_in, head_out;
  };
  scratch_dir scratch;
  const std::string xs(1 << 20, 'x');
  constexpr std::size_t run_size = std::size_t{1} << 30;
  resource_limits limits;
  limits.address_space = rlim_t{256} << 20;
  for (const shape& s : {shape{"big.src:1", "big.src:1"}, shape{"big.src:1: ", "big.src(1): "}}) {
    const byte_stream input = {{s.head_in}, {xs, run_size / xs.size()}, {": y\nnext.src:2: y\n"}};
    const byte_stream expected = {
        {s.head_out}, {xs, run_size / xs.size()}, {": y\nnext.src(2): y\n"}};
    const streamed_outcome result =
        run_streamed(input_kind::pipe, input, expected, limits, scratch);
    EXPECT_EQ(result.out.mismatch, std::string::npos)
        << s.head_in << ": output differs at byte " << result.out.mismatch;
    EXPECT_EQ(result.out.size, size_of(expected)) << s.head_in;
    EXPECT_EQ(result.err, "");
    EXPECT_EXIT_ZERO(result.ended.status);
  }
}

// The most the program holds of one open location (its promise): a location
// longer passes through unchanged, as one too long for memory does.
constexpr std::size_t held_bound = std::size_t{256} << 20;
// Room for the normal buffers and the program itself above what it holds.
constexpr std::size_t buffers_and_program = std::size_t{8} << 20;

constexpr std::size_t mib = std::size_t{1} << 20;

// An open location of so many bytes, then lines of compiler output, from a
// file or a pipe, under limits or none.
struct memory_case {
  const char* name;
  input_kind in;          // a file or a pipe
  std::size_t open_mib;   // the open location's digits, in MiB (0: none)
  std::size_t lines_mib;  // the lines behind it
  bool converted;         // whether the location comes out converted
  resource_limits limits; // none, or a limit the program must live within
  std::size_t peak;       // its peak resident memory at most (0: not checked)
};

void PrintTo(const memory_case& c, std::ostream* os) {
  *os << c.name;
}

resource_limits address_space_limit(std::size_t bytes) {
  resource_limits limits;
  limits.address_space = bytes;
  return limits;
}

resource_limits data_limit(std::size_t bytes) {
  resource_limits limits;
  limits.data = bytes;
  return limits;
}

// The static executable needs about 200 KB of data to start at all, its
// normal buffers (an input buffer of 60 KiB, an output of half as much
// again) take it past 340 KB: 250 KB lets it start without them.
constexpr std::size_t data_limit_without_buffers = 250000;

const memory_case memory_cases[] = {
    // What is read beyond what is held is no more than a normal read, from a
    // file as from a pipe.
    {"open_64_MiB_then_200_MiB_of_lines_from_a_file",
     input_kind::file,
     64,
     200,
     true,
     {},
     64 * mib + buffers_and_program},
    {"open_64_MiB_then_200_MiB_of_lines_through_a_pipe",
     input_kind::pipe,
     64,
     200,
     true,
     {},
     64 * mib + buffers_and_program},
    // Past the bound, with no limit set: what is held goes out unchanged.
    {"open_300_MiB_past_the_bound_passes_unchanged",
     input_kind::pipe,
     300,
     8,
     false,
     {},
     held_bound + buffers_and_program},
    // Within the bound and within the limit, though not after a doubling
    // of the buffer (240 MiB to 480).
    {"open_250_MiB_under_a_400_MiB_address_space_limit", input_kind::pipe, 250, 8, true,
     address_space_limit(400 * mib), 0},
    // Smaller buffers, still converting, the input read to its end.
    {"a_start_under_a_data_limit_too_small_for_the_normal_buffers", input_kind::pipe, 0, 4, true,
     data_limit(data_limit_without_buffers), 0},
};

// The input of a case and the output it must give.
std::pair<byte_stream, byte_stream> memory_streams(const memory_case& c) {
  static const std::string digits(mib, '7');
  static const std::string lines_in = diagnostics_log(mib);
  static const std::string lines_out = expected_output(lines_in);
  byte_stream input, expected;
  if (c.open_mib > 0) {
    input = {{"big.src:1"}, {digits, c.open_mib}, {": m\n"}};
    expected = c.converted ? byte_stream{{"big.src(1"}, {digits, c.open_mib}, {"): m\n"}} : input;
  }
  input.push_back({lines_in, c.lines_mib});
  expected.push_back({lines_out, c.lines_mib});
  return {input, expected};
}

class e2e_memory : public testing::TestWithParam<memory_case> {};

TEST_P(e2e_memory, holds_what_it_must_and_no_more) {
  const memory_case& c = GetParam();
  if (text_mode) {
    GTEST_SKIP() << "the memory and the limits of a native process";
  }
  if (emulated) {
    GTEST_SKIP() << "the emulator's memory would be measured and limited with the program's";
  }
  if (address_sanitized && (c.limits.address_space != 0 || c.limits.data != 0)) {
    GTEST_SKIP() << "AddressSanitizer's own memory counts against the limit";
  }
  scratch_dir scratch;
  ASSERT_FALSE(scratch.path().empty()) << std::strerror(errno);
  const auto [input, expected] = memory_streams(c);
  const streamed_outcome result = run_streamed(c.in, input, expected, c.limits, scratch);

  EXPECT_EXIT_ZERO(result.ended.status);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.input_written) << "the writer in front was cut off: " << std::strerror(EPIPE);
  EXPECT_EQ(result.out.mismatch, std::string::npos)
      << "output differs at byte " << result.out.mismatch;
  EXPECT_EQ(result.out.size, size_of(expected));
  if (c.peak != 0 && !address_sanitized) {
    // AddressSanitizer's shadow and quarantine are not the program's.
    EXPECT_LE(static_cast<std::size_t>(result.ended.usage.ru_maxrss) * 1024, c.peak)
        << "bytes at the peak, in KiB: " << result.ended.usage.ru_maxrss;
  }
}

INSTANTIATE_TEST_SUITE_P(cases, e2e_memory, testing::ValuesIn(memory_cases),
                         [](const testing::TestParamInfo<memory_case>& param_info) {
                           return param_info.param.name;
                         });

// --- A terminal, waiting without CPU, and many pipelines at once -------------

// A terminal for both streams, as when the program is run by hand, blocking
// or not: every line comes out as soon as it is typed. The terminal is raw,
// so that it neither echoes the input nor translates line ends.
class e2e_terminal : public testing::TestWithParam<bool> {};

TEST_P(e2e_terminal, each_line_comes_out_as_soon_as_it_is_typed) {
  if (text_mode) {
    GTEST_SKIP() << "a POSIX terminal";
  }
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0) << std::strerror(errno);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0) << std::strerror(errno);
  if (GetParam()) {
    set_nonblocking(slave);
  }
  int err[2];
  make_pipe(err);
  spawn_options options;
  options.in = slave;
  options.out = slave;
  options.err = err[1];
  const pid_t pid = spawn(options);
  close(slave);
  close(err[1]);
  ASSERT_GT(pid, 0);

  // The test's end does not block, so that a program that has stopped
  // reading fails the test instead of hanging it.
  set_nonblocking(master);
  constexpr std::chrono::seconds generous{5};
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
    std::thread writer([&] { written = write_within(master, log, std::chrono::seconds(60)); });
    const std::string got = read_for(master, expected.size(), std::chrono::seconds(60));
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the output differs";
  }

  // The terminal goes away: the input has ended.
  close(master);
  EXPECT_EQ(read_output(err[0], false), "");
  close(err[0]);
  EXPECT_EXIT_ZERO(wait_for(pid).status);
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
  int in[2], out[2], err[2];
  make_pipe(in);
  make_pipe(out);
  make_pipe(err);
  set_nonblocking(GetParam() == waiting_on::input ? in[0] : out[1]);
  spawn_options options;
  options.in = in[0];
  options.out = out[1];
  options.err = err[1];
  const pid_t pid = spawn(options);
  for (int fd : {in[0], out[1], err[1]}) {
    close(fd);
  }
  ASSERT_GT(pid, 0);
  constexpr std::chrono::seconds generous{5};
  constexpr std::chrono::seconds wait{1};

  if (GetParam() == waiting_on::input) {
    ASSERT_TRUE(write_all(in[1], "wait.src:1: before\n"));
    EXPECT_EQ(read_for(out[0], 20, generous), "wait.src(1): before\n");
    std::this_thread::sleep_for(wait);
    expect_still_nonblocking(pid, 0);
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
    expect_still_nonblocking(pid, 1);
    const std::string got = read_output(out[0], false);
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_TRUE(got == expected_output(log)) << "the output differs";
  }
  close(out[0]);
  EXPECT_EQ(read_output(err[0], false), "");
  close(err[0]);
  const ended_child ended = wait_for(pid);
  EXPECT_EXIT_ZERO(ended.status);
  if (emulated) {
    // What was asserted above holds there too; the CPU is the emulator's.
    GTEST_SKIP() << "an emulator translating the program spends more CPU than the bound";
  }
  EXPECT_LT(cpu_microseconds(ended.usage), 50000) << "microseconds of CPU";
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

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::signal(SIGPIPE, SIG_IGN);
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == "--text-mode"s) {
      text_mode = true;
    } else if (argv[i] == "--emulated"s) {
      emulated = true;
    } else {
      command.emplace_back(argv[i]);
    }
  }
  return RUN_ALL_TESTS();
}
