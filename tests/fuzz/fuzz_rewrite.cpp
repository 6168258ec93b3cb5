// Fuzzes the location rule: one input is one line. The result must agree
// with the independent statements of the rule, and differ from the line only
// in the two bytes that become "(" and ")" and the ":" inserted behind the
// ")", where find_location says they are.
#include "oracle.hpp"
#include "rewrite.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The regex engine recurses once a byte; longer lines would test its stack,
  // and the rule does nothing differently on them.
  if (size > 1024) {
    return 0;
  }
  const std::string line(reinterpret_cast<const char*>(data), size);

  const std::optional<tamrik::location> at = tamrik::find_location(line.data(), line.size());
  std::string result = line;
  tamrik::rewrite_location(result);

  if (result != oracle_rewrite(line) || result != oracle_rewrite_any_length(line)) {
    std::abort();
  }
  if (!at) {
    if (result != line) {
      std::abort();
    }
    return 0;
  }
  const std::size_t open = at->open, close = at->close;
  if (close >= size || result.size() != size + 1 ||
      result.compare(close + 2, std::string::npos, line, close + 1, std::string::npos) != 0 ||
      result[close + 1] != ':') {
    std::abort();
  }
  // Exactly two bytes change in place: an opening colon before a digit
  // becomes "(", and the closing colon right before the inserted one ")".
  std::size_t changed = 0;
  for (std::size_t i = 0; i <= close; ++i) {
    if (result[i] != line[i]) {
      ++changed;
    }
  }
  if (changed != 2 || line[open] != ':' || result[open] != '(' || open + 1 >= close ||
      line[open + 1] < '0' || line[open + 1] > '9' || line[close] != ':' || result[close] != ')' ||
      line.find(':', open + 1) != close) {
    std::abort();
  }
  return 0;
}
