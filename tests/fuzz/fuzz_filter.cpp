// Fuzzes the filter loop: the input is handed over in pieces, into a buffer
// of a size that the fuzzer chooses as well. The output must equal that of
// the whole input line by line converted; and at every read, all lines
// completed so far must have been written, and nothing that the rule could
// still change.
#include "checked_filter.hpp"
#include "expected_output.hpp"
#include "filter.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool is_right(const checked_run& run, const std::string& expected) {
  return run.fault.empty() && run.written == expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto buffer_size = provider.ConsumeIntegralInRange<std::size_t>(1, 48);
  std::vector<std::size_t> pieces;
  std::string whole;
  while (provider.remaining_bytes() > 0) {
    const auto piece_size = provider.ConsumeIntegralInRange<std::size_t>(0, 512);
    const std::string piece = provider.ConsumeBytesAsString(piece_size);
    pieces.push_back(piece.size());
    whole += piece;
  }

  const std::string expected = expected_output(whole);
  if (!is_right(run_checked(whole, pieces, buffer_size), expected) ||
      !is_right(run_checked(whole, {whole.size()}), expected)) {
    std::abort();
  }
  return 0;
}
