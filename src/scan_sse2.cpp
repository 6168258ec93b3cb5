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

// The bytes looked for, in every lane, made once for a search.
struct sse2 {
  const __m128i lf_byte = _mm_set1_epi8('\n');
  const __m128i colon_byte = _mm_set1_epi8(':');
  // Subtracting '0' - 128 (modulo 256) moves the digits '0' to '9' onto the
  // ten lowest signed byte values, -128 to -119, and every other byte above
  // them: SSE2 compares bytes only as signed numbers.
  const __m128i zero_to_lowest = _mm_set1_epi8('0' - 128);
  const __m128i above_digits = _mm_set1_epi8(-128 + 10);

  static __m128i load(const char* at) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }
  static std::uint64_t mask(__m128i b0, __m128i b1, __m128i b2, __m128i b3) noexcept {
    const auto bits = [](__m128i b) {
      return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(b))};
    };
    return bits(b0) | bits(b1) << 16 | bits(b2) << 32 | bits(b3) << 48;
  }
  static __m128i equal(const char* at, __m128i byte) noexcept {
    return _mm_cmpeq_epi8(load(at), byte);
  }
  // The digits: the bytes below above_digits once moved.
  __m128i digits(const char* at) const noexcept {
    return _mm_cmplt_epi8(_mm_sub_epi8(load(at), zero_to_lowest), above_digits);
  }

  std::uint64_t lf(const char* at) const noexcept {
    return mask(equal(at, lf_byte), equal(at + 16, lf_byte), equal(at + 32, lf_byte),
                equal(at + 48, lf_byte));
  }
  std::uint64_t colon(const char* at) const noexcept {
    return mask(equal(at, colon_byte), equal(at + 16, colon_byte), equal(at + 32, colon_byte),
                equal(at + 48, colon_byte));
  }
  std::uint64_t digit_after(const char* at) const noexcept {
    return mask(digits(at + 1), digits(at + 17), digits(at + 33), digits(at + 49));
  }
  bool any_colon(const char* at) const noexcept {
    __m128i any = equal(at, colon_byte);
    for (int block = 1; block < 8; ++block) {
      any = _mm_or_si128(any, equal(at + 16 * block, colon_byte));
    }
    return _mm_movemask_epi8(any) != 0;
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
