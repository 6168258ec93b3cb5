// Fuzzes the filter loop: the input is handed over in pieces, into a buffer
// of a size that the fuzzer chooses as well, with a bound on what is held and
// the output carried through a pipe of a size it chooses, or not, and
// searched on each path of the scanner that this processor has. The output
// must equal that of the whole input line by line converted, a location
// longer than the bound left as it is; and at every read that may wait, all
// lines completed so far must have been written, and nothing that the rule
// could still change.
#include "checked_filter.hpp"
#include "expected_output.hpp"
#include "filter.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool is_right(const checked_run& run, const std::string& expected) {
  return run.fault.empty() && run.written == expected;
}

// The paths of the scanner's table that this processor can take: every one
// is run.
std::vector<tamrik::scan_path> available_paths() {
  std::vector<tamrik::scan_path> paths;
  for (const tamrik::scan_path_row& row : tamrik::scan_path_table()) {
    if (tamrik::scan_path_available(row.path)) {
      paths.push_back(row.path);
    }
  }
  return paths;
}

const std::vector<tamrik::scan_path> paths = available_paths();

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::fprintf(stderr, "fuzz_filter: %zu paths:", paths.size());
  for (const tamrik::scan_path path : paths) {
    std::fprintf(stderr, " %s", tamrik::scan_path_name(path));
  }
  std::fprintf(stderr, "\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  // Small buffers put the ends of reads everywhere; up to a few of the
  // scanner's 64-byte chunks.
  const auto read_size = provider.ConsumeIntegralInRange<std::size_t>(1, 200);
  // A bound on what is held of a few buffers, for the locations past it.
  const auto most_held = provider.ConsumeIntegralInRange<std::size_t>(1, 800);
  // A pipe for the carry of a few buffers or none (0), and the read that
  // never waits that refuses it, if one does.
  const auto pipe_size = provider.ConsumeIntegralInRange<std::size_t>(0, 800);
  const auto refused_at = provider.ConsumeIntegralInRange<std::size_t>(0, 64);
  std::vector<std::size_t> pieces;
  std::string whole;
  while (provider.remaining_bytes() > 0) {
    const auto piece_size = provider.ConsumeIntegralInRange<std::size_t>(0, 512);
    const std::string piece = provider.ConsumeBytesAsString(piece_size);
    pieces.push_back(piece.size());
    whole += piece;
  }

  const std::string expected = expected_output(whole);
  const std::string expected_bounded =
      expected_output(whole, false, std::max({most_held, read_size, std::size_t{2}}));
  for (const tamrik::scan_path path : paths) {
    run_setup setup{read_size, path, most_held};
    setup.carry = {pipe_size, refused_at == 0 ? SIZE_MAX : refused_at};
    if (!is_right(run_checked(whole, pieces, setup), expected_bounded) ||
        !is_right(run_checked(whole, {whole.size()}, tamrik::default_read_size, path), expected)) {
      std::abort();
    }
  }
  return 0;
}
