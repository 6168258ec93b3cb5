#include "rewrite.hpp"

#include <string_view>

namespace tamrik {

std::size_t rewrite_location(char* line, std::size_t size) noexcept {
  const std::string_view text(line, size);
  constexpr auto npos = std::string_view::npos;

  // The opening colon is the first one whose next byte is an ASCII digit; a
  // colon that ends the line has no next byte and does not qualify.
  std::size_t open = text.find(':');
  while (open != npos && !(open + 1 < size && line[open + 1] >= '0' && line[open + 1] <= '9')) {
    open = text.find(':', open + 1);
  }
  if (open == npos) {
    return no_location;
  }

  // The closing colon is simply the next colon; the byte at open + 1 is a
  // digit, so the search can start behind it.
  const std::size_t close = text.find(':', open + 2);
  if (close == npos) {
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
