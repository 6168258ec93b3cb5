// The scanner's AVX2 path: 32 bytes at a time. The build compiles this file
// alone for AVX2 (see CMakeLists.txt); its searches run only where the
// processor has AVX2, which scan.cpp asks the processor at run time.
#include "scan_blocks.hpp"

#ifdef __AVX2__
#include <immintrin.h>
#endif

namespace tamrik {

#ifdef __AVX2__
namespace {

struct avx2 {
  static __m256i load(const char* at) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
  static std::uint64_t mask(__m256i low, __m256i high) noexcept {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
  }
  static __m256i equal(const char* at, char c) noexcept {
    return _mm256_cmpeq_epi8(load(at), _mm256_set1_epi8(c));
  }
  // The digits, as the bytes that are at most 9 above '0', unsigned.
  static __m256i digits(const char* at) noexcept {
    const __m256i above_zero = _mm256_sub_epi8(load(at), _mm256_set1_epi8('0'));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(above_zero, _mm256_set1_epi8(9)), above_zero);
  }

  static std::uint64_t lf(const char* at) noexcept {
    return mask(equal(at, '\n'), equal(at + 32, '\n'));
  }
  static std::uint64_t colon_or_lf(const char* at) noexcept {
    return mask(_mm256_or_si256(equal(at, ':'), equal(at, '\n')),
                _mm256_or_si256(equal(at + 32, ':'), equal(at + 32, '\n')));
  }
  static std::uint64_t opening(const char* at) noexcept {
    const std::uint64_t colons = mask(equal(at, ':'), equal(at + 32, ':'));
    return colons == 0 ? 0 : colons & mask(digits(at + 1), digits(at + 33));
  }
  static bool any_colon(const char* at) noexcept {
    const __m256i low = _mm256_or_si256(equal(at, ':'), equal(at + 32, ':'));
    const __m256i high = _mm256_or_si256(equal(at + 64, ':'), equal(at + 96, ':'));
    return _mm256_movemask_epi8(_mm256_or_si256(low, high)) != 0;
  }
};

const scanner searches = {find_location<avx2>, find_colon_or_lf<avx2>};

} // namespace
#endif

const scanner* avx2_scanner() noexcept {
#ifdef __AVX2__
  return &searches;
#else
  return nullptr;
#endif
}

} // namespace tamrik
