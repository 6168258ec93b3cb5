// Unit tests of the filter loop, driven from memory: input handed over in
// pieces of chosen sizes into buffers of chosen sizes, searched each way the
// scanner has, output collected, and at every read a check of what has been
// written so far.
#include "checked_filter.hpp"
#include "diagnostics_log.hpp"
#include "expected_output.hpp"
#include "filter.hpp"
#include "oracle.hpp"
#include "output_batch.hpp"
#include "scan.hpp"
#include "scan_paths.hpp"
#include "test_names.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace std::string_literals;
using tamrik::scan_path;

// Runs the loop on `input`, handed over in pieces of `piece_size` (0: all at
// once), with its reads checked.
checked_run run_filter(const std::string& input, std::size_t piece_size, const run_setup& setup) {
  std::vector<std::size_t> pieces;
  if (piece_size == 0) {
    pieces.push_back(input.size());
  } else {
    pieces.assign(input.size() / piece_size + 1, piece_size);
  }
  return run_checked(input, pieces, setup);
}

checked_run run_filter(const std::string& input, std::size_t piece_size, std::size_t read_size,
                       scan_path path) {
  return run_filter(input, piece_size, run_setup{read_size, path});
}

// --- The output, whatever the reads and the buffer ------------------------

struct input_case {
  const char* name;
  std::string input;
};

// Lines without a location, then one with a location: `count` of them.
std::string colon_free_lines_before_a_location(std::size_t count) {
  std::string result;
  for (std::size_t i = 0; i < count; ++i) {
    result += std::string(i % 7, 'c') + (i % 3 == 0 ? " a: b\n" : "\n");
  }
  return result + "loc.src:12: after them\nnext.src:3: x\n";
}

// Stretches without a colon of every length around two chunks of the
// scanner, each before a location line: a stretch passed over at full speed
// ends in every place.
std::string colon_free_stretches_before_locations() {
  std::string result;
  for (std::size_t length = 100; length < 230; ++length) {
    result += std::string(length, 'w') + "\nat.src:" + std::to_string(length) + ": x\n";
  }
  return result;
}

const input_case inputs[] = {
    {"empty", ""},
    {"single_lf", "\n"},
    {"empty_lines", "\n\n\n\n\n\n\n\n\n\n"},
    {"no_final_lf", "a.src:1: x\nb.src:2: y"},
    {"only_a_colon", ":"},
    {"colon_at_the_end_of_input", "a.src:1: x\nb.src:"},
    {"crlf", "m.src:3: e\r\nx:\r\nm.src:4:\r\n"},
    {"nul", "a\0.src:5:\0x\n\0\n\0"s},
    {"colons_without_digits", "a: b: c: d: e: f: g: h: i: j: k: l: m:\nn:\n"},
    {"location_far_into_the_line", std::string(100, 'x') + ":9" + std::string(100, 'y') + ": m\n"},
    {"opening_colon_without_closing", "a.src:1" + std::string(100, 'z') + "\nb.src:2: w\n"},
    {"colon_runs", "::::::::::1::::::\n:::::::::::::::::::::::\n::::::::::::2"},
    {"many_lines", diagnostics_log(20000)},
    {"many_colon_free_lines_before_a_location", colon_free_lines_before_a_location(40)},
    {"colon_free_stretches_before_locations", colon_free_stretches_before_locations()},
    {"location_at_the_start_of_the_input", ":12: x\nb.src:3: y\n"},
    {"line_opening_with_its_location_after_another",
     "plain line\n:12: x\nb.src:1: y\n:34: z\n\n:5:\n"},
    {"several_location_lines", "a.src:1: x\nb.src:22:3: y\nc.src:333: z\nd:4:\n"},
    // The rest of a converted line goes on past the end of the buffer.
    {"long_rest_behind_a_location",
     "a.src:1: " + std::string(150, 'z') + "\nb.src:2:" + std::string(150, 'y') + ":3: w\n"},
    // The opening colon's line ends before the next colon: that colon, and
    // the lines behind, are not part of its location.
    {"lf_between_an_opening_colon_and_a_later_colon", "a.src:1 x\nb: c:2: d\ne:3\n:\nf:4" +
                                                          std::string(70, 'g') + "\nh" +
                                                          std::string(70, ' ') + ":5:\n"},
    // A location held over reads whose line ends at an LF without a
    // closing colon, and a location line behind it in the same read: the
    // first passes as it is, the second is converted.
    {"long_location_ending_at_an_lf_before_a_location",
     "a:1" + std::string(70000, 'y') + "\nb:2: x\n"},
    // A location held over reads (longer than the normal buffer), then
    // more location lines in one read than one scan finds.
    {"long_location_then_many_location_lines", "a:1" + std::string(62 << 10, 'y') + ":\n" +
                                                   [] {
                                                     std::string lines;
                                                     for (int i = 0; i < 2000; ++i) {
                                                       lines += "b.c:12: some message text here\n";
                                                     }
                                                     return lines;
                                                   }()},
    // A long location closed, then another whose line ends at its LF
    // without a closing colon, in reads that find no location at all: the
    // second passes as it is, whatever the search before them found.
    {"long_location_closed_then_one_ending_at_its_lf",
     "a:1" + std::string(70000, 'y') + ":\n" + "b:2" + std::string(70000, 'z') + "\n"},
    // A location line as long as the output's room for a normal buffer.
    {"location_line_as_long_as_the_output_room",
     "a:1" + std::string(tamrik::output_size_for(tamrik::default_read_size) - 4, 'y') + ": m\n"},
};

void PrintTo(const input_case& c, std::ostream* os) {
  *os << c.name;
}

class filter_output
    : public testing::TestWithParam<std::tuple<input_case, std::size_t, std::size_t, scan_path>> {};

// Written at every read, and carried through a pipe of a few buffers and
// through one of Linux's 64 KiB.
TEST_P(filter_output, is_the_rule_on_every_line_and_keeps_up_with_the_input) {
  const auto& [input, piece_size, read_size, path] = GetParam();
  SKIP_UNLESS_AVAILABLE(path);
  for (const std::size_t pipe_size : {std::size_t{0}, std::size_t{64}, std::size_t{65536}}) {
    run_setup setup{read_size, path};
    setup.carry.pipe_size = pipe_size;
    const checked_run result = run_filter(input.input, piece_size, setup);
    EXPECT_EQ(result.fault, "") << "pipe of " << pipe_size;
    EXPECT_TRUE(result.written == expected_output(input.input))
        << "output differs, pipe of " << pipe_size;
  }
}

INSTANTIATE_TEST_SUITE_P(reads, filter_output,
                         testing::Combine(testing::ValuesIn(inputs),
                                          testing::Values(std::size_t{0}, std::size_t{1},
                                                          std::size_t{5}, std::size_t{4096}),
                                          testing::Values(std::size_t{1}, std::size_t{2},
                                                          std::size_t{3}, std::size_t{16},
                                                          std::size_t{64}, std::size_t{100},
                                                          tamrik::default_read_size),
                                          testing::ValuesIn(built_paths())),
                         parameter_name({"", "pieces", "buffer"}));

// Inputs whose reads end where given: a read ending in a colon with a stale
// digit from the read before right behind it in the buffer, where a
// whole-chunk read past the end would take it for the colon's next byte.
struct pieces_case {
  const char* name;
  std::string input;
  std::vector<std::size_t> pieces;
};

void PrintTo(const pieces_case& c, std::ostream* os) {
  *os << c.name;
}

const pieces_case pieces_cases[] = {
    {"colon_ending_a_read_over_a_stale_digit",
     std::string(192, 'w') + "5" + std::string(191, 'v') + ": 5: y\n",
     {193, 192, 6}},
};

class filter_pieces : public testing::TestWithParam<std::tuple<pieces_case, scan_path>> {};

TEST_P(filter_pieces, read_as_given_are_the_rule_on_every_line) {
  const auto& [c, path] = GetParam();
  SKIP_UNLESS_AVAILABLE(path);
  for (const std::size_t read_size :
       {std::size_t{64}, std::size_t{256}, tamrik::default_read_size}) {
    const checked_run result = run_checked(c.input, c.pieces, read_size, path);
    EXPECT_EQ(result.fault, "") << "buffer " << read_size;
    EXPECT_TRUE(result.written == expected_output(c.input))
        << "output differs, buffer " << read_size;
  }
}

INSTANTIATE_TEST_SUITE_P(reads, filter_pieces,
                         testing::Combine(testing::ValuesIn(pieces_cases),
                                          testing::ValuesIn(built_paths())),
                         parameter_name());

// --- A read that ends anywhere -------------------------------------------------

// Lines whose colons, digits and LFs stand at every distance from one
// another and from the edges of a vector block, for a read to end at each
// of their bytes: an opening colon as the last byte of a read with its digit
// in the next, a closing colon as the last byte of a read, an LF as one.
std::string edge_lines() {
  std::string result = "x:1:y\n:2:\n::3\na:4\n:\n";
  for (const std::size_t gap : {std::size_t{14}, std::size_t{15}, std::size_t{16}, std::size_t{31},
                                std::size_t{32}, std::size_t{33}}) {
    result += std::string(gap, 'p') + ":7" + std::string(gap, 'q') + ":r\n";
    result += std::string(gap, 's') + ":" + std::string(gap, 't') + ":8\n";
    result += ":9" + std::string(gap, 'u') + "\n" + std::string(gap, 'v') + ":\n";
  }
  return result;
}

class filter_split : public testing::TestWithParam<std::tuple<std::size_t, scan_path>> {};

TEST_P(filter_split, in_two_reads_at_any_byte_is_the_rule_on_every_line) {
  const auto& [read_size, path] = GetParam();
  SKIP_UNLESS_AVAILABLE(path);
  const std::string input = edge_lines();
  const std::string expected = expected_output(input);
  for (std::size_t split = 0; split <= input.size(); ++split) {
    const checked_run result = run_checked(input, {split, input.size() - split}, read_size, path);
    ASSERT_EQ(result.fault, "") << "split at " << split;
    ASSERT_TRUE(result.written == expected) << "output differs, split at " << split;
  }
}

INSTANTIATE_TEST_SUITE_P(buffers, filter_split,
                         testing::Combine(testing::Values(std::size_t{2}, std::size_t{17},
                                                          std::size_t{40}, std::size_t{64},
                                                          tamrik::default_read_size),
                                          testing::ValuesIn(built_paths())),
                         parameter_name({"buffer"}));

// --- The edges of the output's room and of a grown buffer -------------------

// A location held open over `length` bytes and then closed, `short_lines`
// location lines of the fewest bytes behind it, and a second location held
// open as long, to the end of the input without an LF. As `length` goes up a
// byte at a time, each location line, and the lines of one read together,
// fill the output's room to its last byte at some length, and so does what
// is held at the end of the input; and a grown buffer holds the second
// location at every size when the read ends.
std::string locations_around_the_room(std::size_t length, std::size_t short_lines) {
  std::string result = "a.src:1" + std::string(length, 'y') + ":\n";
  for (std::size_t i = 0; i < short_lines; ++i) {
    result += ":0:\n";
  }
  return result + "b.src:2" + std::string(length, 'w') + ":\n:3" + std::string(length, 'v');
}

class filter_edges : public testing::TestWithParam<std::tuple<std::size_t, scan_path>> {};

TEST_P(filter_edges, location_lines_of_every_length_around_the_room_are_the_rule) {
  const auto& [read_size, path] = GetParam();
  SKIP_UNLESS_AVAILABLE(path);
  // Past the room for the output of a full buffer, a quarter more than the
  // buffer, several times over.
  const std::size_t longest = 4 * read_size + 8;
  for (std::size_t length = 0; length <= longest; ++length) {
    for (const std::size_t short_lines : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
      const std::string input = locations_around_the_room(length, short_lines);
      const std::string expected = expected_output(input);
      for (const std::size_t piece_size : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        const checked_run result = run_filter(input, piece_size, read_size, path);
        ASSERT_EQ(result.fault, "") << "length " << length << ", " << short_lines
                                    << " short lines, pieces of " << piece_size;
        ASSERT_TRUE(result.written == expected)
            << "output differs: length " << length << ", " << short_lines
            << " short lines, pieces of " << piece_size;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(buffers, filter_edges,
                         testing::Combine(testing::Values(std::size_t{2}, std::size_t{3},
                                                          std::size_t{5}, std::size_t{16},
                                                          std::size_t{17}, std::size_t{64}),
                                          testing::ValuesIn(built_paths())),
                         parameter_name({"buffer"}));

// --- Long lines: held only while the rule needs their bytes -----------------

struct long_line_case {
  const char* name;
  std::string line; // without its LF
  bool holds_it;    // the rule needs all of it held (an open location)
};

constexpr std::size_t long_size = std::size_t{1} << 20;
constexpr std::size_t small_buffer = 4096;

const long_line_case long_lines[] = {
    // The second location lies behind the first and stays as it is.
    {"location_at_the_start", "big.src:1: " + std::string(long_size, 'x') + " in.src:2: w", false},
    {"no_colon", std::string(long_size, 'x'), false},
    {"colons_never_before_a_digit",
     [] {
       std::string line;
       while (line.size() < long_size) {
         line += "a: b:";
       }
       return line;
     }(),
     false},
    {"location_at_the_end", std::string(long_size, 'x') + "end.src:2:", false},
    {"opening_colon_on_a_buffer_boundary", std::string(small_buffer - 1, 'x') + ":7:", false},
    {"location_open_until_the_end", "open.src:3" + std::string(long_size, 'y') + ": m", true},
};

void PrintTo(const long_line_case& c, std::ostream* os) {
  *os << c.name;
}

class filter_long_line : public testing::TestWithParam<std::tuple<long_line_case, scan_path>> {};

TEST_P(filter_long_line, is_converted_exactly_and_held_no_more_than_the_rule_needs) {
  const auto& [shape, path] = GetParam();
  SKIP_UNLESS_AVAILABLE(path);
  const std::string input = shape.line + "\nnext.src:4: n\n" + shape.line;
  for (const std::size_t piece_size : {std::size_t{0}, std::size_t{1000}}) {
    const checked_run result = run_filter(input, piece_size, small_buffer, path);
    EXPECT_EQ(result.fault, "") << "pieces of " << piece_size;
    EXPECT_TRUE(result.written == expected_output(input)) << "pieces of " << piece_size;
    if (!shape.holds_it) {
      EXPECT_LE(result.most_held, small_buffer) << "pieces of " << piece_size;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(shapes, filter_long_line,
                         testing::Combine(testing::ValuesIn(long_lines),
                                          testing::ValuesIn(built_paths())),
                         parameter_name());

// --- Memory: the bound, a limit on memory, a start without memory ----------

struct memory_case {
  const char* name;
  std::string line;         // a location line, without its LF
  std::size_t read_size;    // the input buffer's size
  std::size_t most_held;    // the bound
  std::size_t memory_limit; // blocks past it fail
  bool converted;
};

// A location line whose closing colon lies `span` bytes behind its opening
// colon.
std::string location_line(std::size_t span) {
  return "a.src:1" + std::string(span - 2, 'y') + ": m";
}

constexpr std::size_t memory_buffer = 256;
constexpr std::size_t memory_bound = 16 * memory_buffer;

const memory_case memory_cases[] = {
    {"within_the_bound", location_line(memory_bound - 1), memory_buffer, memory_bound, SIZE_MAX,
     true},
    {"at_the_bound", location_line(memory_bound), memory_buffer, memory_bound, SIZE_MAX, false},
    {"far_past_the_bound", location_line(100000), memory_buffer, memory_bound, SIZE_MAX, false},
    // The loop's buffers are on the stack: 3,000 bytes held in blocks of a
    // read, each with its header, fit the memory, 6,000 do not.
    {"within_the_memory_at_hand", location_line(3000), memory_buffer, tamrik::default_most_held,
     5000, true},
    {"longer_than_memory", location_line(6000), memory_buffer, tamrik::default_most_held, 5000,
     false},
    // The bound a byte past two full buffers of an odd size: the location
    // fills both, each moves into a block, and the read of its closing
    // colon, the bound's last byte, takes the one byte left.
    {"the_bound_a_byte_past_full_buffers", location_line(10), 5, 11, SIZE_MAX, true},
    // What is held fills the bound with the LF right behind it: that LF,
    // the first byte of the next read, ends the line, and the next line's
    // location is converted.
    {"the_bound_filled_then_its_lf", "a:1yy", 4, 4, SIZE_MAX, false},
};

void PrintTo(const memory_case& c, std::ostream* os) {
  *os << c.name;
}

// What the loop may take for a location of `held` bytes: the bytes, in
// blocks of a read each with its header (a link and a size); its own
// buffers are on the stack. Never a block copied into a larger one, the old
// and the new held at once.
std::size_t memory_for(std::size_t held, std::size_t read_size) {
  const std::size_t blocks = held / read_size + 1;
  return held + blocks * 2 * sizeof(std::size_t);
}

// The most that the loop holds of a case's line: from its opening colon to
// its closing colon, or without one, up to the bound.
std::size_t held_at_most(const memory_case& c) {
  const std::optional<oracle_colons> at = oracle_location(c.line);
  return at ? std::min(c.most_held, at->second - at->first + 1) : c.most_held;
}

class filter_memory : public testing::TestWithParam<memory_case> {};

TEST_P(filter_memory, a_location_is_converted_where_it_can_be_held_and_passes_as_it_is_elsewhere) {
  const memory_case& c = GetParam();
  const std::string input = "lead\n" + c.line + "\nnext.src:4: n\n";
  const std::string expected =
      c.converted ? expected_output(input) : "lead\n" + c.line + "\nnext.src(4): n\n";
  for (const std::size_t piece_size :
       {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
    const checked_run result = run_filter(
        input, piece_size,
        run_setup{c.read_size, tamrik::fastest_scan_path(), c.most_held, c.memory_limit, expected});
    EXPECT_EQ(result.fault, "") << "pieces of " << piece_size;
    EXPECT_TRUE(result.written == expected) << "output differs, pieces of " << piece_size;
    // From a file as from a pipe: no read asks for more than the buffer.
    EXPECT_LE(result.most_asked, c.read_size) << "pieces of " << piece_size;
    EXPECT_LE(result.most_memory, memory_for(held_at_most(c), c.read_size))
        << "pieces of " << piece_size;
  }
}

INSTANTIATE_TEST_SUITE_P(limits, filter_memory, testing::ValuesIn(memory_cases), parameter_name());

// Memory for blocks of at most `memory_limit` bytes in all, or none (0).
// The loop's own buffers are on the stack: every read is of the normal size
// whatever the memory. A location longer than the buffer takes blocks, and
// passes as it is where it finds no memory for them; nothing is lost.
struct scarce_memory_case {
  std::size_t memory_limit;
  bool converted; // the long location below finds memory for its block
};

const scarce_memory_case scarce_memory_cases[] = {
    {0, false},     // no memory at all
    {1000, false},  // none for a block of a read
    {50000, false}, // still none
    {100000, true}, // a block, and the rest in the buffer
};

std::string name_part(const scarce_memory_case& c) {
  return std::to_string(c.memory_limit);
}

void PrintTo(const scarce_memory_case& c, std::ostream* os) {
  *os << "memory limit " << c.memory_limit;
}

class filter_without_memory : public testing::TestWithParam<scarce_memory_case> {};

TEST_P(filter_without_memory, converts_every_line_and_reads_the_input_to_its_end) {
  const scarce_memory_case& c = GetParam();
  // A location longer than the input buffer: a block of a read, and the
  // rest in the buffer when its closing colon comes.
  const std::string long_location = "open.src:1" + std::string(100000, 'y') + ": m\n";
  const std::string before = diagnostics_log(std::size_t{1} << 20);
  const std::string after = std::string(100000, 'x') + "\nlast.src:9: z\n";
  const std::string input = before + long_location + after;
  const std::string expected = expected_output(before) +
                               (c.converted ? expected_output(long_location) : long_location) +
                               expected_output(after);
  for (const std::size_t piece_size : {std::size_t{0}, std::size_t{4096}}) {
    for (const std::size_t pipe_size : {std::size_t{0}, std::size_t{65536}}) {
      run_setup setup{tamrik::default_read_size, tamrik::fastest_scan_path(),
                      tamrik::default_most_held, c.memory_limit, expected};
      setup.carry.pipe_size = pipe_size;
      const checked_run result = run_filter(input, piece_size, setup);
      EXPECT_EQ(result.fault, "") << "pieces of " << piece_size << ", pipe of " << pipe_size;
      EXPECT_TRUE(result.written == expected)
          << "output differs, pieces of " << piece_size << ", pipe of " << pipe_size;
      EXPECT_EQ(result.most_asked, tamrik::default_read_size)
          << "pieces of " << piece_size << ", pipe of " << pipe_size;
      EXPECT_LE(result.most_memory, c.memory_limit);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(blocks, filter_without_memory, testing::ValuesIn(scarce_memory_cases),
                         parameter_name({"memory_limit"}));

// --- What the loop costs its sink --------------------------------------------

// The shortest location lines, `count` of them: the most output a read can
// give, a quarter more than its input.
std::string shortest_location_lines(std::size_t count) {
  std::string result;
  for (std::size_t i = 0; i < count; ++i) {
    result += ":1:\n";
  }
  return result;
}

const input_case write_inputs[] = {
    {"diagnostics", diagnostics_log(std::size_t{4} << 20)},
    {"shortest_location_lines", shortest_location_lines(100000)},
};

class filter_writes : public testing::TestWithParam<std::tuple<input_case, scan_path>> {};

TEST_P(filter_writes, one_write_for_each_read) {
  const auto& [shape, path] = GetParam();
  SKIP_UNLESS_AVAILABLE(path);
  const std::string& input = shape.input;
  const checked_run result = run_filter(input, 0, tamrik::default_read_size, path);
  EXPECT_EQ(result.fault, "");
  EXPECT_TRUE(result.written == expected_output(input)) << "output differs";
  EXPECT_LE(result.writes, result.reads);
  EXPECT_LE(result.reads, input.size() / tamrik::default_read_size + 2)
      << "reads should take a whole buffer when the input is there";
}

INSTANTIATE_TEST_SUITE_P(shapes, filter_writes,
                         testing::Combine(testing::ValuesIn(write_inputs),
                                          testing::ValuesIn(built_paths())),
                         parameter_name());

// The normal read size: 60 KiB, a pipe's 64 KiB less the room for what the
// output of a read adds.
TEST(filter_reads, ask_for_60_kib_where_the_input_is_there) {
  const std::string input = diagnostics_log(std::size_t{1} << 20);
  const checked_run result = run_filter(input, 0, run_setup{});
  EXPECT_EQ(result.fault, "");
  EXPECT_EQ(result.most_asked, 61440u);
}

// While carrying, a read takes the whole input buffer, 64 KiB, a pipe-full.
TEST(filter_reads, ask_for_64_kib_while_the_output_is_carried) {
  const std::string input = diagnostics_log(std::size_t{1} << 20);
  run_setup setup;
  setup.input_size = tamrik::input_buffer_size;
  setup.carry.pipe_size = 65536;
  const checked_run result = run_filter(input, 0, setup);
  EXPECT_EQ(result.fault, "");
  EXPECT_TRUE(result.written == expected_output(input)) << "output differs";
  EXPECT_EQ(result.most_asked, 65536u);
  EXPECT_GT(result.ready_reads, 0u);
}

// --- The carry: whole pipe-fulls, the rest carried to a read that never waits --

// An input buffer of 64 bytes and a pipe as large, which carries 16 bytes at
// most; 48 bytes a read where the output is not carried.
constexpr std::size_t carry_buffer = 64;
constexpr std::size_t carry_read_size = 48;

struct carry_case {
  const char* name;
  std::string input;
  std::vector<std::size_t> pieces; // a read that never waits takes from one alone
  std::size_t refused_at;          // the read that never waits that refuses
  std::size_t writes_that_land;    // those after them are lost
  std::vector<std::size_t> writes; // the writes' sizes, in order
};

void PrintTo(const carry_case& c, std::ostream* os) {
  *os << c.name;
}

// `count` lines of `length` bytes, the LF the last.
std::string plain_lines(std::size_t count, std::size_t length) {
  std::string result;
  for (std::size_t i = 0; i < count; ++i) {
    result += std::string(length - 1, 'a') + "\n";
  }
  return result;
}

const carry_case carry_cases[] = {
    {"output_exactly_a_pipe_full", plain_lines(4, 16), {64}, SIZE_MAX, SIZE_MAX, {64}},
    // The byte past the pipe-full is carried, and goes out before the read
    // that may wait.
    {"output_a_byte_more_than_a_pipe_full",
     "a:1:" + std::string(59, 'x') + "\n",
     {64},
     SIZE_MAX,
     SIZE_MAX,
     {64, 1}},
    // The read's output fills the pipe and the carry (a quarter more); the
    // two bytes at hand behind it take what is carried past the carry, and
    // all of it goes out with them.
    {"carry_full_then_a_byte_past_it",
     shortest_location_lines(16) + "x\n",
     {66},
     SIZE_MAX,
     SIZE_MAX,
     {64, 18}},
    {"carry_full_then_nothing_at_hand",
     shortest_location_lines(16) + "x\n",
     {64, 2},
     SIZE_MAX,
     SIZE_MAX,
     {64, 16, 2}},
    // The output has gone while bytes are carried: the rest is lost, and the
    // input is still read to its end.
    {"a_write_that_fails_while_bytes_are_carried",
     shortest_location_lines(16) + "x\n" + plain_lines(10, 30),
     {64, 2, 100, 200},
     SIZE_MAX,
     1,
     {64, 16, 2, 64, 36, 64, 64, 64, 8}},
    // Refused: the output is written at every read from then on, and reads
    // ask for the normal read size.
    {"refused_then_written_at_every_read",
     "a:1: x\nb:2: y\nc:3: z\n" + plain_lines(3, 40),
     {7, 7, 7, 120},
     1,
     SIZE_MAX,
     {8, 8, 8, 48, 48, 24}},
    // A long location behind carried output: what is carried goes out
    // first, then the location's blocks.
    {"long_location_behind_carried_output",
     "x\na:1" + std::string(300, 'y') + ": m\n" + plain_lines(3, 16),
     {66, 1, 400},
     SIZE_MAX,
     SIZE_MAX,
     {}},
};

class filter_carry : public testing::TestWithParam<carry_case> {};

TEST_P(filter_carry, writes_whole_pipe_fulls_and_every_line_before_a_read_that_may_wait) {
  const carry_case& c = GetParam();
  run_setup setup{carry_read_size};
  setup.input_size = carry_buffer;
  setup.carry = {carry_buffer, c.refused_at};
  setup.writes_that_land = c.writes_that_land;
  const checked_run result = run_checked(c.input, c.pieces, setup);
  const std::string expected = expected_output(c.input);
  EXPECT_EQ(result.fault, "");
  if (c.writes_that_land == SIZE_MAX) {
    EXPECT_TRUE(result.written == expected) << "output differs";
  } else {
    EXPECT_TRUE(result.written == expected.substr(0, result.written.size()))
        << "what was written is not the output's start";
  }
  if (!c.writes.empty()) {
    EXPECT_EQ(result.write_sizes, c.writes);
  }
}

INSTANTIATE_TEST_SUITE_P(cases, filter_carry, testing::ValuesIn(carry_cases),
                         [](const testing::TestParamInfo<carry_case>& param_info) {
                           return param_info.param.name;
                         });

} // namespace
