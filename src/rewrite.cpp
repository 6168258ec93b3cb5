#include "rewrite.hpp"

#include <cstring>
#include <utility>

namespace tamrik {

namespace {

// The first colon in line[from, size), or `size` when there is none.
std::size_t next_colon(const char* line, std::size_t from, std::size_t size) noexcept {
  const void* const colon = from < size ? std::memchr(line + from, ':', size - from) : nullptr;
  return colon == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(colon) - line);
}

} // namespace

std::optional<location> find_location(const char* line, std::size_t size) noexcept {
  std::size_t open = next_colon(line, 0, size);
  while (open + 1 < size && !is_digit(line[open + 1])) {
    open = next_colon(line, open + 1, size);
  }
  if (open + 1 >= size) {
    return std::nullopt; // no colon, or one as the last byte
  }
  // The byte behind the opening colon is a digit: the search goes on behind it.
  const std::size_t close = next_colon(line, open + 2, size);
  if (close == size) {
    return std::nullopt;
  }
  return location{open, close};
}

char* copy_converted(char* to, const char* line, std::size_t begin, std::size_t end,
                     location at) noexcept {
  const std::size_t size = end - begin;
  std::memcpy(to, line + begin, size);
  if (at.open >= begin && at.open < end) {
    to[at.open - begin] = '(';
  }
  if (end != at.close + 1) {
    return to + size;
  }
  to[size - 1] = ')';
  to[size] = ':';
  return to + size + conversion_growth;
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
