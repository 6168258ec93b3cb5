// What the tests know of the processor and the build, asked here rather than
// of the scanner, whose own answers are what the tests check: whether the
// processor reports AVX2, and which of the scanner's paths must be there.
// Without GoogleTest or a C++ runtime, for tests/scan_agreement.cpp under
// clang-cl as well.
#ifndef TAMRIK_TESTS_PROCESSOR_HPP
#define TAMRIK_TESTS_PROCESSOR_HPP

#include "scan.hpp"

#if defined(_MSC_VER) && defined(_M_X64)
#include <immintrin.h>
#include <intrin.h>
#endif

// Whether the processor says it has AVX2 and the system saves its registers.
inline bool processor_reports_avx2() noexcept {
#if defined(_MSC_VER) && defined(_M_X64)
  // The leaves and bits as the processor's manual gives them: leaf 1, ecx
  // bits 27 (OSXSAVE) and 28 (AVX); XCR0 bits 1 and 2; leaf 7, ebx bit 5.
  int leaf[4] = {};
  __cpuid(leaf, 0);
  const int highest = leaf[0];
  __cpuid(leaf, 1);
  const bool saves_avx =
      (leaf[2] >> 27 & 1) != 0 && (leaf[2] >> 28 & 1) != 0 && (_xgetbv(0) & 0x6) == 0x6;
  if (highest < 7 || !saves_avx) {
    return false;
  }
  __cpuidex(leaf, 7, 0);
  return (leaf[1] >> 5 & 1) != 0;
#elif defined(_MSC_VER)
  return false;
#elif defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

// Whether `path` must be available here: the portable path everywhere, SSE2
// in every x86-64 build, AVX2 as well where the processor has it (the build
// compiles the AVX2 path for every x86-64 target), NEON in every
// little-endian arm64 build. Elsewhere a path must not be: a path taken
// where the processor cannot run it stops the program.
inline bool path_required(tamrik::scan_path path) noexcept {
#if defined(_M_X64) || defined(__x86_64__)
  constexpr bool x86_64 = true;
#else
  constexpr bool x86_64 = false;
#endif
#if defined(_M_ARM64) || (defined(__aarch64__) && !defined(__AARCH64EB__))
  constexpr bool arm64 = true;
#else
  constexpr bool arm64 = false;
#endif
  switch (path) {
  case tamrik::scan_path::portable:
    return true;
  case tamrik::scan_path::sse2:
    return x86_64;
  case tamrik::scan_path::avx2:
    return x86_64 && processor_reports_avx2();
  case tamrik::scan_path::neon:
    return arm64;
  }
  return true;
}

#endif
