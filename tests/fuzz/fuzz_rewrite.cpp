// Fuzzes the location rule: one input is one line. The result must agree
// with the regex statement of the rule, and differ from the line only in the
// two bytes that become "(" and ")" and the ":" inserted behind the ")".
#include "oracle.hpp"
#include "rewrite.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The regex engine recurses once a byte; longer lines would test its stack,
  // and the rule does nothing differently on them.
  if (size > 1024) {
    return 0;
  }
  const std::string line(reinterpret_cast<const char*>(data), size);

  std::string marked = line;
  const std::size_t colon_at = tamrik::rewrite_location(marked.data(), marked.size());
  std::string result = line;
  tamrik::rewrite_location(result);

  if (result != oracle_rewrite(line)) {
    std::abort();
  }
  if (colon_at == tamrik::no_location) {
    if (marked != line || result != line) {
      std::abort();
    }
    return 0;
  }
  if (colon_at == 0 || colon_at > size || result.size() != size + 1 ||
      result != marked.substr(0, colon_at) + ':' + marked.substr(colon_at)) {
    std::abort();
  }
  // Exactly two bytes change in place: an opening colon before a digit
  // becomes "(", and the closing colon right before the insertion point ")".
  std::size_t changed = 0, open = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (marked[i] != line[i]) {
      if (changed == 0) {
        open = i;
      }
      ++changed;
    }
  }
  const std::size_t close = colon_at - 1;
  if (changed != 2 || line[open] != ':' || marked[open] != '(' || open + 1 >= close ||
      line[open + 1] < '0' || line[open + 1] > '9' || line[close] != ':' || marked[close] != ')' ||
      line.find(':', open + 1) != close) {
    std::abort();
  }
  return 0;
}
