// The scanner's NEON path: 16 bytes at a time, on every arm64 processor
// (Advanced SIMD is part of the architecture), little-endian.
#include "scan_chunks.hpp"

#if defined(_MSC_VER)
#if defined(_M_ARM64)
#define TAMRIK_SCAN_NEON 1
#endif
#elif defined(__aarch64__) && defined(__ARM_NEON) && !defined(__AARCH64EB__)
#define TAMRIK_SCAN_NEON 1
#endif

#ifdef TAMRIK_SCAN_NEON
#if defined(_MSC_VER)
#include <arm64_neon.h>
#else
#include <arm_neon.h>
#endif
#endif

namespace tamrik {

#ifdef TAMRIK_SCAN_NEON
namespace {

std::uint8_t as_byte(char c) noexcept {
  return static_cast<std::uint8_t>(c);
}

// The primitives of the search (scan_chunks.hpp).
struct neon {
  using block = uint8x16_t;
  static constexpr std::size_t width = 16;

  static block load(const char* at) noexcept {
    return vld1q_u8(reinterpret_cast<const std::uint8_t*>(at));
  }
  static block equal(block b, char byte) noexcept { return vceqq_u8(b, vdupq_n_u8(as_byte(byte))); }
  static block within(block b, char low, char high) noexcept {
    const auto span = static_cast<std::uint8_t>(as_byte(high) - as_byte(low));
    return vcleq_u8(vsubq_u8(b, vdupq_n_u8(as_byte(low))), vdupq_n_u8(span));
  }
  static block either(block a, block b) noexcept { return vorrq_u8(a, b); }
  static bool any(block b) noexcept { return vmaxvq_u8(b) != 0; }
  // NEON has no instruction that gathers a bit from each lane: each lane
  // keeps the bit of its place among eight (1, 2, 4, ... 128), and three
  // rounds of pairwise sums fold the 64 lanes into 8 bytes, byte k for
  // lanes 8k to 8k + 7.
  static std::uint64_t mask(const block (&lanes)[4]) noexcept {
    const block place = vreinterpretq_u8_u64(vdupq_n_u64(0x8040201008040201));
    const block low = vpaddq_u8(vandq_u8(lanes[0], place), vandq_u8(lanes[1], place));
    const block high = vpaddq_u8(vandq_u8(lanes[2], place), vandq_u8(lanes[3], place));
    const block quarters = vpaddq_u8(low, high);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(quarters, quarters)), 0);
  }
};

const scanner path_scanner = {find_locations<neon>};

} // namespace
#endif

const scanner* neon_scanner() noexcept {
#ifdef TAMRIK_SCAN_NEON
  return &path_scanner;
#else
  return nullptr;
#endif
}

} // namespace tamrik
