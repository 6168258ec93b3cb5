// Unit tests of the scanner, every path, against what a search must report,
// taken line by line from the tests' statement of the rule: on reads that end at
// every byte of their input with stale bytes behind the end, on searches that
// go on from where the last read ended, and with the room for locations
// running out.
#include "diagnostics_log.hpp"
#include "oracle.hpp"
#include "scan.hpp"
#include "scan_paths.hpp"
#include "test_names.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace tamrik {

void PrintTo(line_state state, std::ostream* os) {
  switch (state) {
  case line_state::seeking:
    *os << "seeking";
    return;
  case line_state::open:
    *os << "open";
    return;
  case line_state::settled:
    *os << "settled";
    return;
  }
}

} // namespace tamrik

namespace {

using namespace std::string_literals;
using tamrik::line_state;
using tamrik::scan_path;
using tamrik::scan_position;

constexpr auto npos = std::string_view::npos;

using colons = oracle_colons;

// --- What a search must report -----------------------------------------------

struct search_result {
  std::vector<colons> found;
  // The state that the line cut by the end of the read is left in.
  line_state state = line_state::seeking;
  std::size_t open = 0; // with state open: the opening colon
};

// What a search from the start of data through data[0, to) must report: the
// location of each line there (oracle.hpp; of the line that `to` cuts, what
// has been read of it), and the state of that line.
search_result expected_search(std::string_view data, std::size_t to) {
  const std::string_view read = data.substr(0, to);
  search_result result;
  for (std::size_t start = 0;;) {
    const std::size_t lf = read.find('\n', start);
    const std::string_view line = read.substr(start, lf == npos ? npos : lf - start);
    const std::size_t open = oracle_opening_colon(line);
    const std::optional<colons> location = oracle_location(line);
    if (location) {
      result.found.emplace_back(start + location->first, start + location->second);
    }
    if (lf == npos) {
      result.state = location       ? line_state::settled
                     : open != npos ? line_state::open
                                    : line_state::seeking;
      result.open = start + open;
      return result;
    }
    start = lf + 1;
  }
}

// Whether a search left its line as `expected` says: in the same state and,
// with a location open, at the same opening colon.
testing::AssertionResult leaves_line_as(const scan_position& from, const search_result& expected) {
  if (from.state != expected.state) {
    return testing::AssertionFailure() << "the line is left " << testing::PrintToString(from.state)
                                       << ", not " << testing::PrintToString(expected.state);
  }
  if (expected.state == line_state::open && from.open != expected.open) {
    return testing::AssertionFailure()
           << "the open location starts at " << from.open << ", not " << expected.open;
  }
  return testing::AssertionSuccess();
}

// --- Running a search ----------------------------------------------------------

// Leaves digits on the stack where the search's frame will lie, so that a
// byte that the search reads beyond its own copy of the last chunk, without
// having written it, reads as a digit.
[[gnu::noinline]] void leave_digits_on_the_stack() {
  volatile char digits[1024];
  for (volatile char& digit : digits) {
    digit = '7';
  }
}

// Marks the room that a search was not to fill.
constexpr tamrik::location untouched{npos, npos};

struct search_run {
  std::vector<colons> found;
  std::size_t count = 0;     // what the search returned
  bool wrote_beyond = false; // it wrote a location beyond the room given
};

// One search of `path` through data[from.at, to), in a buffer of its own that
// holds data[0, to) and, behind it, `stale`: bytes of an earlier read, which
// the search must not look at. Without stale bytes the buffer ends at `to`.
search_run search_once(scan_path path, std::string_view data, std::size_t to,
                       std::string_view stale, scan_position& from, std::size_t room) {
  const std::unique_ptr<char[]> buffer(new char[to + stale.size()]);
  data.copy(buffer.get(), to);
  stale.copy(buffer.get() + to, stale.size());
  // Two more than the room, which must stay untouched.
  std::vector<tamrik::location> found(room + 2, untouched);
  leave_digits_on_the_stack();
  search_run run;
  run.count = tamrik::scanner_for(path).find_locations(buffer.get(), to, from, found.data(), room);
  for (std::size_t i = 0; i < run.count && i < found.size(); ++i) {
    run.found.emplace_back(found[i].open, found[i].close);
  }
  for (std::size_t i = room; i < found.size(); ++i) {
    run.wrote_beyond = run.wrote_beyond || found[i].open != npos || found[i].close != npos;
  }
  return run;
}

// Room for every location in data[0, to), whatever the rule: at most one a
// byte.
std::size_t room_for_all(std::size_t to) {
  return to + 1;
}

// --- Inputs ----------------------------------------------------------------------

struct scan_input {
  const char* name;
  std::string data;
};

void PrintTo(const scan_input& input, std::ostream* os) {
  *os << input.name;
}

// The chunk of the vector paths, where their edges lie.
constexpr std::size_t chunk = 64;

// Lines with a location, and lines with an opening colon and no closing
// colon, in blocks one byte longer than a chunk: from block to block, each
// colon, digit and LF of a block stands one byte further from a chunk's
// edge, for a read to end at each of them wherever they stand in a chunk.
std::string every_kind_at_every_offset() {
  // A location line of 34 bytes and a line of 31 with an opening colon only.
  const std::string block = "a:1" + std::string(9, 'y') + ":" + std::string(20, 'z') + "\n" + ":2" +
                            std::string(28, 'q') + "\n";
  std::string result;
  for (std::size_t shift = 0; shift < chunk; ++shift) {
    result += block;
  }
  return result;
}

// Stretches without a colon of lengths around two and three chunks, the
// stretches that the vector paths pass over at full speed while seeking: in
// lines seeking a location, and in a settled line and an open location,
// where they must not be passed over, each before a location line.
std::string colon_free_stretches() {
  std::string result;
  for (std::size_t length = 2 * chunk - 10; length < 3 * chunk + 10; length += 7) {
    const std::string stretch(length, 'w');
    const std::string location_line = "at.src:" + std::to_string(length) + ": x\n";
    result += stretch + "\n" + location_line;
    result += "settled:1: " + stretch + "\n" + location_line;
    result += "open:2" + stretch + "\n" + location_line;
  }
  return result;
}

// A colon before every byte value, and a closing colon: the digit test on
// every byte, among them the digits with the top bit set (0xB0 to 0xB9).
std::string every_byte_after_a_colon() {
  std::string result;
  for (int byte = 0; byte < 256; ++byte) {
    result += ":"s + static_cast<char>(byte) + ":\n";
  }
  return result;
}

// Bytes drawn from those the search looks for and a few others, many of each.
std::string random_bytes(std::uint32_t seed, std::size_t size) {
  static const std::string_view alphabet = "::::0123456789\n\n\nab/ \xb5";
  std::mt19937 draw(seed);
  std::string result;
  for (std::size_t i = 0; i < size; ++i) {
    result += alphabet[draw() % alphabet.size()];
  }
  return result;
}

const scan_input inputs[] = {
    {"empty", ""},
    {"no_colon", "plain line\nanother\n"},
    {"one_location", "main.src:12: error: x undeclared\n"},
    {"line_numbers_starting_with_zero", "a.src:0: x\nb.src:09:3: y\n:0:\nc:0\nd:0"},
    {"several_locations_in_one_chunk", "x\na:1:b\nc:2:d\ne:3:\n:4:\nf:5:6:7:\n"},
    {"opening_colon_without_closing", "a:1 x\nb: c:2: d\ne:3\n:\nf:4"},
    {"colon_runs", "::::::::::1::::::\n:::::::::::::::::::::::\n::::::::::::2"},
    {"crlf_and_nul", "m.src:3: e\r\nx:\r\nm.src:4:\r\n\0a:5:\0\n:\0"s},
    {"open_location_across_chunks",
     "a:1" + std::string(300, 'y') + ":z\nb:2" + std::string(200, 'q') + "\nc:3:\n"},
    {"settled_line_across_chunks", "a:1:" + std::string(300, ':') + "\nb:2:\n"},
    {"colon_free_lines",
     [] {
       std::string lines;
       for (int i = 0; i < 60; ++i) {
         lines += std::string(static_cast<std::size_t>(i % 9), 'w') + "\n";
       }
       return lines + "a:1:\n";
     }()},
    {"every_kind_at_every_offset", every_kind_at_every_offset()},
    {"colon_free_stretches", colon_free_stretches()},
    {"every_byte_after_a_colon", every_byte_after_a_colon()},
    {"diagnostics", diagnostics_log(3000)},
    {"random_1", random_bytes(1, 2000)},
    {"random_2", random_bytes(2, 2000)},
    {"random_3", random_bytes(3, 2000)},
};

// Stale bytes of every kind that the search looks for, a digit first: a colon
// as the last byte of the read must not take it for its next byte.
const std::string stale_bytes = [] {
  std::string bytes;
  while (bytes.size() < 3 * chunk) {
    bytes += "0:0:\n";
  }
  return bytes;
}();

// --- A read that ends at every byte ---------------------------------------------

class scan_read : public testing::TestWithParam<std::tuple<scan_input, scan_path>> {};

TEST_P(scan_read, ending_at_any_byte_reports_the_rule_on_every_line) {
  const auto& [input, path] = GetParam();
  SKIP_UNLESS_AVAILABLE(path);
  const std::string& data = input.data;
  for (std::size_t to = 0; to <= data.size(); ++to) {
    const search_result expected = expected_search(data, to);
    for (const std::string_view stale : {std::string_view(), std::string_view(stale_bytes)}) {
      scan_position from{0, 0, line_state::seeking};
      const search_run run = search_once(path, data, to, stale, from, room_for_all(to));
      const auto where =
          "read ending at " + std::to_string(to) + (stale.empty() ? "" : ", stale bytes behind it");
      ASSERT_EQ(run.found, expected.found) << where;
      ASSERT_EQ(from.at, to) << where;
      ASSERT_TRUE(leaves_line_as(from, expected)) << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(inputs, scan_read,
                         testing::Combine(testing::ValuesIn(inputs),
                                          testing::ValuesIn(built_paths())),
                         parameter_name());

// --- A search that goes on from where the last read ended ---------------------

class scan_two_reads : public testing::TestWithParam<std::tuple<scan_input, scan_path>> {};

TEST_P(scan_two_reads, split_at_any_byte_find_what_one_read_finds) {
  const auto& [input, path] = GetParam();
  SKIP_UNLESS_AVAILABLE(path);
  const std::string& data = input.data;
  const search_result expected = expected_search(data, data.size());
  for (std::size_t split = 0; split <= data.size(); ++split) {
    scan_position from{0, 0, line_state::seeking};
    std::vector<colons> found =
        search_once(path, data, split, data.substr(split), from, room_for_all(split)).found;
    // A colon as the last byte of the first read is looked at again, with
    // its next byte.
    if (from.state == line_state::seeking && split > 0 && data[split - 1] == ':') {
      from.at = split - 1;
    }
    const search_run rest =
        search_once(path, data, data.size(), {}, from, room_for_all(data.size()));
    found.insert(found.end(), rest.found.begin(), rest.found.end());
    const auto where = "split at " + std::to_string(split);
    ASSERT_EQ(found, expected.found) << where;
    ASSERT_TRUE(leaves_line_as(from, expected)) << where;
  }
}

INSTANTIATE_TEST_SUITE_P(inputs, scan_two_reads,
                         testing::Combine(testing::ValuesIn(inputs),
                                          testing::ValuesIn(built_paths())),
                         parameter_name());

// --- The room for locations -------------------------------------------------------

class scan_room : public testing::TestWithParam<std::tuple<scan_input, scan_path, std::size_t>> {};

TEST_P(scan_room, stops_behind_the_last_location_that_fits_and_goes_on_from_there) {
  const auto& [input, path, room] = GetParam();
  SKIP_UNLESS_AVAILABLE(path);
  const std::string& data = input.data;
  const search_result expected = expected_search(data, data.size());
  std::vector<colons> found;
  scan_position from{0, 0, line_state::seeking};
  for (std::size_t searches = 1;; ++searches) {
    const search_run run = search_once(path, data, data.size(), {}, from, room);
    const auto where = "search " + std::to_string(searches);
    ASSERT_LE(run.count, room) << where;
    ASSERT_FALSE(run.wrote_beyond) << where;
    found.insert(found.end(), run.found.begin(), run.found.end());
    if (run.count < room) {
      ASSERT_EQ(from.at, data.size()) << where;
      break;
    }
    ASSERT_EQ(from.at, run.found.back().second + 1) << where << ": not behind its closing colon";
    ASSERT_EQ(from.state, line_state::settled) << where;
    ASSERT_LE(found.size(), expected.found.size()) << where;
  }
  EXPECT_EQ(found, expected.found);
  EXPECT_TRUE(leaves_line_as(from, expected));
}

INSTANTIATE_TEST_SUITE_P(inputs, scan_room,
                         testing::Combine(testing::ValuesIn(inputs),
                                          testing::ValuesIn(built_paths()),
                                          testing::Values(std::size_t{1}, std::size_t{2},
                                                          std::size_t{3}, std::size_t{7})),
                         parameter_name({"", "", "room"}));

// --- A colon after a stretch without one -----------------------------------------

// While seeking, the vector paths pass over 128-byte strides without a colon
// in one test each: an opening colon at any offset of a stride, its closing
// colon beyond the stride, must stop the pass.
class scan_stride : public testing::TestWithParam<scan_path> {};

TEST_P(scan_stride, an_opening_colon_at_any_offset_of_a_colon_free_stride_is_found) {
  SKIP_UNLESS_AVAILABLE(GetParam());
  constexpr std::size_t stride = 2 * chunk;
  for (std::size_t offset = 0; offset < 2 * stride; ++offset) {
    const std::string data = std::string(offset, 'w') + ":1" + std::string(stride + 22, 'y') +
                             ": m\n" + std::string(3 * stride, 'z');
    scan_position from{0, 0, line_state::seeking};
    const search_run run =
        search_once(GetParam(), data, data.size(), {}, from, room_for_all(data.size()));
    ASSERT_EQ(run.found, expected_search(data, data.size()).found) << "colon at " << offset;
  }
}

INSTANTIATE_TEST_SUITE_P(paths, scan_stride, testing::ValuesIn(built_paths()), parameter_name());

// --- The table of paths and the choice among them --------------------------------

class scan_path_choice : public testing::TestWithParam<scan_path> {};

TEST_P(scan_path_choice, is_available_exactly_where_the_path_must_exist) {
  EXPECT_EQ(tamrik::scan_path_available(GetParam()), path_required(GetParam()));
}

TEST_P(scan_path_choice, gives_the_paths_own_scanner_or_the_fastest_where_it_is_not_available) {
  const tamrik::scanner* own = nullptr;
  for (const tamrik::scan_path_row& row : tamrik::scan_path_table()) {
    if (row.path == GetParam()) {
      own = row.built();
    }
  }
  if (tamrik::scan_path_available(GetParam())) {
    EXPECT_EQ(&tamrik::scanner_for(GetParam()), own);
  } else {
    EXPECT_EQ(&tamrik::scanner_for(GetParam()), &tamrik::scanner_for(tamrik::fastest_scan_path()));
  }
  EXPECT_TRUE(tamrik::scan_path_available(tamrik::fastest_scan_path()));
}

// Every path of the table, built or not.
std::vector<scan_path> every_path() {
  std::vector<scan_path> paths;
  for (const tamrik::scan_path_row& row : tamrik::scan_path_table()) {
    paths.push_back(row.path);
  }
  return paths;
}

INSTANTIATE_TEST_SUITE_P(paths, scan_path_choice, testing::ValuesIn(every_path()),
                         parameter_name());

// The paths the tests are made for are those the build compiles in
// (cmake/scan-sources.cmake, TAMRIK_BUILT_SCAN_PATHS), the portable path
// among them: never none, none left out.
TEST(scan_path_table, builds_the_paths_that_the_build_compiles_in) {
  std::string built;
  for (const scan_path path : built_paths()) {
    built += (built.empty() ? "" : " ") + std::string(tamrik::scan_path_name(path));
  }
  EXPECT_EQ(built, TAMRIK_BUILT_SCAN_PATHS);
}

TEST(scan_path_table, has_a_scanner_of_its_own_for_each_path_available) {
  std::vector<const tamrik::scanner*> seen;
  for (const tamrik::scan_path_row& row : tamrik::scan_path_table()) {
    if (tamrik::scan_path_available(row.path)) {
      for (const tamrik::scanner* other : seen) {
        EXPECT_NE(&tamrik::scanner_for(row.path), other) << row.name << " shares a scanner";
      }
      seen.push_back(&tamrik::scanner_for(row.path));
    }
  }
}

} // namespace
