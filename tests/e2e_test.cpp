// End-to-end tests: the built executable, driven through real pipes.
//
//   e2e_test [gtest flags] [--text-mode] COMMAND...
//
// COMMAND runs the program under test (a path, or a loader and a path).
// --text-mode says that it runs on a platform whose standard streams
// translate line ends (CR LF in becomes LF, LF out becomes CR LF); the
// expected bytes are then computed for that.
#include "diagnostics_log.hpp"
#include "expected_output.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#error "the end-to-end tests drive the program through POSIX pipes and processes"
#endif

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

std::vector<std::string> command;
bool text_mode = false;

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

// The output for `input`, as the platform's streams carry it.
std::string platform_output(const std::string& input) {
  const std::string output = expected_output(text_mode ? crlf_to_lf(input) : input);
  return text_mode ? lf_to_crlf(output) : output;
}

// --- Running the program ---------------------------------------------------

struct launch_options {
  std::vector<std::string> args;
  bool close_stdin = false;
  bool close_stdout = false;
  rlim_t address_space = 0; // 0: no limit
};

struct child {
  pid_t pid = -1;
  int in = -1;  // its standard input, ours to write
  int out = -1; // its standard output, ours to read
  int err = -1; // its standard error, ours to read
};

void make_pipe(int fds[2]) {
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0) << std::strerror(errno);
}

child launch(const launch_options& options) {
  child c;
  if (command.empty()) {
    ADD_FAILURE() << "no command given for the program under test";
    return c;
  }
  int in[2], out[2], err[2];
  make_pipe(in);
  make_pipe(out);
  make_pipe(err);

  std::vector<std::string> words = command;
  words.insert(words.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  c.pid = fork();
  if (c.pid == 0) {
    // The test runner ignores SIGPIPE; the program must cope on its own.
    std::signal(SIGPIPE, SIG_DFL);
    if (options.close_stdin) {
      close(0);
    } else {
      dup2(in[0], 0);
    }
    if (options.close_stdout) {
      close(1);
    } else {
      dup2(out[1], 1);
    }
    dup2(err[1], 2);
    if (options.address_space != 0) {
      const rlimit limit{options.address_space, options.address_space};
      setrlimit(RLIMIT_AS, &limit);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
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

// Writes all of `data`; false when the pipe refused it (its reader is gone).
bool write_all(int fd, const char* data, std::size_t size) {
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

bool write_all(int fd, const std::string& data) {
  return write_all(fd, data.data(), data.size());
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

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::string describe(int status) {
  if (WIFEXITED(status)) {
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return "killed by signal "s + strsignal(WTERMSIG(status));
  }
  return "status " + std::to_string(status);
}

#define EXPECT_EXIT_ZERO(status)                                                                   \
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status)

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
  result.status = wait_for(c.pid);
  return result;
}

// Reads from `fd` until `size` bytes have come or `timeout` has passed.
std::string read_for(int fd, std::size_t size, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string result;
  char chunk[4096];
  while (result.size() < size) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
      break;
    }
    const ssize_t got = read(fd, chunk, std::min(sizeof chunk, size - result.size()));
    if (got <= 0) {
      break;
    }
    result.append(chunk, static_cast<std::size_t>(got));
  }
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
  const outcome with_args = run(input, {{"-h", "--help", "-", "/no/such/file", "a.src:1:"}});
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
  EXPECT_EXIT_ZERO(wait_for(c.pid));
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
  EXPECT_EXIT_ZERO(wait_for(c.pid));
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
  struct shape {
    std::string head_in, head_out;
  };
  for (const shape& s : {shape{"big.src:1", "big.src:1"}, shape{"big.src:1: ", "big.src(1): "}}) {
    launch_options options;
    options.address_space = rlim_t{256} << 20;
    child c = launch(options);
    ASSERT_GT(c.pid, 0);

    constexpr std::size_t run_size = std::size_t{1} << 30;
    const std::string tail_in = ": y\nnext.src:2: y\n";
    const std::string tail_out = ": y\nnext.src(2): y\n";
    std::thread writer([&] {
      const std::string xs(1 << 20, 'x');
      bool ok = write_all(c.in, s.head_in);
      for (std::size_t done = 0; ok && done < run_size; done += xs.size()) {
        ok = write_all(c.in, xs);
      }
      if (ok) {
        write_all(c.in, tail_in);
      }
      close(c.in);
    });

    // Checked as it streams by: the head, a run of x, the tail.
    const std::string& head_out = s.head_out;
    const std::size_t total = head_out.size() + run_size + tail_out.size();
    std::size_t at = 0, mismatch = std::string::npos;
    std::vector<char> chunk(1 << 16);
    for (;;) {
      const ssize_t got = read(c.out, chunk.data(), chunk.size());
      if (got <= 0) {
        if (got < 0 && errno == EINTR) {
          continue;
        }
        break;
      }
      for (ssize_t i = 0; i < got && mismatch == std::string::npos; ++i, ++at) {
        const char want = at < head_out.size()              ? head_out[at]
                          : at < head_out.size() + run_size ? 'x'
                          : at < total ? tail_out[at - head_out.size() - run_size]
                                       : '\0';
        if (at >= total || chunk[static_cast<std::size_t>(i)] != want) {
          mismatch = at;
        }
      }
      if (mismatch != std::string::npos) {
        break;
      }
    }
    close(c.out);
    writer.join();
    EXPECT_EQ(mismatch, std::string::npos) << s.head_in << ": output differs at byte " << mismatch;
    EXPECT_EQ(at, total) << s.head_in;
    EXPECT_EQ(read_for(c.err, 1, std::chrono::seconds(5)), "");
    close(c.err);
    EXPECT_EXIT_ZERO(wait_for(c.pid));
  }
}

} // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::signal(SIGPIPE, SIG_IGN);
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == "--text-mode"s) {
      text_mode = true;
    } else {
      command.emplace_back(argv[i]);
    }
  }
  return RUN_ALL_TESTS();
}
