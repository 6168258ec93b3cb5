// The scanner's AVX2 path: 32 bytes at a time. The build compiles this file
// alone for AVX2 (see CMakeLists.txt); its searches run only where the
// processor has AVX2, which scan.cpp asks the processor at run time.
#include "scan_chunks.hpp"

#ifdef __AVX2__
#include <immintrin.h>
#endif

namespace tamrik {

#ifdef __AVX2__
namespace {

// The bytes looked for, in every lane, made once for a search.
struct avx2 {
  const __m256i lf_byte = _mm256_set1_epi8('\n');
  const __m256i colon_byte = _mm256_set1_epi8(':');
  // Subtracting '0' - 128 (modulo 256) moves the digits '0' to '9' onto the
  // ten lowest signed byte values, -128 to -119, and every other byte above
  // them: AVX2 compares bytes only as signed numbers.
  const __m256i zero_to_lowest = _mm256_set1_epi8('0' - 128);
  const __m256i above_digits = _mm256_set1_epi8(-128 + 10);

  static __m256i load(const char* at) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
  static std::uint64_t mask(__m256i low, __m256i high) noexcept {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
  }
  static __m256i equal(const char* at, __m256i byte) noexcept {
    return _mm256_cmpeq_epi8(load(at), byte);
  }
  // The digits: the bytes below above_digits once moved.
  __m256i digits(const char* at) const noexcept {
    return _mm256_cmpgt_epi8(above_digits, _mm256_sub_epi8(load(at), zero_to_lowest));
  }

  std::uint64_t lf(const char* at) const noexcept {
    return mask(equal(at, lf_byte), equal(at + 32, lf_byte));
  }
  std::uint64_t colon(const char* at) const noexcept {
    return mask(equal(at, colon_byte), equal(at + 32, colon_byte));
  }
  std::uint64_t digit_after(const char* at) const noexcept {
    return mask(digits(at + 1), digits(at + 33));
  }
  bool any_colon(const char* at) const noexcept {
    const __m256i low = _mm256_or_si256(equal(at, colon_byte), equal(at + 32, colon_byte));
    const __m256i high = _mm256_or_si256(equal(at + 64, colon_byte), equal(at + 96, colon_byte));
    return _mm256_movemask_epi8(_mm256_or_si256(low, high)) != 0;
  }
};

const scanner path_scanner = {find_locations<avx2>};

} // namespace
#endif

const scanner* avx2_scanner() noexcept {
#ifdef __AVX2__
  return &path_scanner;
#else
  return nullptr;
#endif
}

} // namespace tamrik
