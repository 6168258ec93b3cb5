// Unit tests of the filter loop's input buffer: what a fill asks for and
// keeps, and what a roll keeps.
#include "input_buffer.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// A source that hands out `input` and notes the room that each read offers.
struct noting_source {
  explicit noting_source(std::string bytes) : input(std::move(bytes)) {}

  std::string input;
  std::size_t given = 0;
  std::vector<std::size_t> asked;

  tamrik::byte_source source() {
    return [this](char* data, std::size_t capacity) {
      asked.push_back(capacity);
      const std::size_t size = std::min(capacity, input.size() - given);
      std::memcpy(data, input.data() + given, size);
      given += size;
      return size;
    };
  }
};

std::string contents(const tamrik::input_buffer& buffer) {
  return std::string(buffer.data(), buffer.size());
}

TEST(input_buffer, fills_its_room_and_no_more_than_it_is_asked) {
  char block[8];
  tamrik::input_buffer buffer(block, sizeof block);
  noting_source from("abcdefghijkl");
  EXPECT_EQ(buffer.room(), 8u);
  EXPECT_EQ(buffer.fill(from.source(), 3), 3u);
  EXPECT_EQ(contents(buffer), "abc");
  EXPECT_EQ(buffer.room(), 5u);
  // Asked for more than the room: the room is all a read may take.
  EXPECT_EQ(buffer.fill(from.source(), 100), 5u);
  EXPECT_EQ(contents(buffer), "abcdefgh");
  EXPECT_EQ(buffer.room(), 0u);
  EXPECT_EQ(from.asked, (std::vector<std::size_t>{3, 5}));
}

TEST(input_buffer, rolls_what_is_held_to_the_front_and_reads_behind_it) {
  char block[8];
  tamrik::input_buffer buffer(block, sizeof block);
  noting_source from("abcdefghijkl");
  buffer.fill(from.source(), 8);
  buffer.roll(5);
  EXPECT_EQ(contents(buffer), "fgh");
  EXPECT_EQ(buffer.room(), 5u);
  buffer.fill(from.source(), 8);
  EXPECT_EQ(contents(buffer), "fghijkl");
  // Nothing before it dropped: what is held stays where it is.
  buffer.roll(0);
  EXPECT_EQ(contents(buffer), "fghijkl");
  EXPECT_EQ(buffer.data(), block);
  // All of it dropped: empty, the whole block to read into.
  buffer.roll(buffer.size());
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_EQ(buffer.room(), 8u);
}

TEST(input_buffer, leaves_what_it_holds_at_the_end_of_the_input) {
  char block[4];
  tamrik::input_buffer buffer(block, sizeof block);
  noting_source from("ab");
  EXPECT_EQ(buffer.fill(from.source(), 4), 2u);
  EXPECT_EQ(buffer.fill(from.source(), 2), 0u);
  EXPECT_EQ(contents(buffer), "ab");
}

} // namespace
