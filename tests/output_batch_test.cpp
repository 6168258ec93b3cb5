// Unit tests of the output batch: what it collects, when it hands it on, and
// the writes that it makes from where the bytes lie.
#include "long_location.hpp"
#include "output_batch.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The writes that the sink was handed, each with where its bytes lay.
struct recorded_writes {
  std::vector<std::string> bytes;
  // Kept only to compare addresses: an entry equal to the caller's own pointer shows that the
  // bytes were written without a copy into the block.
  std::vector<const char*> from;

  // The sink captures this object by address, so the object must stay in place for as long as the
  // sink is called.
  tamrik::byte_sink sink() {
    return [this](const char* data, std::size_t size) {
      // Copied at once, since the batch may fill its block anew after the write.
      bytes.emplace_back(data, size);
      from.push_back(data);
    };
  }
};

TEST(output_batch, collects_until_sent_and_sends_once) {
  recorded_writes writes;
  const tamrik::byte_sink sink = writes.sink();
  char block[16];
  tamrik::output_batch out(sink, block, sizeof block);
  out.append("abc", 3);
  out.append("de", 2);
  EXPECT_TRUE(writes.bytes.empty());
  out.send();
  // The first send emptied the batch, so this one must not reach the sink, not even with a write
  // of no bytes.
  out.send();
  EXPECT_EQ(writes.bytes, (std::vector<std::string>{"abcde"}));
}

TEST(output_batch, sends_what_it_holds_first_where_more_does_not_fit_what_is_left) {
  recorded_writes writes;
  const tamrik::byte_sink sink = writes.sink();
  // A guard behind the block: nothing is written past it.
  char block[12] = "########+++";
  tamrik::output_batch out(sink, block, 8);
  out.append("abcde", 5);
  // 5 + 4 bytes exceed the room of 8, so "abcde" goes out now; "fghi" then fits the emptied block
  // and waits for the send.
  out.append("fghi", 4);
  out.send();
  EXPECT_EQ(writes.bytes, (std::vector<std::string>{"abcde", "fghi"}));
  EXPECT_EQ(std::string(block + 8), "+++");
}

TEST(output_batch, passes_bytes_larger_than_its_room_on_from_where_they_lie) {
  recorded_writes writes;
  const tamrik::byte_sink sink = writes.sink();
  char block[8];
  tamrik::output_batch out(sink, block, sizeof block);
  out.append("ab", 2);
  const std::string large(20, 'x');
  out.append(large.data(), large.size());
  // No send is called here: the 20 bytes can't fit in 8, so they go out at once, behind the held
  // "ab" to keep the order.
  EXPECT_EQ(writes.bytes, (std::vector<std::string>{"ab", large}));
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
  // The result is an offset into the data, one past the last closing colon, not the count of bytes
  // produced: 10 are consumed, 12 written.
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
  // Resumes at the 4 returned before, while the location's offsets still count from the start of
  // the data. The held bytes grow from 5 to 10, then by the 7 of " x\n(2):" to 17.
  EXPECT_EQ(out.append_located(data.data(), 4, found + 1, 1), 10u);
  out.send();
  EXPECT_EQ(writes.bytes, (std::vector<std::string>{"lead\na(1): x\n(2):"}));
  EXPECT_EQ(std::string(block + 17), "+++");
}

TEST(output_batch, converts_no_byte_for_an_opening_colon_ahead_of_the_buffer) {
  recorded_writes writes;
  const tamrik::byte_sink sink = writes.sink();
  const std::string data = "23:4: m\n";
  // Only the closing colon, at offset 2, lies in this data, so "23:" becomes "23):" and no "(" is
  // written.
  const tamrik::location found[] = {{tamrik::opened_ahead, 2}};
  char block[16];
  tamrik::output_batch out(sink, block, sizeof block);
  EXPECT_EQ(out.append_located(data.data(), 0, found, 1), 3u);
  out.send_ending_with(data.data() + 3, data.size() - 3);
  EXPECT_EQ(writes.bytes, (std::vector<std::string>{"23):4: m\n"}));
}

TEST(output_batch, ends_a_send_with_bytes_from_where_they_lie_when_it_holds_none) {
  recorded_writes writes;
  const tamrik::byte_sink sink = writes.sink();
  char block[8];
  tamrik::output_batch out(sink, block, sizeof block);
  const std::string rest = "plain line\n";
  out.send_ending_with(rest.data(), rest.size());
  // With nothing held and nothing to add, no write may follow.
  out.send_ending_with(rest.data(), 0);
  EXPECT_EQ(writes.bytes, (std::vector<std::string>{rest}));
  EXPECT_EQ(writes.from[0], rest.data());
  out.append("ab", 2);
  // Held bytes and ending fit the block together, so they leave as one write.
  out.send_ending_with("cd", 2);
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
    // The old block can be ignored because a long location never resizes one; each request is for
    // a new block.
    return std::malloc(size);
  };
  tamrik::long_location held(&memory);
  held.take(":1yy", 4);
  held.take("yyyy", 4);
  char block[8];
  tamrik::output_batch out(sink, block, sizeof block);
  out.append("a.src", 5);
  out.send_long_location(held);
  // The opening colon is still ":", as sending converts nothing by itself.
  EXPECT_EQ(writes.bytes, (std::vector<std::string>{"a.src", ":1yy", "yyyy"}));
}

} // namespace
