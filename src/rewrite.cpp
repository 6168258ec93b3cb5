#include "rewrite.hpp"

namespace tamrik {

namespace {

// The first colon in line[from, size), or no_location. A plain loop: the
// filter loop hands the rule only the span from an opening colon to its
// closing colon, a few bytes, where a library search costs more to call
// than it saves.
std::size_t next_colon(const char* line, std::size_t from, std::size_t size) noexcept {
  for (; from < size; ++from) {
    if (line[from] == ':') {
      return from;
    }
  }
  return no_location;
}

// The offset of the opening colon of line[0, size), or no_location.
std::size_t opening_colon(const char* line, std::size_t size) noexcept {
  std::size_t open = next_colon(line, 0, size);
  while (open != no_location &&
         !(open + 1 < size && line[open + 1] >= '0' && line[open + 1] <= '9')) {
    open = next_colon(line, open + 1, size);
  }
  return open;
}

} // namespace

std::size_t rewrite_location(char* line, std::size_t size) noexcept {
  const std::size_t open = opening_colon(line, size);
  if (open == no_location) {
    return no_location;
  }

  // The closing colon is simply the next colon; the byte at open + 1 is a
  // digit, so the search can start behind it.
  const std::size_t close = next_colon(line, open + 2, size);
  if (close == no_location) {
    return no_location;
  }

  line[open] = '(';
  line[close] = ')';
  return close + 1;
}

void rewrite_location(std::string& line) {
  const std::size_t colon_at = rewrite_location(line.data(), line.size());
  if (colon_at != no_location) {
    line.insert(colon_at, 1, ':');
  }
}

} // namespace tamrik
