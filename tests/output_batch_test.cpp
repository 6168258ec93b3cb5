// Unit tests of the output batch: what it collects, when it hands it on, and
// the writes that it makes from where the bytes lie.
#include "long_location.hpp"
#include "output_batch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The writes that the sink was handed, each with where its bytes lay.
struct recorded_writes {
  // Both lists get one entry for each call of the sink, so the same index in both means the same
  // write. The bytes are copied, because a batch may reuse its block afterwards.
  std::vector<std::string> bytes;
  std::vector<const char*> from;

  // The sink holds a pointer to this record, so the record must stay where it is and outlive the
  // sink.
  tamrik::byte_sink sink() {
    return [this](const char* data, std::size_t size) {
      bytes.emplace_back(data, size);
      from.push_back(data);
    };
  }
};

// The second send finds the batch empty and must make no write, not an empty one.
TEST(output_batch, collects_until_sent_and_sends_once) {
  recorded_writes writes;
  const tamrik::byte_sink sink = writes.sink();
  char block[16];
  tamrik::output_batch out(sink, block, sizeof block);
  out.append("abc", 3);
  out.append("de", 2);
  EXPECT_TRUE(writes.bytes.empty());
  out.send();
  out.send();
  EXPECT_EQ(writes.bytes, (std::vector<std::string>{"abcde"}));
}

// 5 bytes held and 4 more make 9, one past the room of 8. The held bytes go out by themselves, and
// the 4 are collected whole instead of being split across two writes.
TEST(output_batch, sends_what_it_holds_first_where_more_does_not_fit_what_is_left) {
  recorded_writes writes;
  const tamrik::byte_sink sink = writes.sink();
  // A guard behind the block: nothing is written past it.
  char block[12] = "########+++";
  tamrik::output_batch out(sink, block, 8);
  out.append("abcde", 5);
  out.append("fghi", 4);
  out.send();
  EXPECT_EQ(writes.bytes, (std::vector<std::string>{"abcde", "fghi"}));
  // The initializer is 8 filler characters, 3 guards and a terminating null, which fills the 12
  // bytes. The string read from offset 8 therefore ends at that null, and an overrun into the
  // guard changes it.
  EXPECT_EQ(std::string(block + 8), "+++");
}

// The limit itself still fits: 5 + 3 = 8 fills the room, and the write waits for the send.
TEST(output_batch, collects_bytes_that_fill_its_room_exactly_without_a_write) {
  recorded_writes writes;
  const tamrik::byte_sink sink = writes.sink();
  char block[12] = "########+++";
  tamrik::output_batch out(sink, block, 8);
  out.append("abcde", 5);
  out.append("fgh", 3);
  EXPECT_TRUE(writes.bytes.empty()) << "the batch was sent before it was full";
  out.send();
  EXPECT_EQ(writes.bytes, (std::vector<std::string>{"abcdefgh"}));
  EXPECT_EQ(std::string(block + 8), "+++");
}

// 20 bytes can never fit a room of 8, so they skip the block. The "ab" held before them must go
// out first to keep the order of the output.
TEST(output_batch, passes_bytes_larger_than_its_room_on_from_where_they_lie) {
  recorded_writes writes;
  const tamrik::byte_sink sink = writes.sink();
  char block[8];
  tamrik::output_batch out(sink, block, sizeof block);
  out.append("ab", 2);
  const std::string large(20, 'x');
  out.append(large.data(), large.size());
  EXPECT_EQ(writes.bytes, (std::vector<std::string>{"ab", large}));
  // The same address as the caller's string shows that the bytes were not copied on the way.
  EXPECT_EQ(writes.from[1], large.data());
}

TEST(output_batch, converts_location_lines_that_fill_its_room_exactly_in_one_write) {
  recorded_writes writes;
  const tamrik::byte_sink sink = writes.sink();
  const std::string data = "a:1: x\n:2:\nrest";
  const tamrik::location found[] = {{1, 3}, {7, 9}};
  // The lines up to the last closing colon, 10 bytes, and a colon each.
  char block[12];
  tamrik::output_batch out(sink, block, sizeof block);
  // The result is the offset right behind the last closing colon: that colon is at 9, so 10. What
  // follows, here "\nrest", is left for the caller to pass on.
  EXPECT_EQ(out.append_located(data.data(), 0, found, 2), 10u);
  EXPECT_TRUE(writes.bytes.empty()) << "the batch was sent before it was full";
  out.send();
  EXPECT_EQ(writes.bytes, (std::vector<std::string>{"a(1): x\n(2):"}));
}

TEST(output_batch, converts_location_lines_behind_what_it_holds) {
  recorded_writes writes;
  const tamrik::byte_sink sink = writes.sink();
  const std::string data = "a:1: x\n:2:\n";
  const tamrik::location found[] = {{1, 3}, {7, 9}};
  // Room for the 17 bytes, and a guard behind it: nothing is written past it.
  char block[21] = "#################+++";
  tamrik::output_batch out(sink, block, 17);
  out.append("lead\n", 5);
  EXPECT_EQ(out.append_located(data.data(), 0, found, 1), 4u);
  // The second call starts at 4, where the first ended, yet its location still counts from the
  // start of the data. The room is used up exactly: 5 bytes of lead, 4 + 1 and then 6 + 1, which
  // makes 17.
  EXPECT_EQ(out.append_located(data.data(), 4, found + 1, 1), 10u);
  out.send();
  EXPECT_EQ(writes.bytes, (std::vector<std::string>{"lead\na(1): x\n(2):"}));
  EXPECT_EQ(std::string(block + 17), "+++");
}

// The opening colon went out earlier or lies in a long location, so this call has just the closing
// one at 2 to convert: "23:" becomes "23):", and 3 is returned.
TEST(output_batch, converts_no_byte_for_an_opening_colon_ahead_of_the_buffer) {
  recorded_writes writes;
  const tamrik::byte_sink sink = writes.sink();
  const std::string data = "23:4: m\n";
  const tamrik::location found[] = {{tamrik::opened_ahead, 2}};
  char block[16];
  tamrik::output_batch out(sink, block, sizeof block);
  EXPECT_EQ(out.append_located(data.data(), 0, found, 1), 3u);
  out.pass_ending_with(data.data() + 3, data.size() - 3);
  EXPECT_EQ(writes.bytes, (std::vector<std::string>{"23):4: m\n"}));
}

TEST(output_batch, ends_a_send_with_bytes_from_where_they_lie_when_it_holds_none) {
  recorded_writes writes;
  const tamrik::byte_sink sink = writes.sink();
  char block[8];
  tamrik::output_batch out(sink, block, sizeof block);
  const std::string rest = "plain line\n";
  out.pass_ending_with(rest.data(), rest.size());
  // An empty ending on an empty batch adds no write.
  out.pass_ending_with(rest.data(), 0);
  EXPECT_EQ(writes.bytes, (std::vector<std::string>{rest}));
  EXPECT_EQ(writes.from[0], rest.data());
  out.append("ab", 2);
  // With "ab" held, the ending goes out together with it, in one write.
  out.pass_ending_with("cd", 2);
  EXPECT_EQ(writes.bytes.back(), "abcd");
}

TEST(output_batch, sends_a_long_location_behind_what_it_holds_a_write_a_block) {
  recorded_writes writes;
  const tamrik::byte_sink sink = writes.sink();
  const tamrik::block_memory memory = [](void* block, std::size_t size) -> void* {
    if (size == 0) {
      std::free(block);
      return nullptr;
    }
    return std::malloc(size);
  };
  // The location keeps using the memory function to give its blocks back, so the function is
  // declared first and destroyed last.
  tamrik::long_location held(&memory);
  held.take(":1yy", 4);
  held.take("yyyy", 4);
  char block[8];
  tamrik::output_batch out(sink, block, sizeof block);
  out.append("a.src", 5);
  out.send_long_location(held);
  EXPECT_EQ(writes.bytes, (std::vector<std::string>{"a.src", ":1yy", "yyyy"}));
}

// --- Carrying: whole pipe-fulls written, the rest kept ---------------------

// What is collected and the bytes that end a read, through a pipe of
// `pipe_size` (which carries a quarter of it at most): the writes made, and
// what is kept for the next read.
struct carry_case {
  const char* name;
  // What is appended before the read ends; `ending` is then handed over in a single call.
  std::string collected;
  std::string ending;
  std::size_t pipe_size;
  // The writes made by that call itself, before any send.
  std::vector<std::string> writes;
  std::string kept;
};

void PrintTo(const carry_case& c, std::ostream* os) {
  *os << c.name;
}

// One pipe-full for the cases below. It must be defined ahead of the table, which copies it while
// it is being initialized.
const std::string sixteen = "0123456789abcdef";

// With a pipe of 16 the carry is at most 4. A total of 20 writes 16 and keeps 4; a total of 21
// would leave 5, so all 21 go out in one write. Below a pipe-full the same limit holds: 4 bytes
// are kept, 5 are written.
const carry_case carry_cases[] = {
    {"less_than_a_pipe_full_within_the_carry_is_kept", "abc", "d", 16, {}, "abcd"},
    {"less_than_a_pipe_full_past_the_carry_is_written", "abc", "de", 16, {"abcde"}, ""},
    {"nothing_collected_what_ends_the_read_is_kept", "", "de", 16, {}, "de"},
    {"exactly_a_pipe_full_is_written_whole", "0123456789", "abcdef", 16, {sixteen}, ""},
    {"a_byte_more_than_a_pipe_full_is_kept", "0123456789", "abcdefg", 16, {sixteen}, "g"},
    {"what_fills_the_carry_exactly_is_kept", "0123456789", "abcdefghij", 16, {sixteen}, "ghij"},
    {"a_byte_more_than_the_carry_is_written_with_it",
     "0123456789",
     "abcdefghijk",
     16,
     {sixteen + "ghijk"},
     ""},
    {"more_than_a_pipe_full_but_a_carry_not_kept",
     "0123456789",
     "abcdefghijklm",
     16,
     {sixteen + "ghijklm"},
     ""},
    {"two_pipe_fulls_and_a_byte", sixteen + sixteen, "z", 16, {sixteen + sixteen}, "z"},
    // The part kept lies in what was collected: the pipe-full in front of
    // it is written from there, and the rest moves to the front.
    {"kept_from_what_was_collected", sixteen + "xy", "z", 16, {sixteen}, "xyz"},
    {"kept_from_what_was_collected_with_nothing_behind", sixteen + "xy", "", 16, {sixteen}, "xy"},
    {"nothing_at_all", "", "", 16, {}, ""},
};

class output_batch_carry : public testing::TestWithParam<carry_case> {};

TEST_P(output_batch_carry, writes_whole_pipe_fulls_and_keeps_what_is_left_within_the_carry) {
  const carry_case& c = GetParam();
  recorded_writes writes;
  const tamrik::byte_sink sink = writes.sink();
  const tamrik::pair_sink pair = [&](const char* first, std::size_t first_size, const char* second,
                                     std::size_t second_size) {
    // The two stretches are joined into one entry, so a pair counts as one write, as in the table.
    writes.bytes.push_back(std::string(first, first_size) + std::string(second, second_size));
    writes.from.push_back(first);
  };
  // The room for what one read collects and the carry, a guard behind it.
  char block[64];
  // The longest collected text is 32 bytes, so no append fills the room and sends early, which
  // would blur what the ending causes.
  const std::size_t room = 40;
  std::fill(block, block + sizeof block, '+');
  tamrik::output_batch out(sink, block, room);
  out.carry(pair, c.pipe_size);
  out.append(c.collected.data(), c.collected.size());
  out.pass_ending_with(c.ending.data(), c.ending.size());
  EXPECT_EQ(writes.bytes, c.writes);
  EXPECT_EQ(out.empty(), c.kept.empty());
  // Cleared so that the next comparison sees nothing but what the send adds.
  writes.bytes.clear();
  out.send();
  // With nothing kept, the send must make no write at all, so the expected list is empty and does
  // not hold an empty string.
  EXPECT_EQ(writes.bytes,
            c.kept.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.kept});
  EXPECT_EQ(std::string(block + room, block + sizeof block), std::string(sizeof block - room, '+'));
}

INSTANTIATE_TEST_SUITE_P(cases, output_batch_carry, testing::ValuesIn(carry_cases),
                         [](const testing::TestParamInfo<carry_case>& param_info) {
                           // The case names become part of the test names, so they must be unique
                           // and consist of letters, digits and underscores.
                           return param_info.param.name;
                         });

TEST(output_batch, stops_carrying_and_writes_at_every_read_again) {
  recorded_writes writes;
  const tamrik::byte_sink sink = writes.sink();
  // Any call of this sink fails the test, since writes must go through the plain sink once
  // carrying has stopped.
  const tamrik::pair_sink pair = [&](const char*, std::size_t, const char*, std::size_t) {
    ADD_FAILURE() << "a pair written after the carry stopped";
  };
  char block[40];
  tamrik::output_batch out(sink, block, sizeof block);
  out.carry(pair, 16);
  EXPECT_TRUE(out.carrying());
  out.stop_carrying();
  EXPECT_FALSE(out.carrying());
  out.append("ab", 2);
  // These 4 bytes in all are within the carry of a pipe of 16 and would have been kept while
  // carrying, so the write shows that the stop took effect.
  out.pass_ending_with("cd", 2);
  EXPECT_EQ(writes.bytes, (std::vector<std::string>{"abcd"}));
  EXPECT_TRUE(out.empty());
}

} // namespace
