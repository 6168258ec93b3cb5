// The table of the scanner's paths, and the choice among them: each path's
// scanner comes from a file of its own; here it is taken where this build
// has it and the processor can run it.
#include "scan.hpp"

#include "processor_features.hpp"

#include <iterator>

namespace tamrik {

namespace {

// For the paths that every processor the build is for can run.
bool every_processor() noexcept {
  return true;
}

// The table, the slowest path first, in the enumeration's order.
constexpr scan_path_row table[] = {
    {scan_path::portable, "portable", portable_scanner, every_processor},
    {scan_path::sse2, "sse2", sse2_scanner, every_processor},
    {scan_path::avx2, "avx2", avx2_scanner, processor_has_avx2},
    {scan_path::neon, "neon", neon_scanner, every_processor},
};

// Each row stands where its path's enumerator says, for row_of.
constexpr bool in_enumeration_order() noexcept {
  for (std::size_t i = 0; i < std::size(table); ++i) {
    if (static_cast<std::size_t>(table[i].path) != i) {
      return false;
    }
  }
  return true;
}
static_assert(in_enumeration_order(), "the table's rows follow the enumeration of scan_path");

const scan_path_row& row_of(scan_path path) noexcept {
  return table[static_cast<std::size_t>(path)];
}

// The scanner of `path` where this build has it and this processor can run
// it; null otherwise.
const scanner* usable_scanner(scan_path path) noexcept {
  const scan_path_row& row = row_of(path);
  const scanner* const built = row.built();
  return built != nullptr && row.processor_runs_it() ? built : nullptr;
}

} // namespace

scan_path_rows scan_path_table() noexcept {
  return {std::begin(table), std::end(table)};
}

const char* scan_path_name(scan_path path) noexcept {
  return row_of(path).name;
}

bool scan_path_built(scan_path path) noexcept {
  return row_of(path).built() != nullptr;
}

bool scan_path_available(scan_path path) noexcept {
  return usable_scanner(path) != nullptr;
}

scan_path fastest_scan_path() noexcept {
  for (auto row = std::end(table); row != std::begin(table);) {
    --row;
    if (scan_path_available(row->path)) {
      return row->path;
    }
  }
  return scan_path::portable;
}

const scanner& scanner_for(scan_path path) noexcept {
  const scanner* chosen = usable_scanner(path);
  return chosen != nullptr ? *chosen : *usable_scanner(fastest_scan_path());
}

} // namespace tamrik
