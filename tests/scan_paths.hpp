// The scanner's ways of searching, for tests: the list of them, a name for
// each (which GoogleTest prints for a scan_path), and the rule for a test of
// one path: it runs where the path is available, fails where the path must
// exist and is not available, and skips elsewhere.
#ifndef TAMRIK_TESTS_SCAN_PATHS_HPP
#define TAMRIK_TESTS_SCAN_PATHS_HPP

#include "scan.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

inline constexpr tamrik::scan_path paths[] = {tamrik::scan_path::portable, tamrik::scan_path::sse2,
                                              tamrik::scan_path::avx2};

inline std::string path_name(tamrik::scan_path path) {
  switch (path) {
  case tamrik::scan_path::portable:
    return "portable";
  case tamrik::scan_path::sse2:
    return "sse2";
  case tamrik::scan_path::avx2:
    return "avx2";
  }
  return "unknown";
}

namespace tamrik {

// Beside the type, where GoogleTest looks for it.
inline void PrintTo(scan_path path, std::ostream* os) {
  *os << path_name(path);
}

} // namespace tamrik

// Whether the processor says it has AVX2, asked here rather than of the
// scanner, whose own answer is what the tests check.
inline bool processor_reports_avx2() {
#if defined(_MSC_VER)
  return false; // no test build uses MSVC's compiler: AVX2 runs where available
#elif defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

// Whether `path` must be available here: the portable path everywhere, SSE2
// in every x86-64 build, AVX2 as well where the processor has it (the build
// compiles the AVX2 path for every x86-64 target).
inline bool path_required(tamrik::scan_path path) {
#if defined(_M_X64) || defined(__x86_64__)
  constexpr bool x86_64 = true;
#else
  constexpr bool x86_64 = false;
#endif
  switch (path) {
  case tamrik::scan_path::portable:
    return true;
  case tamrik::scan_path::sse2:
    return x86_64;
  case tamrik::scan_path::avx2:
    return x86_64 && processor_reports_avx2();
  }
  return true;
}

// Ends a test of `path` where the path cannot run: as a failure where it must
// exist, so that a wrong availability check fails the tests instead of
// skipping them; as a skip elsewhere.
#define SKIP_UNLESS_AVAILABLE(path)                                                                \
  if (!tamrik::scan_path_available(path)) {                                                        \
    if (path_required(path)) {                                                                     \
      FAIL() << path_name(path) << " must be available here, but the scanner says it is not";      \
    }                                                                                              \
    GTEST_SKIP() << path_name(path) << " is not available on this processor";                      \
  }

#endif
