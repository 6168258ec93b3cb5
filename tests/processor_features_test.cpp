// The decision on the processor's registers, for processors this one is not:
// a table of registers, each with what the decision must say; and on this
// processor, the decision on its own registers against what the tests ask of
// it themselves (processor.hpp). Exits 1 at the first fault, 0 when there
// was none.
//
// Built natively with the tests, and with clang-cl for the MSVC branch
// (tests/check_clang_cl.cmake), linked without a C++ runtime: so it holds
// nothing that needs one.
#include "processor.hpp"
#include "processor_features.hpp"

#include <cstdint>
#include <cstdio>

namespace {

using tamrik::processor_registers;

constexpr std::uint32_t osxsave = 1u << 27, avx = 1u << 28; // leaf 1, ecx
constexpr std::uint64_t xmm_state = 1u << 1, ymm_state = 1u << 2;
constexpr std::uint32_t avx2 = 1u << 5; // leaf 7, ebx
constexpr std::uint32_t every_bit = 0xffffffffu;

constexpr std::uint64_t every_state = ~std::uint64_t{0};

struct registers_case {
  const char* name;
  processor_registers registers;
  bool avx2;
};

// Each case that lacks AVX2 takes one thing away from a processor that has
// every other bit set, so that a test of the wrong bit shows.
const registers_case cases[] = {
    {"AVX2, nothing else", {7, osxsave | avx, xmm_state | ymm_state, avx2}, true},
    {"AVX2, every other bit set", {7, every_bit, every_state, every_bit}, true},
    {"AVX2 at a highest leaf above 7", {0x20, osxsave | avx, xmm_state | ymm_state, avx2}, true},
    {"no AVX", {7, every_bit & ~avx, every_state, every_bit}, false},
    {"AVX without OSXSAVE", {7, every_bit & ~osxsave, every_state, every_bit}, false},
    {"OSXSAVE, XCR0 without the YMM state",
     {7, every_bit, every_state & ~ymm_state, every_bit},
     false},
    {"OSXSAVE, XCR0 without the XMM state",
     {7, every_bit, every_state & ~xmm_state, every_bit},
     false},
    {"no leaf 7", {6, every_bit, every_state, every_bit}, false},
    {"leaf 7 without AVX2", {7, every_bit, every_state, every_bit & ~avx2}, false},
    {"nothing", {0, 0, 0, 0}, false},
};

// fputs: printf is MinGW-w64's own, in a library that clang-cl does not link.
void print(const char* text, const char* word) {
  std::fputs(text, stdout);
  std::fputs(word, stdout);
  std::fputs("\n", stdout);
}

} // namespace

int main() {
  int faults = 0;
  for (const registers_case& c : cases) {
    if (tamrik::runs_avx2(c.registers) != c.avx2) {
      print(c.avx2 ? "must run AVX2, but is said not to: " : "must not run AVX2, but is said to: ",
            c.name);
      ++faults;
    }
  }
  if (tamrik::processor_has_avx2() != processor_reports_avx2()) {
    print("this processor, asked by the tests, reports AVX2: ",
          processor_reports_avx2() ? "yes, but the decision says no"
                                   : "no, but the decision says yes");
    ++faults;
  }
  print("this processor runs AVX2: ", tamrik::processor_has_avx2() ? "yes" : "no");
  std::fflush(stdout);
  return faults == 0 ? 0 : 1;
}
