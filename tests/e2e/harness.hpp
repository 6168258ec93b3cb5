// The end-to-end harness: the built executable started on whatever
// descriptors a test hands it, fed and read through real pipes, sockets and
// files. The suites by area (tests/e2e/*_test.cpp) and this harness link into
// one program:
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
#ifndef TAMRIK_TESTS_E2E_HARNESS_HPP
#define TAMRIK_TESTS_E2E_HARNESS_HPP

#include "posix_process.hpp"
#include "sanitized.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/types.h>
#else
#error "the end-to-end tests drive the program through POSIX pipes and processes"
#endif

#include <cstddef>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace e2e {

// --- The program under test, as the command line gives it (main) -----------

inline std::vector<std::string> command; // the words that run it
inline bool text_mode = false;           // --text-mode
inline bool emulated = false;            // --emulated

constexpr std::size_t mib = std::size_t{1} << 20;

// --- What the program must write -------------------------------------------

// The output for `input`, as the platform's streams carry it: in text mode
// the input ends at a CTRL+Z byte (0x1A), and line ends are translated both
// ways.
std::string platform_output(const std::string& input);

// --- Starting it -------------------------------------------------------------
//
// One way to start it, `spawn`: with the descriptors it is handed and the
// limits it runs under. `launch` hands it three fresh pipes; `run` feeds
// them one input and collects what comes out.

// Resource limits for the program's process; 0: none.
struct resource_limits {
  rlim_t address_space = 0; // RLIMIT_AS
  rlim_t data = 0;          // RLIMIT_DATA
  rlim_t file_size = 0;     // RLIMIT_FSIZE
  rlim_t stack = 0;         // RLIMIT_STACK
};

struct spawn_options {
  std::vector<std::string> args;
  int in = -1;  // its standard input, -1: closed
  int out = -1; // its standard output, -1: closed
  resource_limits limits;
  bool to_nul = false; // run through cmd with its output redirected to NUL
  // Not empty: the program runs under the peak helper (peak_rss.cpp), which
  // writes the program's own peak resident set, in KiB, to this file.
  std::string peak_report;
};

// A started program: its process and its standard error.
struct spawned {
  pid_t pid = -1; // -1: it could not be started (the test has failed)
  int err = -1;   // its standard error, a pipe, ours to read
};

// Starts the program on the descriptors in `options`, with a fresh pipe for
// its standard error. The descriptors handed down are closed here once the
// child has its copies (one descriptor may be both streams): a test that
// still needs one keeps a copy of its own. A command that cannot be run
// fails the test.
spawned spawn(const spawn_options& options);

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

child launch(const launch_options& options);

struct outcome {
  std::string out;
  std::string err;
  int status = 0;
};

// Runs the program on `input` through pipes, written whole, or in random
// pieces with short pauses between some of them, so that the program's reads
// end at arbitrary places; and collects its standard output and error to
// their ends.
outcome run(const std::string& input, const launch_options& options = {},
            std::mt19937* pieces = nullptr);

// --- Files -------------------------------------------------------------------

// A scratch directory for the files of the cases, removed at the end.
class scratch_dir {
public:
  scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  ~scratch_dir();
  const std::string& path() const { return path_; }
  // A file of the directory, removed with it.
  std::string file(const std::string& name);

private:
  std::string path_;
  std::vector<std::string> files_;
};

std::string read_file(const std::string& path);

// --- Whatever descriptors the program is handed ------------------------------
//
// A parent hands down what it has: pipes and sockets, blocking or not (the
// flag belongs to the open file, so a parent on an event loop hands down its
// own non-blocking setting), datagram sockets, files, devices, nothing at
// all.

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
  named_fifo,       // a FIFO in the file system, opened by its name
  terminal,         // a raw terminal, written through its master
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
  file_size_limit,  // a file under RLIMIT_FSIZE, far below the output's size
  datagram_socket,  // unix, SOCK_DGRAM, its send buffer as the system sets it
  seqpacket_socket, // unix, SOCK_SEQPACKET, the same
};

// Where a case exists: on POSIX only, on Windows only (run under Wine), or on
// both.
enum class where { posix, windows, both };

// Whether a case of `runs` is left out on this platform.
bool left_out_here(where runs);

const char* name_of(input_kind kind);
const char* name_of(output_kind kind);
void PrintTo(input_kind kind, std::ostream* os);

bool is_datagram(input_kind kind);

// A stream between the test and the program: the program's end, handed
// down (-1: closed), and ours (-1: none, the stream is a file or a device).
struct stream_ends {
  int child = -1;
  int ours = -1;
};

// Standard input of the kind given, for the program and for the test to
// write; a file already holds `input`.
stream_ends open_input(input_kind kind, const std::string& input, scratch_dir& scratch);

// The file-size limit: not a multiple of any write, so that the write that
// reaches it is cut short there.
constexpr rlim_t file_size_limit = 1000003;

// A location held open across the first two datagrams of the datagram kinds
// (see datagram_sizes in harness.cpp): its file name, and the bytes from its
// opening colon on that the first datagram holds.
inline const std::string held_location_head = "open.src";
constexpr std::size_t held_location_open = 61000;

// Writes all of `input` to the blocking `fd`, slowly (a piece at a time,
// with a pause behind each, far slower than the program moves bytes) or at
// once; false when the write failed (a broken pipe: the program stopped
// reading).
bool write_input(int fd, const std::string& input, bool slowly);

// Reads `fd` to its end, slowly or at once.
std::string read_output(int fd, bool slowly);

struct streams_outcome {
  bool input_written = true; // the writer in front finished without a broken pipe
  std::string out;           // what arrived where the output goes
  std::string err;
  int status = 0;
  rusage usage{};
};

// Runs the program on `input` with the kinds of standard input and output
// given; `scratch` holds the files. Each side is driven as its kind asks
// (a non-blocking stream by a side slower than the program, a datagram
// socket in datagrams of every size). Into a stream, the input from
// `trickled_from` on is written a byte at a time with a pause behind each,
// once the program's output has begun: the writer in front is still writing
// long after the program has read the bytes before it.
streams_outcome run_streams(input_kind in, output_kind out, const std::string& input,
                            scratch_dir& scratch, std::size_t trickled_from = std::string::npos);

// --- Streams of hundreds of MiB, compared as they come -----------------------
//
// Each stream is a few pieces repeated, so that the test holds one copy of
// each piece.

// `bytes`, `times` over.
struct repeated {
  std::string bytes;
  std::size_t times = 1;
};
using byte_stream = std::vector<repeated>;

std::size_t size_of(const byte_stream& stream);

struct stream_comparison {
  std::size_t size = 0;                     // the bytes read up to a difference, or all of them
  std::size_t mismatch = std::string::npos; // the offset of the first byte that differs
};

// One step of a run: input written, and the output that it must give.
struct exchange {
  byte_stream input;
  byte_stream expected;
};

// A figure of the program's own, read from /proc/PID/status while it runs,
// in KiB (VmRSS, VmPeak): before the input of step `before_step` is written,
// once all the output of the steps before it has come.
struct running_look {
  const char* field = nullptr; // null: no look
  std::size_t before_step = 0;
};

struct streamed_options {
  resource_limits limits;
  bool peak = false; // the program's own peak resident set, through the peak helper
  running_look look;
};

struct streamed_outcome {
  bool input_written = true; // the writer in front finished without a broken pipe
  stream_comparison out;
  std::string err;
  ended_child ended;
  std::optional<std::size_t> peak_kib;   // with options.peak
  std::optional<std::size_t> looked_kib; // with options.look
};

// The largest datagrams that carry a streamed input on a sequenced-packet
// socket: 4 MiB, or less where the system's send buffer takes less.
constexpr std::size_t streamed_datagram_most = 4 * mib;

// Runs the program on the steps' input, from a file, through a pipe or on a
// sequenced-packet socket, and compares its output with what they expect as
// it comes. Through a pipe or a socket, each step's input is written once
// all the output of the steps before it has come, so that no read of the
// program takes bytes of two steps.
streamed_outcome run_streamed(input_kind in, const std::vector<exchange>& steps,
                              const streamed_options& options, scratch_dir& scratch);

} // namespace e2e

#endif
