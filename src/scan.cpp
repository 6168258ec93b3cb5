// The choice of the scanner's path: each path's searches come from a file of
// their own; here they are taken where this build has them and the processor
// can run them.
#include "scan.hpp"

#include <initializer_list>

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <immintrin.h>
#include <intrin.h>
#endif

namespace tamrik {

// The searches of each path, from its own file; null where this build has
// not got the path.
const scanner* portable_scanner() noexcept;
const scanner* sse2_scanner() noexcept;
const scanner* avx2_scanner() noexcept;

namespace {

// Whether the processor has AVX2 and the system saves its registers. MSVC's
// branch comes first: clang-cl defines __clang__ as well, but links no
// compiler runtime for __builtin_cpu_supports.
bool processor_has_avx2() noexcept {
#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
  int info[4] = {}; // eax, ebx, ecx, edx
  __cpuid(info, 0);
  constexpr int extended_features = 7;
  if (info[0] < extended_features) {
    return false;
  }
  __cpuid(info, 1);
  constexpr int osxsave = 1 << 27, avx = 1 << 28; // in ecx
  // The system saves the SSE and the AVX registers (XCR0 bits 1 and 2).
  constexpr unsigned long long sse_and_avx_state = 6;
  if ((info[2] & (osxsave | avx)) != (osxsave | avx) ||
      (_xgetbv(0) & sse_and_avx_state) != sse_and_avx_state) {
    return false;
  }
  __cpuidex(info, extended_features, 0);
  constexpr int avx2 = 1 << 5; // in ebx
  return (info[1] & avx2) != 0;
#elif defined(_MSC_VER)
  return false;
#elif defined(__x86_64__) || defined(__i386__)
  // Asks the system's saving of the registers as well.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

// The searches of `path` where this build has them and this processor can
// run them (AVX2 is asked of the processor, each time); null otherwise.
const scanner* usable_scanner(scan_path path) noexcept {
  switch (path) {
  case scan_path::portable:
    return portable_scanner();
  case scan_path::sse2:
    return sse2_scanner();
  case scan_path::avx2:
    return processor_has_avx2() ? avx2_scanner() : nullptr;
  }
  return nullptr;
}

} // namespace

bool scan_path_available(scan_path path) noexcept {
  return usable_scanner(path) != nullptr;
}

scan_path fastest_scan_path() noexcept {
  for (const scan_path path : {scan_path::avx2, scan_path::sse2}) {
    if (scan_path_available(path)) {
      return path;
    }
  }
  return scan_path::portable;
}

const scanner& scanner_for(scan_path path) noexcept {
  const scanner* chosen = usable_scanner(path);
  return chosen != nullptr ? *chosen : *usable_scanner(fastest_scan_path());
}

} // namespace tamrik
