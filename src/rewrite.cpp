/*
 * Applies the rule to one line: finds both colons, then builds the converted copy apart and moves
 * it into the line.
 */
#include "rewrite.hpp"

#include <cstring>
#include <utility>

namespace tamrik {

std::optional<location> find_location(const char* line, std::size_t size) noexcept {
  const std::size_t open = find_opening_colon(line, 0, size);
  if (open == size) {
    return std::nullopt;
  }
  // In "a:1:" open is 1, so the search starts at 3, behind the digit, and finds the closing colon
  // there.
  const std::size_t close = find_byte(line, open + opening_size, size, colon_byte);
  if (close == size) {
    return std::nullopt;
  }
  return location{open, close};
}

void rewrite_location(std::string& line) {
  const std::optional<location> at = find_location(line.data(), line.size());
  if (!at) {
    return;
  }
  const std::size_t behind = at->close + 1;
  std::string converted(line.size() + conversion_growth, '\0');
  char* const rest = copy_converted(converted.data(), line.data(), 0, behind, *at);
  std::memcpy(rest, line.data() + behind, line.size() - behind);
  line = std::move(converted);
}

} // namespace tamrik
