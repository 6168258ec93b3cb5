// End-to-end: memory, what is held and no more.
//
// Inputs of hundreds of MiB, written and checked as they stream by. The
// program's peak is its own, as the peak helper (peak_rss.cpp) sees it from
// wait4; what it holds while it runs is read from /proc/PID/status.
#include "diagnostics_log.hpp"
#include "expected_output.hpp"
#include "harness.hpp"
#include "std_streams_posix.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace e2e;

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
  streamed_options options;
  options.limits.address_space = rlim_t{256} << 20;
  for (const shape& s : {shape{"big.src:1", "big.src:1"}, shape{"big.src:1: ", "big.src(1): "}}) {
    const byte_stream input = {{s.head_in}, {xs, run_size / xs.size()}, {": y\nnext.src:2: y\n"}};
    const byte_stream expected = {
        {s.head_out}, {xs, run_size / xs.size()}, {": y\nnext.src(2): y\n"}};
    const streamed_outcome result =
        run_streamed(input_kind::pipe, {{input, expected}}, options, scratch);
    EXPECT_EQ(result.out.mismatch, std::string::npos)
        << s.head_in << ": output differs at byte " << result.out.mismatch;
    EXPECT_EQ(result.out.size, size_of(expected)) << s.head_in;
    EXPECT_EQ(result.err, "");
    EXPECT_EXIT_ZERO(result.ended.status);
  }
}

// The most the program holds of one open location (its promise): a location
// whose closing colon lies that far or further behind its opening colon
// passes through unchanged, as one too long for memory does
// (default_most_held in src/filter.hpp).
constexpr std::size_t held_bound = std::size_t{256} << 20;
// Room for the normal buffers and the program itself above what it holds.
constexpr std::size_t buffers_and_program = std::size_t{8} << 20;

// A figure of the program's /proc/PID/status, in bytes at most, read once
// the location has passed (its output and that of a line behind it have
// come) while the program still runs.
struct running_bound {
  const char* field = nullptr; // VmRSS, VmPeak; null: none
  std::size_t most = 0;
};

// An open location held for so many bytes, then the rest of its line and
// lines of compiler output, from a file or a pipe, under limits or none.
struct memory_case {
  const char* name;
  input_kind in; // a file, a pipe or a sequenced-packet socket
  // How far the byte that ends the location lies behind its opening colon:
  // the bytes held while it is open (0: no location).
  std::size_t held;
  // What comes there: a closing colon and the rest of its line, or an LF
  // that ends the line first; and the lines behind it.
  const char* behind;
  std::size_t lines_mib;  // the lines of compiler output behind that
  bool converted;         // whether the location comes out converted
  resource_limits limits; // none, or a limit the program must live within
  std::size_t peak;       // its peak resident memory at most (0: not checked)
  running_bound running;  // a figure of it while it runs, at most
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

resource_limits stack_limit(std::size_t bytes) {
  resource_limits limits;
  limits.stack = bytes;
  return limits;
}

// The static executable needs about 200 KB of data to start at all: under
// 250 KB its heap has no room for buffers of the loop's size, and the loop
// needs none, its buffers on the stack, which the data limit does not count.
constexpr std::size_t data_limit_without_buffers = 250000;

// The location closed, the rest of its line, and a location line behind it.
const char* const closed_then_a_line = ": m\nnext.src:2: y\n";
// The line ended where the location would close, and a location line
// behind it, which must be converted as usual.
const char* const lf_then_a_line = "\nnext.src:2: y\n";

const memory_case memory_cases[] = {
    // What is read beyond what is held is no more than a normal read, from a
    // file as from a pipe.
    {"open_64_MiB_then_200_MiB_of_lines_from_a_file",
     input_kind::file,
     64 * mib,
     ": m\n",
     200,
     true,
     {},
     64 * mib + buffers_and_program,
     {}},
    {"open_64_MiB_then_200_MiB_of_lines_through_a_pipe",
     input_kind::pipe,
     64 * mib,
     ": m\n",
     200,
     true,
     {},
     64 * mib + buffers_and_program,
     {}},
    // Past the bound, with no limit set: what is held goes out unchanged.
    {"open_300_MiB_past_the_bound_passes_unchanged",
     input_kind::pipe,
     300 * mib,
     ": m\n",
     8,
     false,
     {},
     held_bound + buffers_and_program,
     {}},
    // On a sequenced-packet socket, in datagrams far larger than a read:
    // what of each lands beyond the read is stashed while it is handed out,
    // and the stash is kept at the largest datagram (stash_least at least),
    // one datagram more than what is held.
    {"open_300_MiB_in_4_MiB_datagrams_past_the_bound_passes_unchanged",
     input_kind::seqpacket_socket,
     300 * mib,
     ": m\n",
     8,
     false,
     {},
     held_bound + std::max(tamrik::posix::stash_least, streamed_datagram_most) +
         buffers_and_program,
     {}},
    // The bound itself: a closing colon one byte short of it is converted,
    // one at it is not.
    {"closing_colon_one_byte_short_of_the_bound_is_converted",
     input_kind::pipe,
     held_bound - 1,
     closed_then_a_line,
     1,
     true,
     {},
     held_bound + buffers_and_program,
     {}},
    {"closing_colon_at_the_bound_passes_unchanged",
     input_kind::pipe,
     held_bound,
     closed_then_a_line,
     1,
     false,
     {},
     held_bound + buffers_and_program,
     {}},
    // A location that fills the bound exactly, its LF the next byte: the
    // search goes on at that LF, and the line behind it is converted.
    {"open_to_the_bound_then_its_lf_then_a_location_line",
     input_kind::pipe,
     held_bound,
     lf_then_a_line,
     1,
     false,
     {},
     held_bound + buffers_and_program,
     {}},
    // Within the bound and within the limit, though not after a doubling
    // of the buffer (240 MiB to 480).
    {"open_250_MiB_under_a_400_MiB_address_space_limit",
     input_kind::pipe,
     250 * mib,
     ": m\n",
     8,
     true,
     address_space_limit(400 * mib),
     0,
     {}},
    // No heap for buffers: still converting, the input read to its end.
    {"a_start_under_a_data_limit_too_small_for_the_normal_buffers",
     input_kind::pipe,
     0,
     "",
     4,
     true,
     data_limit(data_limit_without_buffers),
     0,
     {}},
    // The loop's buffers on the stack, 164 KiB (src/filter.cpp), and the
    // program's own frames, within a stack of 256 KiB.
    {"a_stack_of_256_KiB_holds_the_buffers",
     input_kind::pipe,
     0,
     "",
     4,
     true,
     stack_limit(256 << 10),
     0,
     {}},
    // Once a long location has passed, the memory that held it is given
    // back: the program is near its normal size again while it runs on.
    {"memory_given_back_after_an_open_64_MiB",
     input_kind::pipe,
     64 * mib,
     closed_then_a_line,
     8,
     true,
     {},
     0,
     {"VmRSS", 16 * mib}},
    // A location a little longer than the buffer grows it by a doubling,
    // not to the bound: its address space stays far below that.
    {"address_space_after_an_open_100_KiB_far_below_the_bound",
     input_kind::pipe,
     100 << 10,
     closed_then_a_line,
     1,
     true,
     {},
     0,
     {"VmPeak", 32 * mib}},
};

// What the program writes for the bytes behind a held location: the rest of
// its line, with the closing colon converted when the location is, and the
// lines after it. The location line is converted here and in memory_steps
// rather than by the oracle, since its hundreds of MiB are streamed, never
// held as one string.
std::string behind_output(const std::string& behind, bool converted) {
  const std::size_t line_end = behind.find('\n') + 1;
  const std::string line = behind.substr(0, line_end);
  return (converted ? "):" + line.substr(1) : line) + expected_output(behind.substr(line_end));
}

// A line whose output shows that the program has read again after the
// location: the reads that held it are done with.
const std::string probe_line = "probe.src:1: p\n";

// The input of a case and the output it must give: one step, or with a
// figure to read while it runs, the location and the rest of its line, then
// the probe line, and then the lines behind them (the figure is read before
// those).
std::vector<exchange> memory_steps(const memory_case& c) {
  static const std::string digits(mib, '7');
  static const std::string lines_in = diagnostics_log(mib);
  static const std::string lines_out = expected_output(lines_in);
  exchange location;
  if (c.held > 0) {
    // The opening colon and its digits, `held` bytes.
    const std::size_t count = c.held - 1;
    location.input = {{"big.src:"}, {digits, count / mib}, {digits.substr(0, count % mib)}};
    location.expected = location.input;
    if (c.converted) {
      location.expected[0] = {"big.src("};
    }
    location.input.push_back({c.behind});
    location.expected.push_back({behind_output(c.behind, c.converted)});
  }
  const exchange lines = {{{lines_in, c.lines_mib}}, {{lines_out, c.lines_mib}}};
  if (c.running.field == nullptr) {
    exchange all = location;
    all.input.insert(all.input.end(), lines.input.begin(), lines.input.end());
    all.expected.insert(all.expected.end(), lines.expected.begin(), lines.expected.end());
    return {all};
  }
  return {location, {{{probe_line}}, {{expected_output(probe_line)}}}, lines};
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
  if (address_sanitized &&
      (c.limits.address_space != 0 || c.limits.data != 0 || c.limits.stack != 0)) {
    GTEST_SKIP() << "AddressSanitizer's own memory counts against the limit";
  }
  scratch_dir scratch;
  ASSERT_FALSE(scratch.path().empty()) << std::strerror(errno);
  const std::vector<exchange> steps = memory_steps(c);
  // AddressSanitizer's shadow and quarantine are not the program's.
  streamed_options options;
  options.limits = c.limits;
  options.peak = c.peak != 0 && !address_sanitized;
  if (!address_sanitized) {
    options.look = {c.running.field, 2};
  }
  const streamed_outcome result = run_streamed(c.in, steps, options, scratch);

  EXPECT_EXIT_ZERO(result.ended.status);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.input_written) << "the writer in front was cut off: " << std::strerror(EPIPE);
  EXPECT_EQ(result.out.mismatch, std::string::npos)
      << "output differs at byte " << result.out.mismatch;
  std::size_t size = 0;
  for (const exchange& step : steps) {
    size += size_of(step.expected);
  }
  EXPECT_EQ(result.out.size, size);
  if (options.peak) {
    ASSERT_TRUE(result.peak_kib.has_value());
    EXPECT_LE(*result.peak_kib * 1024, c.peak) << "bytes at the peak, in KiB: " << *result.peak_kib;
  }
  if (options.look.field != nullptr) {
    ASSERT_TRUE(result.looked_kib.has_value());
    EXPECT_LE(*result.looked_kib * 1024, c.running.most)
        << options.look.field << " once the location has passed, in KiB: " << *result.looked_kib;
  }
}

// Under Wine, on a heap that copies a block to grow it, as Windows' may: a
// long location costs its own bytes, and no block is ever copied into a
// larger one beside it. The peak is that of the Wine process that runs the
// program, Wine's own memory (some 10 to 20 MiB) with it.
TEST(e2e_memory_windows, a_location_held_across_64_mib_takes_its_bytes_and_no_more) {
  if (!text_mode) {
    GTEST_SKIP() << "measured natively by the table above";
  }
  constexpr std::size_t held = 64 * mib;
  constexpr std::size_t wine_and_buffers = 32 * mib;
  scratch_dir scratch;
  ASSERT_FALSE(scratch.path().empty()) << std::strerror(errno);
  const std::string digits(mib, '7');
  const exchange location = {{{"big.src:1"}, {digits, held / mib}, {": m\nnext.src:2: y\n"}},
                             {{"big.src(1"}, {digits, held / mib}, {"): m\r\nnext.src(2): y\r\n"}}};
  streamed_options options;
  options.peak = true;
  const streamed_outcome result = run_streamed(input_kind::file, {location}, options, scratch);
  EXPECT_EXIT_ZERO(result.ended.status);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.mismatch, std::string::npos)
      << "output differs at byte " << result.out.mismatch;
  EXPECT_EQ(result.out.size, size_of(location.expected));
  ASSERT_TRUE(result.peak_kib.has_value());
  EXPECT_LE(*result.peak_kib * 1024, held + wine_and_buffers)
      << "bytes at the peak, in KiB: " << *result.peak_kib;
}

INSTANTIATE_TEST_SUITE_P(cases, e2e_memory, testing::ValuesIn(memory_cases),
                         [](const testing::TestParamInfo<memory_case>& param_info) {
                           return param_info.param.name;
                         });

} // namespace
