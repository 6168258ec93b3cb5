// The scanner's SSE2 path: 16 bytes at a time, on every x86-64 processor.
#include "scan_chunks.hpp"

// MSVC's test first: clang-cl defines __SSE2__ as well.
#if defined(_MSC_VER)
#if defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define TAMRIK_SCAN_SSE2 1
#endif
#elif defined(__SSE2__)
#define TAMRIK_SCAN_SSE2 1
#endif

#ifdef TAMRIK_SCAN_SSE2
#include <emmintrin.h>
#endif

namespace tamrik {

#ifdef TAMRIK_SCAN_SSE2
namespace {

// The primitives of the search (scan_chunks.hpp).
struct sse2 {
  using block = __m128i;
  static constexpr std::size_t width = 16;

  static block load(const char* at) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }
  static block equal(block b, char byte) noexcept { return _mm_cmpeq_epi8(b, _mm_set1_epi8(byte)); }
  // SSE2 compares bytes only as signed numbers (signed_range).
  static block within(block b, char low, char high) noexcept {
    const signed_range range = signed_range_of(low, high);
    return _mm_cmplt_epi8(_mm_sub_epi8(b, _mm_set1_epi8(range.shift)), _mm_set1_epi8(range.bound));
  }
  static block either(block a, block b) noexcept { return _mm_or_si128(a, b); }
  static bool any(block b) noexcept { return _mm_movemask_epi8(b) != 0; }
  static std::uint64_t mask(const block (&lanes)[4]) noexcept {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      bits |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(lanes[i]))} << (width * i);
    }
    return bits;
  }
};

const scanner path_scanner = {find_locations<sse2>};

} // namespace
#endif

const scanner* sse2_scanner() noexcept {
#ifdef TAMRIK_SCAN_SSE2
  return &path_scanner;
#else
  return nullptr;
#endif
}

} // namespace tamrik
