#include "rewrite.hpp"

#include <string_view>

namespace tamrik {

std::size_t opening_colon(const char* line, std::size_t size) noexcept {
  const std::string_view text(line, size);
  std::size_t open = text.find(':');
  while (open != std::string_view::npos &&
         !(open + 1 < size && line[open + 1] >= '0' && line[open + 1] <= '9')) {
    open = text.find(':', open + 1);
  }
  return open == std::string_view::npos ? no_location : open;
}

std::size_t rewrite_location(char* line, std::size_t size) noexcept {
  const std::size_t open = opening_colon(line, size);
  if (open == no_location) {
    return no_location;
  }

  // The closing colon is simply the next colon; the byte at open + 1 is a
  // digit, so the search can start behind it.
  const std::size_t close = std::string_view(line, size).find(':', open + 2);
  if (close == std::string_view::npos) {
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
