#include "oracle.hpp"
#include "rewrite.hpp"
#include "stretch_copy.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;

struct rewrite_case {
  std::string input;
  std::string expected;
};

void PrintTo(const rewrite_case& c, std::ostream* os) {
  *os << testing::PrintToString(c.input);
}

std::string rewritten(std::string line) {
  tamrik::rewrite_location(line);
  return line;
}

class rewrite_table : public testing::TestWithParam<rewrite_case> {};

TEST_P(rewrite_table, converts_the_first_location_only) {
  EXPECT_EQ(rewritten(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    diagnostics, rewrite_table,
    testing::Values(
        rewrite_case{"main.src:12: error: x undeclared", "main.src(12): error: x undeclared"},
        rewrite_case{"main.src:12:5: warning: y may be read before it is set",
                     "main.src(12):5: warning: y may be read before it is set"},
        rewrite_case{"C:\\work\\main.src:7: error: expected ;",
                     "C:\\work\\main.src(7): error: expected ;"},
        rewrite_case{"c:/work/main.src:7:3: note: here", "c:/work/main.src(7):3: note: here"},
        rewrite_case{"main.src: in procedure run:", "main.src: in procedure run:"},
        rewrite_case{"included from defs.inc:3,", "included from defs.inc:3,"},
        rewrite_case{"included from defs.inc:3:", "included from defs.inc(3):"},
        rewrite_case{"defs.inc:3, main.src:4: x", "defs.inc(3, main.src):4: x"},
        rewrite_case{"f.src:10:20:30: m", "f.src(10):20:30: m"}, rewrite_case{"x:+5: y", "x:+5: y"},
        rewrite_case{"x:-5: y", "x:-5: y"}, rewrite_case{"x: 5: y", "x: 5: y"},
        rewrite_case{"x:0:", "x(0):"}, rewrite_case{":12:", "(12):"},
        rewrite_case{"::1::", ":(1)::"}, rewrite_case{"12:34", "12:34"},
        rewrite_case{"abc:", "abc:"}, rewrite_case{"", ""},
        rewrite_case{"no colon in here at all", "no colon in here at all"}));

// Bytes a locale-aware or signed-char digit test would get wrong, and bytes
// that must pass through untouched around a location.
INSTANTIATE_TEST_SUITE_P(
    bytes, rewrite_table,
    testing::Values(rewrite_case{"x:9:", "x(9):"}, rewrite_case{"x:/:", "x:/:"},
                    rewrite_case{"x:;:", "x:;:"},
                    rewrite_case{"x:\xb2:", "x:\xb2:"},         // superscript two in Latin-1
                    rewrite_case{"x:\xd9\xa3:", "x:\xd9\xa3:"}, // Arabic-Indic digit three in UTF-8
                    rewrite_case{"x:\xff:", "x:\xff:"}, rewrite_case{"x:\x80\x39:", "x:\x80\x39:"},
                    rewrite_case{"x:\r", "x:\r"}, rewrite_case{"m.src:3:\r", "m.src(3):\r"},
                    rewrite_case{"m.src:3\r", "m.src:3\r"},
                    rewrite_case{"\0a\0:1\0:\0"s, "\0a\0(1\0):\0"s},
                    rewrite_case{"\xc3\xa9t\xc3\xa9.src:4: \xe2\x80\x98x\xe2\x80\x99",
                                 "\xc3\xa9t\xc3\xa9.src(4): \xe2\x80\x98x\xe2\x80\x99"},
                    rewrite_case{"a:b:c:1", "a:b:c:1"}, rewrite_case{"a:b:1:c", "a:b(1):c"},
                    rewrite_case{"x:1: y:2: z", "x(1): y:2: z"},
                    rewrite_case{"x:12345678901234567890:", "x(12345678901234567890):"},
                    rewrite_case{"(already):1: x", "(already)(1): x"}));

TEST(rewrite_property, agrees_with_the_oracle_on_random_lines) {
  static const std::string alphabet = "::::0123456789+- \r\n\t\xff\x80\x1a\\/abcXY(),"s + '\0';
  std::mt19937 random(20261220);
  std::uniform_int_distribution<std::size_t> length(0, 24);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int i = 0; i < 50000; ++i) {
    std::string line(length(random), ' ');
    for (char& c : line) {
      c = alphabet[pick(random)];
    }
    const std::string result = rewritten(line);
    ASSERT_EQ(result, oracle_rewrite(line)) << "line " << testing::PrintToString(line);
    // The rule never does more than change two bytes and insert one.
    ASSERT_TRUE(result.size() == line.size() || result.size() == line.size() + 1);
  }
}

TEST(rewrite_parts, find_the_location_and_convert_only_its_stretch) {
  const std::string line = "a.src:12:5: m";
  const std::optional<tamrik::location> at = tamrik::find_location(line.data(), line.size());
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(at->open, 5u);
  EXPECT_EQ(at->close, 8u);

  // Guard bytes around the copy: the conversion writes the stretch and its
  // inserted colon, nothing else.
  std::string copy(20, '#');
  char* const end = tamrik::copy_converted(copy.data() + 1, line.data(), 0, at->close + 1, *at);
  EXPECT_EQ(end, copy.data() + 11);
  EXPECT_EQ(copy, "#a.src(12):#########") << "the rest of the line is the caller's to copy";

  // A stretch without the closing colon gets no colon; one behind the
  // opening colon gets no parenthesis.
  std::string head(10, '#');
  EXPECT_EQ(tamrik::copy_converted(head.data(), line.data(), 0, 7, *at), head.data() + 7);
  EXPECT_EQ(head, "a.src(1###");
  std::string tail(10, '#');
  EXPECT_EQ(tamrik::copy_converted(tail.data(), line.data(), 7, 9, *at), tail.data() + 3);
  EXPECT_EQ(tail, "2):#######");

  const std::string cut = "a.src:1:5";
  EXPECT_FALSE(tamrik::find_location(cut.data(), 7).has_value())
      << "bytes past the given size are not part of the line";

  EXPECT_FALSE(tamrik::find_location(nullptr, 0).has_value());
}

// Each line in a block of exactly its size, so that under AddressSanitizer a
// read past its last byte fails: a colon as the last byte has no next byte.
TEST(rewrite_parts, find_the_location_within_the_bytes_of_the_line) {
  for (const std::string line : {":", "a:", "a.src:1:", "a.src:1:x:", "::", ":1"}) {
    const std::unique_ptr<char[]> exact(new char[line.size()]);
    line.copy(exact.get(), line.size());
    const std::optional<tamrik::location> at = tamrik::find_location(exact.get(), line.size());
    const std::string converted = rewritten(line);
    EXPECT_EQ(at.has_value(), converted != line) << line;
  }
}

// A stretch that ends right at the opening colon holds none of the location:
// the conversion writes nothing past the stretch's end.
TEST(rewrite_parts, convert_nothing_past_a_stretch_that_ends_at_the_opening_colon) {
  const std::string line = "a.src:12: m";
  const tamrik::location at{5, 8};
  std::string copy(8, '#');
  EXPECT_EQ(tamrik::copy_converted(copy.data(), line.data(), 0, 5, at), copy.data() + 5);
  EXPECT_EQ(copy, "a.src###");
}

// --- The copy of a stretch ----------------------------------------------------

// Every length from none to past twice the longest copied inline, from and
// to every place in a 64-byte chunk: the bytes copied exactly, and a guard
// around the copy untouched.
TEST(stretch_copy, copies_every_length_at_every_alignment_and_writes_nothing_outside) {
  constexpr std::size_t longest = 2 * tamrik::longest_inline_copy + 2;
  constexpr std::size_t places = 64;
  std::string source(places + longest, '\0');
  std::mt19937 bytes(7);
  for (char& c : source) {
    c = static_cast<char>(bytes());
  }
  constexpr char guard = '#';
  for (std::size_t size = 0; size <= longest; ++size) {
    for (std::size_t from = 0; from < places; ++from) {
      for (std::size_t to = 0; to < places; ++to) {
        std::string block(places + longest + places, guard);
        tamrik::copy_stretch(block.data() + to, source.data() + from, size);
        ASSERT_EQ(block.substr(to, size), source.substr(from, size))
            << size << " bytes from " << from << " to " << to;
        ASSERT_EQ(block.find_first_not_of(guard), size == 0 ? std::string::npos : to)
            << "written before the copy: " << size << " bytes from " << from << " to " << to;
        ASSERT_EQ(block.find_first_not_of(guard, to + size), std::string::npos)
            << "written behind the copy: " << size << " bytes from " << from << " to " << to;
      }
    }
  }
}

// From and to blocks of exactly the stretch's size: under AddressSanitizer
// a read or a write of a byte outside either fails.
TEST(stretch_copy, reads_and_writes_only_the_stretch) {
  for (std::size_t size = 1; size <= 2 * tamrik::longest_inline_copy + 2; ++size) {
    const std::unique_ptr<char[]> from(new char[size]);
    const std::unique_ptr<char[]> to(new char[size]);
    for (std::size_t i = 0; i < size; ++i) {
      from[i] = static_cast<char>('a' + i % 26);
    }
    tamrik::copy_stretch(to.get(), from.get(), size);
    EXPECT_EQ(std::string(to.get(), size), std::string(from.get(), size)) << size << " bytes";
  }
}

} // namespace
