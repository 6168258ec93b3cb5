// What the scanner asks of the processor: whether it can run the AVX2 path.
// Reading the processor's registers is kept apart from deciding on them, so
// that the decision is tested on processors this one is not.
#ifndef TAMRIK_PROCESSOR_FEATURES_HPP
#define TAMRIK_PROCESSOR_FEATURES_HPP

#include <cstdint>

namespace tamrik {

// The registers that the decision reads, as cpuid and xgetbv give them on
// x86 (leaves and bits as the processor's manual numbers them).
struct processor_registers {
  std::uint32_t highest_leaf; // cpuid leaf 0, eax: the highest leaf there is
  std::uint32_t features;     // cpuid leaf 1, ecx
  std::uint64_t saved_state;  // XCR0: the register state that the system saves;
                              // read only where `features` has OSXSAVE
  std::uint32_t extended;     // cpuid leaf 7 (subleaf 0), ebx; of no meaning
                              // where the highest leaf is below 7
};

// Whether a processor of these registers runs AVX2 and its system saves the
// AVX registers: AVX and OSXSAVE in leaf 1, the SSE and AVX state in XCR0,
// AVX2 in leaf 7.
bool runs_avx2(const processor_registers& registers) noexcept;

// Whether this processor runs AVX2: runs_avx2 on its own registers; false
// on any processor but x86.
bool processor_has_avx2() noexcept;

} // namespace tamrik

#endif
