// tamrik.exe on Windows pipes in the modes that a parent can hand it, a
// Windows program of the tests' own, run under Wine:
//
//   pipe_modes_test.exe [gtest flags] TAMRIK_EXE
//
// Each case makes tamrik's standard input and output as its row says (a
// named pipe of messages read in message-read mode, a non-blocking pipe,
// or CreatePipe's ordinary one), writes its input with pauses, and reads what
// comes out (in the row's pace), then checks the output against the rule
// (tests/expected_output.hpp) in the C runtime's text mode, the writer never
// failing, the modes of tamrik's ends as they were handed over, and, where
// the row waits, the CPU that tamrik used while it waited.
#include "../expected_output.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::string tamrik_exe; // its Windows path, from the command line

// What any wait of the test waits at most, for what it needs: a backstop,
// so that a machine full of busy processes fails no test by its own
// slowness, while a program that hangs still fails.
constexpr std::chrono::seconds backstop{120};

// The pipes' buffers: 4 KiB, smaller than any read or write of tamrik's, so
// that a write fills a pipe and a message outgrows a read.
constexpr DWORD pipe_buffer = 4096;

// --- The input ----------------------------------------------------------------

// `size` bytes of a compiler's lines, each numbered, most with a location,
// with CR LF line ends; the last cut where the size ends, to be continued by
// whatever follows.
std::string diagnostics(std::size_t size, int first_line) {
  std::string text;
  for (int line = first_line; text.size() < size; ++line) {
    const std::string number = std::to_string(line);
    text += line % 5 == 0 ? "note: line " + number + " has no location\r\n"
                          : "src/m" + number + ".c:" + number + ": error: line " + number + "\r\n";
  }
  text.resize(size);
  return text;
}

// --- Handles and pipes ------------------------------------------------------

class handle {
public:
  handle() = default;
  explicit handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  handle(handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  handle& operator=(handle&& other) noexcept {
    reset();
    h_ = std::exchange(other.h_, nullptr);
    return *this;
  }
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;
  ~handle() { reset(); }
  HANDLE get() const { return h_; }
  void reset() {
    if (h_ != nullptr) {
      CloseHandle(h_);
      h_ = nullptr;
    }
  }

private:
  HANDLE h_ = nullptr;
};

// How one of tamrik's standard streams is made.
enum class stream_kind {
  ordinary,       // CreatePipe's: bytes, blocking
  message,        // a named pipe of messages, tamrik's end in message-read mode
  nowait,         // a named pipe of bytes, tamrik's end non-blocking
  nowait_message, // messages, tamrik's end non-blocking and in message-read mode
};

const char* name_of(stream_kind kind) {
  switch (kind) {
  case stream_kind::ordinary:
    return "ordinary";
  case stream_kind::message:
    return "message";
  case stream_kind::nowait:
    return "nowait";
  case stream_kind::nowait_message:
    return "nowait_message";
  }
  return "?";
}

// The modes of tamrik's end, as SetNamedPipeHandleState takes them.
DWORD tamrik_end_modes(stream_kind kind) {
  switch (kind) {
  case stream_kind::message:
    return PIPE_READMODE_MESSAGE | PIPE_WAIT;
  case stream_kind::nowait:
    return PIPE_READMODE_BYTE | PIPE_NOWAIT;
  case stream_kind::nowait_message:
    return PIPE_READMODE_MESSAGE | PIPE_NOWAIT;
  case stream_kind::ordinary:
    break;
  }
  return PIPE_READMODE_BYTE | PIPE_WAIT;
}

// A pipe between the test and tamrik: tamrik's end (inheritable) and the
// test's.
struct pipe_ends {
  handle tamrik;
  handle test;
};

SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

pipe_ends make_pipe(stream_kind kind, bool tamrik_reads) {
  pipe_ends ends;
  if (kind == stream_kind::ordinary) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (CreatePipe(&read_end, &write_end, &inheritable, pipe_buffer)) {
      ends.tamrik = handle(tamrik_reads ? read_end : write_end);
      ends.test = handle(tamrik_reads ? write_end : read_end);
      SetHandleInformation(ends.test.get(), HANDLE_FLAG_INHERIT, 0);
    }
    return ends;
  }
  static int made = 0;
  const std::string name = "\\\\.\\pipe\\tamrik-pipe-modes-" +
                           std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
  const bool messages = kind == stream_kind::message || kind == stream_kind::nowait_message;
  // The test's end, the server, blocks, and reads bytes.
  const DWORD server_modes = static_cast<DWORD>(messages ? PIPE_TYPE_MESSAGE : PIPE_TYPE_BYTE) |
                             PIPE_READMODE_BYTE | PIPE_WAIT;
  ends.test = handle(CreateNamedPipeA(name.c_str(),
                                      tamrik_reads ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND,
                                      server_modes, 1, pipe_buffer, pipe_buffer, 0, nullptr));
  // tamrik's end may read its modes and the test may set them.
  const DWORD access =
      tamrik_reads ? GENERIC_READ | FILE_WRITE_ATTRIBUTES : GENERIC_WRITE | FILE_READ_ATTRIBUTES;
  ends.tamrik =
      handle(CreateFileA(name.c_str(), access, 0, &inheritable, OPEN_EXISTING, 0, nullptr));
  DWORD modes = tamrik_end_modes(kind);
  if (ends.tamrik.get() != nullptr &&
      !SetNamedPipeHandleState(ends.tamrik.get(), &modes, nullptr, nullptr)) {
    ends.tamrik.reset();
  }
  return ends;
}

DWORD modes_of(HANDLE pipe) {
  DWORD modes = 0;
  return GetNamedPipeHandleStateA(pipe, &modes, nullptr, nullptr, nullptr, nullptr, 0) ? modes
                                                                                       : ~DWORD{0};
}

// --- tamrik's process --------------------------------------------------------

// A started tamrik.exe: its process, and the word that its command line
// carries (tamrik ignores its arguments) to find it among the host's.
struct started {
  handle process;
  std::string marker;
};

started start_tamrik(HANDLE in, HANDLE out) {
  handle nul(CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                         OPEN_EXISTING, 0, nullptr));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = nul.get();
  static int runs = 0;
  started tamrik;
  tamrik.marker =
      "pipe-modes-run-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs);
  std::string command_line = "\"" + tamrik_exe + "\" " + tamrik.marker;
  PROCESS_INFORMATION process{};
  if (CreateProcessA(tamrik_exe.c_str(), &command_line[0], nullptr, nullptr, TRUE, 0, nullptr,
                     nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    tamrik.process = handle(process.hProcess);
  }
  return tamrik;
}

std::string read_whole(const std::string& path) {
  const handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (file.get() != nullptr && ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) &&
         got > 0) {
    text.append(buffer, got);
  }
  return text;
}

// Under Wine, the CPU that the host counts for the process whose command
// line holds `marker`, from its /proc/PID/stat on Wine's drive Z: (user and
// system time, in the host's ticks of 10 ms); -1 where there is no such
// process or no /proc. Wine's GetProcessTimes counts no CPU of another
// process: it gave 0 for a tamrik.exe that the host saw spin at a third of
// a core.
double host_cpu_seconds(const std::string& marker) {
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
  if (search == INVALID_HANDLE_VALUE) {
    return -1;
  }
  double seconds = -1;
  do {
    const std::string pid = found.cFileName;
    if (pid.find_first_not_of("0123456789") != std::string::npos ||
        read_whole("Z:\\proc\\" + pid + "\\cmdline").find(marker) == std::string::npos) {
      continue;
    }
    // The fields behind the name in parentheses, from the third (the state)
    // on: utime and stime are the 14th and 15th.
    const std::string stat = read_whole("Z:\\proc\\" + pid + "\\stat");
    std::istringstream fields(stat.substr(std::min(stat.rfind(')') + 1, stat.size())));
    std::string field;
    for (int at = 3; at < 14 && fields >> field; ++at) {
    }
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (fields >> user >> system) {
      seconds = static_cast<double>(user + system) / 100;
    }
  } while (seconds < 0 && FindNextFileA(search, &found));
  FindClose(search);
  return seconds;
}

// The CPU that tamrik has used so far, user and kernel: the host's count
// under Wine, else Windows' own.
std::chrono::duration<double> cpu_of(const started& tamrik) {
  const double host = host_cpu_seconds(tamrik.marker);
  if (host >= 0) {
    return std::chrono::duration<double>(host);
  }
  FILETIME created{};
  FILETIME ended{};
  FILETIME kernel{};
  FILETIME user{};
  if (!GetProcessTimes(tamrik.process.get(), &created, &ended, &kernel, &user)) {
    return std::chrono::duration<double>(0);
  }
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return std::chrono::duration<double>(static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7);
}

// --- The test's reader of tamrik's output ---------------------------------------

// A moment of tamrik's run: the time, and the CPU it had used by then.
struct moment {
  std::chrono::steady_clock::time_point at;
  std::chrono::duration<double> cpu;
};

moment moment_of(const started& tamrik) {
  return {std::chrono::steady_clock::now(), cpu_of(tamrik)};
}

// Reads a pipe to its end on a thread of its own, `piece` bytes at a time
// with a pause between reads (and, with no piece given, only what a peek
// finds in the pipe, so that no read waits in it), and keeps what it read,
// and the moment when the first bytes came (tamrik's start behind it).
class output_reader {
public:
  output_reader(HANDLE pipe, DWORD piece, DWORD pause_ms, const started& tamrik)
      : thread_(
            [this, pipe, piece, pause_ms, &tamrik] { read_all(pipe, piece, pause_ms, tamrik); }) {}
  output_reader(const output_reader&) = delete;
  output_reader& operator=(const output_reader&) = delete;
  ~output_reader() {
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  // Waits until `wanted` has come out whole, or what has come out differs
  // from it; true when it came.
  bool wait_for(const std::string& wanted) {
    std::unique_lock<std::mutex> lock(mutex_);
    return came_.wait_for(lock, backstop, [&] {
      return ended_ || read_.size() >= wanted.size() || wanted.compare(0, read_.size(), read_) != 0;
    }) && read_.compare(0, wanted.size(), wanted) == 0;
  }

  // Everything, once the pipe has ended.
  std::string all() {
    thread_.join();
    return read_;
  }

  // When the first bytes came; the start of the run where none came.
  moment first() {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_;
  }

private:
  void read_all(HANDLE pipe, DWORD piece, DWORD pause_ms, const started& tamrik) {
    {
      const moment start = moment_of(tamrik);
      std::lock_guard<std::mutex> lock(mutex_);
      first_ = start;
    }
    std::vector<char> buffer(piece > 0 ? piece : pipe_buffer);
    for (;;) {
      DWORD asked = piece;
      if (piece == 0 && !PeekNamedPipe(pipe, nullptr, 0, nullptr, &asked, nullptr)) {
        break;
      }
      asked = std::min(asked, static_cast<DWORD>(buffer.size()));
      DWORD got = 0;
      if (asked > 0 && !ReadFile(pipe, buffer.data(), asked, &got, nullptr) &&
          GetLastError() != ERROR_MORE_DATA) {
        break;
      }
      const moment now = got > 0 && read_.empty() ? moment_of(tamrik) : moment{};
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (read_.empty() && got > 0) {
          first_ = now;
        }
        read_.append(buffer.data(), got);
      }
      came_.notify_all();
      Sleep(pause_ms);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    came_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable came_;
  std::string read_;
  moment first_{};
  bool ended_ = false;
  std::thread thread_;
};

// Waits on a thread of its own for tamrik's end (ending it past the
// backstop), then reads the modes of its pipe ends from the test's copies of
// them and closes those: so that a write into a pipe that tamrik no longer
// reads, and the read of its output, end too.
class end_watch {
public:
  end_watch(HANDLE process, handle& in, handle& out)
      : thread_([this, process, &in, &out] { watch(process, in, out); }) {}
  end_watch(const end_watch&) = delete;
  end_watch& operator=(const end_watch&) = delete;
  ~end_watch() {
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  struct seen {
    bool ended = false; // by itself, within the backstop
    DWORD in_modes = 0;
    DWORD out_modes = 0;
  };

  seen wait() {
    thread_.join();
    return seen_;
  }

private:
  void watch(HANDLE process, handle& in, handle& out) {
    seen_.ended =
        WaitForSingleObject(process, static_cast<DWORD>(backstop.count() * 1000)) == WAIT_OBJECT_0;
    if (!seen_.ended) {
      TerminateProcess(process, 1);
      WaitForSingleObject(process, INFINITE);
    }
    seen_.in_modes = modes_of(in.get());
    seen_.out_modes = modes_of(out.get());
    in.reset();
    out.reset();
  }

  seen seen_;
  std::thread thread_;
};

// --- The cases -----------------------------------------------------------------

struct pipe_case {
  const char* name;
  stream_kind in;                  // tamrik's standard input
  stream_kind out;                 // its standard output
  std::vector<std::string> writes; // each one write, a message where the pipe takes messages
  DWORD pause_ms = 0;              // between two writes
  bool each_out_first = false;     // each write's complete lines out before the next
  DWORD reader_piece =
      65536; // the test reads tamrik's output so much at a time (0: what a peek finds),
  DWORD reader_pause_ms = 0; // with this pause between reads
  bool cpu_checked = false;  // tamrik's CPU while it waits
};

void PrintTo(const pipe_case& c, std::ostream* os) {
  *os << c.name << " (" << name_of(c.in) << " in, " << name_of(c.out) << " out)";
}

// A location held open over most of the input buffer (60 KiB), so that the
// read behind it has little room: the message behind it is larger.
const std::string held_open = "open.src:1" + std::string(60000, '7');

// A location open from its colon up to one byte short of the input buffer.
const std::string one_byte_of_room = ":" + std::string((std::size_t{60} << 10) - 2, '7');

std::vector<std::string> with_short_messages(std::string large) {
  return {"a.c:1: before\r\n", std::move(large), "\r\nb.c:2: after\r\n", "c.c:3: last\r\n"};
}

// Five lines, each a write of its own.
const std::vector<std::string> five_lines = {"a.c:1: one\r\n", "b.c:2: two\r\n", "c.c:3: three\r\n",
                                             "d.c:4: four\r\n", "e.c:5: five\r\n"};

const pipe_case pipe_cases[] = {
    // Messages longer than the read's room (60 KiB) and shorter.
    {"message_50010", stream_kind::message, stream_kind::ordinary,
     with_short_messages(diagnostics(50010, 1))},
    {"message_61404", stream_kind::message, stream_kind::ordinary,
     with_short_messages(diagnostics(61404, 1))},
    {"message_61512", stream_kind::message, stream_kind::ordinary,
     with_short_messages(diagnostics(61512, 1))},
    {"message_99006", stream_kind::message, stream_kind::ordinary,
     with_short_messages(diagnostics(99006, 1))},
    {"message_2015_behind_a_held_location",
     stream_kind::message,
     stream_kind::ordinary,
     {held_open, ": closed\r\n" + diagnostics(2005, 1), "z.c:9: after\r\n"}},
    // Text mode across messages: CR LF split between two, a CR before a
    // longer message, CRs alone, and empty messages, which are not the end.
    {"message_cr_lf_across_messages",
     stream_kind::message,
     stream_kind::ordinary,
     {"a.c:1: x\r", "\nb.c:2: y\r", "\n"}},
    {"message_cr_before_a_longer_message",
     stream_kind::message,
     stream_kind::ordinary,
     {"a.c:1: x\r", "yz.c:3: w\r\n", "\r", "\r", "\n", "\r", "q\r\n"}},
    // A CR met with one byte of room: a location held open from its colon
    // up to one byte short of the input buffer, then a CR alone, and behind
    // it an LF, then another byte.
    {"message_cr_with_one_byte_of_room",
     stream_kind::message,
     stream_kind::ordinary,
     {one_byte_of_room, "\r", "\nz.c:1: a\r\n", one_byte_of_room, "\r", "x: closed\r\n"}},
    {"message_empty_messages",
     stream_kind::message,
     stream_kind::ordinary,
     {"a.c:1: x\r\n", "", "", "b.c:2: y\r\n"}},
    // A CTRL+Z, and more than the drain's block behind it in messages.
    {"message_ctrl_z_then_large_messages",
     stream_kind::message,
     stream_kind::ordinary,
     {"a.c:1: x\r\n\x1a", diagnostics(100000, 1), diagnostics(70000, 2), "b.c:2: y\r\n"}},
    // A non-blocking input written line by line with pauses.
    {"nowait_lines_with_pauses", stream_kind::nowait, stream_kind::ordinary, five_lines, 300, true,
     65536, 0, true},
    {"nowait_cr_lf_split_by_a_pause",
     stream_kind::nowait,
     stream_kind::ordinary,
     {"a.c:1: x\r", "\nb.c:2: y\r", "q\r\n"},
     300,
     true},
    {"nowait_large_writes",
     stream_kind::nowait,
     stream_kind::ordinary,
     {diagnostics(300000, 1), diagnostics(200000, 2)},
     100},
    {"nowait_ctrl_z_then_more_after_a_pause",
     stream_kind::nowait,
     stream_kind::ordinary,
     {"a.c:1: x\r\n\x1a", diagnostics(200000, 1)},
     300,
     true},
    {"nowait_message_lines_with_pauses",
     stream_kind::nowait_message,
     stream_kind::ordinary,
     {"a.c:1: x\r", "\n", diagnostics(99006, 1), "\r\nb.c:2: y\r\n"},
     300,
     true},
    // A non-blocking output, read slowly: 4 KiB every 2 ms.
    {"nowait_output_read_slowly",
     stream_kind::ordinary,
     stream_kind::nowait,
     {diagnostics(2200000, 1)},
     0,
     false,
     4096,
     2,
     true},
    {"nowait_output_of_short_lines",
     stream_kind::ordinary,
     stream_kind::nowait,
     {std::string(300000, '\n') + diagnostics(300000, 1)},
     0,
     false,
     4096,
     2},
    // Read by a reader that peeks first, so that no read of its waits in
    // the pipe for tamrik's writes.
    {"nowait_output_peeked",
     stream_kind::ordinary,
     stream_kind::nowait,
     {diagnostics(300000, 1)},
     0,
     false,
     0,
     2},
    {"nowait_message_output_peeked",
     stream_kind::ordinary,
     stream_kind::nowait_message,
     {diagnostics(300000, 1)},
     0,
     false,
     0,
     2},
    {"nowait_message_output_read_slowly",
     stream_kind::ordinary,
     stream_kind::nowait_message,
     {diagnostics(500000, 1)},
     0,
     false,
     4096,
     2},
};

class pipe_modes : public testing::TestWithParam<pipe_case> {};

TEST_P(pipe_modes, every_byte_comes_out_as_text_mode_makes_it) {
  const pipe_case& c = GetParam();
  pipe_ends in = make_pipe(c.in, true);
  pipe_ends out = make_pipe(c.out, false);
  ASSERT_NE(in.tamrik.get(), nullptr) << "no input pipe: " << GetLastError();
  ASSERT_NE(out.tamrik.get(), nullptr) << "no output pipe: " << GetLastError();
  const started tamrik = start_tamrik(in.tamrik.get(), out.tamrik.get());
  const HANDLE process = tamrik.process.get();
  ASSERT_NE(process, nullptr) << "tamrik.exe did not start: " << GetLastError();
  output_reader reader(out.test.get(), c.reader_piece, c.reader_pause_ms, tamrik);
  end_watch watch(process, in.tamrik, out.tamrik);

  std::string input;
  DWORD writer_failed = 0;
  for (std::size_t i = 0; i < c.writes.size() && writer_failed == 0; ++i) {
    const std::string& write = c.writes[i];
    DWORD written = 0;
    if (!WriteFile(in.test.get(), write.data(), static_cast<DWORD>(write.size()), &written,
                   nullptr) ||
        written != write.size()) {
      writer_failed = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
    }
    input += write;
    if (c.each_out_first) {
      EXPECT_TRUE(reader.wait_for(expected_text_output(input, true)))
          << "the complete lines of write " << i << " did not come out before the next";
    }
    if (i + 1 < c.writes.size()) {
      Sleep(c.pause_ms);
    }
  }
  if (c.cpu_checked) {
    // From tamrik's first output until its output has caught up with the
    // input, most of it waiting for the input or for the reader. A wait that
    // spins takes about all the time it waits; one that sleeps, next to
    // nothing. A quarter lies far from both.
    EXPECT_TRUE(reader.wait_for(expected_text_output(input, true)));
    const moment first = reader.first();
    const moment last = moment_of(tamrik);
    const std::chrono::duration<double> waited = last.at - first.at;
    const std::chrono::duration<double> cpu = last.cpu - first.cpu;
    EXPECT_LT(cpu.count(), waited.count() / 4)
        << "tamrik.exe took " << cpu.count() << " s of CPU in " << waited.count() << " s";
  }
  in.test.reset();
  EXPECT_EQ(writer_failed, DWORD{0}) << "the writer in front failed";

  const end_watch::seen seen = watch.wait();
  EXPECT_TRUE(seen.ended) << "tamrik.exe did not end when its input was closed";
  DWORD code = 1;
  GetExitCodeProcess(process, &code);
  EXPECT_EQ(code, DWORD{0});
  // The modes of tamrik's ends, which the test shares, as they were handed over.
  const std::pair<stream_kind, DWORD> ends[] = {{c.in, seen.in_modes}, {c.out, seen.out_modes}};
  for (const auto& [kind, modes] : ends) {
    if (kind != stream_kind::ordinary) {
      EXPECT_EQ(modes & (PIPE_NOWAIT | PIPE_READMODE_MESSAGE), tamrik_end_modes(kind))
          << "the modes of tamrik's " << name_of(kind) << " end changed";
    }
  }
  const std::string output = reader.all();
  const std::string expected = expected_text_output(input);
  EXPECT_EQ(output.size(), expected.size());
  EXPECT_TRUE(output == expected)
      << "the output differs from byte "
      << std::mismatch(output.begin(), output.end(), expected.begin(), expected.end()).first -
             output.begin();
}

INSTANTIATE_TEST_SUITE_P(rows, pipe_modes, testing::ValuesIn(pipe_cases),
                         [](const testing::TestParamInfo<pipe_case>& param_info) {
                           return std::string(param_info.param.name);
                         });

} // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fputs("usage: pipe_modes_test.exe [gtest flags] TAMRIK_EXE\n", stderr);
    return 2;
  }
  tamrik_exe = argv[1];
  return RUN_ALL_TESTS();
}
