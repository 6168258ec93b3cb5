// The scanner's paths, for tests: those that this build has (from the
// scanner's table), a name for each that GoogleTest prints, and the rule for
// a test of one path: it runs where the path is available, fails where the
// path must exist (processor.hpp) and is not available, and skips where the
// processor cannot run it.
#ifndef TAMRIK_TESTS_SCAN_PATHS_HPP
#define TAMRIK_TESTS_SCAN_PATHS_HPP

#include "processor.hpp"
#include "scan.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// The paths of the table that this build has, the slowest first: a path
// that it has not got is not made into tests at all.
inline std::vector<tamrik::scan_path> built_paths() {
  std::vector<tamrik::scan_path> paths;
  for (const tamrik::scan_path_row& row : tamrik::scan_path_table()) {
    if (tamrik::scan_path_built(row.path)) {
      paths.push_back(row.path);
    }
  }
  return paths;
}

namespace tamrik {

// Beside the type, where GoogleTest looks for it.
inline void PrintTo(scan_path path, std::ostream* os) {
  *os << scan_path_name(path);
}

} // namespace tamrik

// Ends a test of `path` where the path cannot run: as a failure where it must
// exist, so that a wrong availability check fails the tests instead of
// skipping them; as a skip elsewhere.
#define SKIP_UNLESS_AVAILABLE(path)                                                                \
  if (!tamrik::scan_path_available(path)) {                                                        \
    if (path_required(path)) {                                                                     \
      FAIL() << tamrik::scan_path_name(path)                                                       \
             << " must be available here, but the scanner says it is not";                         \
    }                                                                                              \
    GTEST_SKIP() << tamrik::scan_path_name(path) << " is not available on this processor";         \
  }

#endif
