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

// The primitives of the search (scan_chunks.hpp).
struct avx2 {
  using block = __m256i;
  static constexpr std::size_t width = 32;

  static block load(const char* at) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
  static block equal(block b, char byte) noexcept {
    return _mm256_cmpeq_epi8(b, _mm256_set1_epi8(byte));
  }
  // AVX2 compares bytes only as signed numbers (signed_range).
  static block within(block b, char low, char high) noexcept {
    const signed_range range = signed_range_of(low, high);
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(range.bound),
                             _mm256_sub_epi8(b, _mm256_set1_epi8(range.shift)));
  }
  static block either(block a, block b) noexcept { return _mm256_or_si256(a, b); }
  static bool any(block b) noexcept { return _mm256_movemask_epi8(b) != 0; }
  static std::uint64_t mask(const block (&lanes)[2]) noexcept {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes[0])) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes[1]))} << width;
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
