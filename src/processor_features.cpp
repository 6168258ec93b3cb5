// The decision on the processor's registers, and the reading of them: cpuid
// and xgetbv by MSVC's intrinsics or by GCC's <cpuid.h> and one instruction.
// MSVC's branch comes first: clang-cl defines __clang__ as well.
#include "processor_features.hpp"

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <immintrin.h>
#include <intrin.h>
#define TAMRIK_X86 1
#elif !defined(_MSC_VER) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define TAMRIK_X86 1
#endif

namespace tamrik {

namespace {

constexpr std::uint32_t osxsave = 1u << 27, avx = 1u << 28; // leaf 1, ecx
constexpr std::uint64_t sse_and_avx_state = 0x6;            // XCR0 bits 1 and 2
constexpr std::uint32_t extended_leaf = 7;
constexpr std::uint32_t avx2 = 1u << 5; // leaf 7, ebx

// Whether the system has turned xgetbv on, and so XCR0 may be read.
constexpr bool has_saved_state(std::uint32_t features) noexcept {
  return (features & osxsave) != 0;
}

#if defined(TAMRIK_X86)

struct cpuid_leaf {
  std::uint32_t eax, ebx, ecx, edx;
};

#if defined(_MSC_VER)
cpuid_leaf cpuid(std::uint32_t leaf) noexcept {
  int got[4] = {};
  __cpuidex(got, static_cast<int>(leaf), 0);
  // A name for each register written: an array of another size binds none.
  const auto [eax, ebx, ecx, edx] = got;
  return {static_cast<std::uint32_t>(eax), static_cast<std::uint32_t>(ebx),
          static_cast<std::uint32_t>(ecx), static_cast<std::uint32_t>(edx)};
}

std::uint64_t xcr0() noexcept {
  return _xgetbv(0);
}
#else
// Zeros for a leaf above the highest.
cpuid_leaf cpuid(std::uint32_t leaf) noexcept {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __get_cpuid_count(leaf, 0, &eax, &ebx, &ecx, &edx);
  return {eax, ebx, ecx, edx};
}

std::uint64_t xcr0() noexcept {
  std::uint32_t low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return std::uint64_t{high} << 32 | low;
}
#endif

processor_registers read_registers() noexcept {
  processor_registers registers{};
  registers.highest_leaf = cpuid(0).eax;
  registers.features = cpuid(1).ecx;
  registers.saved_state = has_saved_state(registers.features) ? xcr0() : 0;
  registers.extended = cpuid(extended_leaf).ebx;
  return registers;
}

#endif

} // namespace

bool runs_avx2(const processor_registers& registers) noexcept {
  return (registers.features & avx) != 0 && has_saved_state(registers.features) &&
         (registers.saved_state & sse_and_avx_state) == sse_and_avx_state &&
         registers.highest_leaf >= extended_leaf && (registers.extended & avx2) != 0;
}

bool processor_has_avx2() noexcept {
#if defined(TAMRIK_X86)
  return runs_avx2(read_registers());
#else
  return false;
#endif
}

} // namespace tamrik
