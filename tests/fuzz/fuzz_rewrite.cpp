// Fuzzes the location rule: one input is one line. The result must agree
// with the tests' statement of the rule, find_location must find the
// location that it finds, and the result must differ from the line only in
// the two bytes that become "(" and ")" and the ":" inserted behind the ")".
#include "oracle.hpp"
#include "rewrite.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);

  const std::optional<tamrik::location> at = tamrik::find_location(line.data(), line.size());
  std::string result = line;
  tamrik::rewrite_location(result);

  if (result != oracle_rewrite(line)) {
    std::abort();
  }
  const std::optional<oracle_colons> expected = oracle_location(line);
  if (at.has_value() != expected.has_value()) {
    std::abort();
  }
  if (!at) {
    if (result != line) {
      std::abort();
    }
    return 0;
  }
  const std::size_t open = at->open, close = at->close;
  if (open != expected->first || close != expected->second) {
    std::abort();
  }
  if (close >= size || result.size() != size + 1 ||
      result.compare(close + 2, std::string::npos, line, close + 1, std::string::npos) != 0 ||
      result[close + 1] != ':') {
    std::abort();
  }
  // Exactly two bytes change in place: the opening colon becomes "(", and
  // the closing colon right before the inserted one ")".
  std::size_t changed = 0;
  for (std::size_t i = 0; i <= close; ++i) {
    if (result[i] != line[i]) {
      ++changed;
    }
  }
  if (changed != 2 || result[open] != '(' || result[close] != ')') {
    std::abort();
  }
  return 0;
}
