// Unit tests of the long location: the bytes of an open location kept in
// blocks of their own, each from the loop's memory, none ever resized.
#include "checked_filter.hpp"
#include "long_location.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

tamrik::block_memory memory_of(guarded_memory& memory) {
  return [&memory](void* block, std::size_t size) {
    return memory.resize(block, size);
  };
}

// The stretches that the location hands out, one for each block.
std::vector<std::string> stretches(const tamrik::long_location& held) {
  std::vector<std::string> result;
  held.for_each_stretch(
      [&](const char* bytes, std::size_t size) { result.emplace_back(bytes, size); });
  return result;
}

TEST(long_location, holds_what_it_takes_in_order_a_block_for_each) {
  guarded_memory memory(SIZE_MAX);
  const tamrik::block_memory blocks = memory_of(memory);
  {
    tamrik::long_location held(&blocks);
    EXPECT_TRUE(held.empty());
    ASSERT_TRUE(held.take(":1abc", 5));
    ASSERT_TRUE(held.take("defg", 4));
    ASSERT_TRUE(held.take("h", 1));
    EXPECT_FALSE(held.empty());
    EXPECT_EQ(held.size(), 10u);
    EXPECT_EQ(stretches(held), (std::vector<std::string>{":1abc", "defg", "h"}));
    // The bytes, and for each block a link and a size.
    EXPECT_LE(memory.live(), 10 + 3 * 2 * sizeof(std::size_t));
  }
  EXPECT_EQ(memory.live(), 0u) << "the blocks were not given back";
  EXPECT_EQ(memory.fault(), "");
}

TEST(long_location, turns_only_its_opening_colon_into_a_parenthesis) {
  guarded_memory memory(SIZE_MAX);
  const tamrik::block_memory blocks = memory_of(memory);
  tamrik::long_location held(&blocks);
  held.take(":12", 3);
  held.take(":34", 3);
  held.convert_opening_colon();
  EXPECT_EQ(stretches(held), (std::vector<std::string>{"(12", ":34"}));
}

TEST(long_location, is_empty_again_once_cleared_and_takes_anew) {
  guarded_memory memory(SIZE_MAX);
  const tamrik::block_memory blocks = memory_of(memory);
  tamrik::long_location held(&blocks);
  held.take(":1x", 3);
  held.clear();
  EXPECT_TRUE(held.empty());
  EXPECT_EQ(memory.live(), 0u);
  EXPECT_TRUE(stretches(held).empty());
  held.take(":2y", 3);
  EXPECT_EQ(stretches(held), (std::vector<std::string>{":2y"}));
}

TEST(long_location, without_memory_for_a_block_takes_nothing) {
  guarded_memory memory(100);
  const tamrik::block_memory blocks = memory_of(memory);
  tamrik::long_location held(&blocks);
  ASSERT_TRUE(held.take(":1", 2));
  EXPECT_FALSE(held.take(std::string(200, 'y').data(), 200));
  EXPECT_EQ(held.size(), 2u);
  EXPECT_EQ(stretches(held), (std::vector<std::string>{":1"}));

  // Without memory at all (a held input given none), nothing is ever taken.
  tamrik::long_location unheld(nullptr);
  EXPECT_FALSE(unheld.take(":1", 2));
  EXPECT_TRUE(unheld.empty());
}

} // namespace
