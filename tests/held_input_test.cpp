// Unit tests of what the filter loop holds between reads: sequences of its
// operations (fill, find, keep, which rolls and moves into the long
// location, and pass as the last line), with the invariant checked and what
// is held and written compared after each.
#include "held_input.hpp"
#include "input_buffer.hpp"
#include "output_batch.hpp"
#include "scan.hpp"
#include "scan_paths.hpp"
#include "test_names.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using tamrik::scan_path;

enum class op {
  fill, // a read of `bytes`
  find, // the search, its location lines passed to the output as the loop does
  keep, // what is not held passed on, what is held kept from where it begins
  last, // the input ended without an LF
};

struct step {
  op what;
  std::string bytes;   // with fill: what the read gives
  std::string held;    // the buffer's bytes after the step
  std::string written; // all that has been written after the step
};

struct sequence_case {
  const char* name;
  std::size_t buffer;    // the input buffer's size
  std::size_t most_held; // the bound
  bool memory;           // blocks for a long location, or none
  std::vector<step> steps;
};

void PrintTo(const sequence_case& c, std::ostream* os) {
  *os << c.name;
}

const sequence_case sequence_cases[] = {
    {"lines_pass_and_nothing_is_held",
     8,
     64,
     true,
     {{op::fill, "a:1: x\n", "a:1: x\n", ""},
      {op::find, "", "a:1: x\n", ""},
      {op::keep, "", "", "a(1): x\n"}}},
    {"a_colon_as_the_last_byte_is_held_for_its_next",
     8,
     64,
     true,
     {{op::fill, "ab:", "ab:", ""},
      {op::find, "", "ab:", ""},
      {op::keep, "", ":", "ab"},
      {op::fill, "1:\n", ":1:\n", "ab"},
      {op::find, "", ":1:\n", "ab"},
      {op::keep, "", "", "ab(1):\n"}}},
    {"an_open_location_rolls_to_the_front",
     8,
     64,
     true,
     {{op::fill, "xy\na:1", "xy\na:1", ""},
      {op::find, "", "xy\na:1", ""},
      {op::keep, "", ":1", "xy\na"},
      {op::fill, "z: w\n", ":1z: w\n", "xy\na"},
      {op::find, "", ":1z: w\n", "xy\na"},
      {op::keep, "", "", "xy\na(1z): w\n"}}},
    // The location fills the buffer and moves into the long location; the
    // read that closes it sends it first, converted.
    {"a_location_that_fills_the_buffer_moves_ahead_and_closes",
     4,
     64,
     true,
     {{op::fill, "a:12", "a:12", ""},
      {op::find, "", "a:12", ""},
      {op::keep, "", ":12", "a"},
      {op::fill, "3", ":123", "a"},
      {op::find, "", ":123", "a"},
      {op::keep, "", "", "a"},
      {op::fill, "4:\n", "4:\n", "a"},
      {op::find, "", "4:\n", "a(123"},
      {op::keep, "", "", "a(1234):\n"}}},
    // Its line ends at an LF instead: it goes out as it was, and the
    // location behind it in the same read is converted.
    {"a_long_location_ending_at_an_lf",
     4,
     64,
     true,
     {{op::fill, ":123", ":123", ""},
      {op::find, "", ":123", ""},
      {op::keep, "", "", ""},
      {op::fill, "\n:5:", "\n:5:", ""},
      {op::find, "", "\n:5:", ":123"},
      {op::keep, "", "", ":123\n(5):"}}},
    // Without memory for the long location, what is held passes unchanged,
    // and so does the rest of its line.
    {"without_memory_a_full_buffer_passes_unconverted",
     4,
     64,
     false,
     {{op::fill, ":123", ":123", ""},
      {op::find, "", ":123", ""},
      {op::keep, "", "", ":123"},
      {op::fill, "4:\n", "4:\n", ":123"},
      {op::find, "", "4:\n", ":123"},
      {op::keep, "", "", ":1234:\n"}}},
    // At the bound, the same: the buffer and the long location together
    // reach it, and both pass unconverted.
    {"at_the_bound_what_is_held_passes_unconverted",
     4,
     8,
     true,
     {{op::fill, ":123", ":123", ""},
      {op::find, "", ":123", ""},
      {op::keep, "", "", ""},
      {op::fill, "4567", "4567", ""},
      {op::find, "", "4567", ""},
      {op::keep, "", "", ":1234567"},
      {op::fill, ":\n", ":\n", ":1234567"},
      {op::find, "", ":\n", ":1234567"},
      {op::keep, "", "", ":1234567:\n"}}},
    {"the_last_line_goes_out_with_an_lf",
     8,
     64,
     true,
     {{op::fill, "a\nb:1", "a\nb:1", ""},
      {op::find, "", "a\nb:1", ""},
      {op::keep, "", ":1", "a\nb"},
      {op::last, "", ":1", "a\nb:1\n"}}},
    {"the_last_line_with_a_long_location_ahead",
     4,
     64,
     true,
     {{op::fill, ":123", ":123", ""},
      {op::find, "", ":123", ""},
      {op::keep, "", "", ""},
      {op::fill, "45", "45", ""},
      {op::find, "", "45", ""},
      {op::keep, "", "45", ""},
      {op::last, "", "45", ":12345\n"}}},
};

// The C library's memory, for the long location's blocks.
void* heap(void* block, std::size_t size) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  return std::malloc(size);
}

class held_input_sequence : public testing::TestWithParam<std::tuple<sequence_case, scan_path>> {};

TEST_P(held_input_sequence, keeps_its_invariant_and_holds_what_the_rule_needs) {
  const auto& [c, path] = GetParam();
  SKIP_UNLESS_AVAILABLE(path);
  std::string written;
  const tamrik::byte_sink sink = [&](const char* data, std::size_t size) {
    written.append(data, size);
  };
  std::vector<char> input(c.buffer);
  std::vector<char> output(tamrik::output_size_for(c.buffer));
  tamrik::output_batch out(sink, output.data(), output.size());
  const tamrik::block_memory memory = heap;
  tamrik::held_input held(tamrik::input_buffer(input.data(), input.size()),
                          c.memory ? &memory : nullptr, c.most_held);
  tamrik::found_locations found;
  std::size_t passed = 0; // behind the last closing colon passed by the search
  for (std::size_t n = 0; n < c.steps.size(); ++n) {
    const step& s = c.steps[n];
    switch (s.what) {
    case op::fill: {
      const std::string& bytes = s.bytes;
      const std::size_t got = held.fill(
          [&](char* data, std::size_t capacity) {
            EXPECT_GE(capacity, bytes.size()) << "step " << n;
            std::memcpy(data, bytes.data(), bytes.size());
            return bytes.size();
          },
          bytes.size());
      EXPECT_EQ(got, bytes.size()) << "step " << n;
      break;
    }
    case op::find:
      held.find_locations_sending_ahead(tamrik::scanner_for(path), found, out);
      passed = out.append_located(held.data(), 0, found.at, found.count);
      break;
    case op::keep: {
      const std::size_t from = held.held_from();
      out.pass_ending_with(held.data() + passed, from - passed);
      held.keep_from(from, out);
      break;
    }
    case op::last:
      held.pass_as_last_line(out);
      out.send();
      break;
    }
    EXPECT_TRUE(held.invariant_holds()) << "step " << n;
    EXPECT_EQ(std::string(held.data(), held.size()), s.held) << "held after step " << n;
    EXPECT_EQ(written, s.written) << "written after step " << n;
    if (s.what == op::keep) {
      EXPECT_GE(held.read_room(), std::size_t{1}) << "no room to read after step " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(sequences, held_input_sequence,
                         testing::Combine(testing::ValuesIn(sequence_cases),
                                          testing::ValuesIn(built_paths())),
                         parameter_name());

} // namespace
