// Fuzzes the filter loop: the input is handed over in pieces, into a buffer
// of a size that the fuzzer chooses as well. The output must equal that of
// the whole input line by line converted; and at every read, all lines
// completed so far must have been written, and nothing that the rule could
// still change.
#include "expected_output.hpp"
#include "filter.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string filtered(const std::vector<std::string>& pieces, std::size_t buffer_size,
                     const std::string& expected) {
  std::string given, written;
  std::size_t next = 0, at = 0;
  tamrik::filter(
      [&](char* data, std::size_t capacity) -> std::size_t {
        const std::string completed = expected_output(given, true);
        if (capacity == 0 || written.compare(0, completed.size(), completed) != 0 ||
            expected.compare(0, written.size(), written) != 0) {
          std::abort();
        }
        while (next < pieces.size() && at == pieces[next].size()) {
          ++next;
          at = 0;
        }
        if (next == pieces.size()) {
          return 0;
        }
        const std::size_t size = std::min(capacity, pieces[next].size() - at);
        std::memcpy(data, pieces[next].data() + at, size);
        given.append(data, size);
        at += size;
        return size;
      },
      [&](const char* data, std::size_t size) { written.append(data, size); }, buffer_size);
  return written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto buffer_size = provider.ConsumeIntegralInRange<std::size_t>(1, 48);
  std::vector<std::string> pieces;
  std::string whole;
  while (provider.remaining_bytes() > 0) {
    const auto piece_size = provider.ConsumeIntegralInRange<std::size_t>(0, 512);
    pieces.push_back(provider.ConsumeBytesAsString(piece_size));
    whole += pieces.back();
  }

  const std::string expected = expected_output(whole);
  if (filtered(pieces, buffer_size, expected) != expected ||
      filtered({whole}, tamrik::default_buffer_size, expected) != expected) {
    std::abort();
  }
  return 0;
}
