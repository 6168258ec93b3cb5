#include "scan.hpp"

#include <cstring>
#include <initializer_list>

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <immintrin.h>
#include <intrin.h>
#endif

namespace tamrik {

// The vector paths, each from its own file; null where this build has not
// got the path.
const scanner* sse2_scanner() noexcept;
const scanner* avx2_scanner() noexcept;

namespace {

// --- The portable path -------------------------------------------------------

std::size_t portable_find(const char* data, std::size_t from, std::size_t to, char c) noexcept {
  const void* found = from < to ? std::memchr(data + from, c, to - from) : nullptr;
  return found == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(found) - data);
}

std::size_t portable_find_opening(const char* data, std::size_t from, std::size_t to) noexcept {
  // Only colons before the last byte have their next byte at hand.
  if (to - from < 2) {
    return to;
  }
  for (std::size_t colon = portable_find(data, from, to - 1, ':'); colon + 1 < to;
       colon = portable_find(data, colon + 1, to - 1, ':')) {
    if (data[colon + 1] >= '0' && data[colon + 1] <= '9') {
      return colon;
    }
  }
  return to;
}

std::size_t portable_find_colon_or_lf(const char* data, std::size_t from, std::size_t to) noexcept {
  while (from < to && data[from] != ':' && data[from] != '\n') {
    ++from;
  }
  return from;
}

std::size_t portable_find_locations(const char* data, std::size_t to, scan_position& from,
                                    location* found, std::size_t room) noexcept {
  std::size_t count = 0;
  std::size_t at = from.at;
  while (count < room) {
    if (from.state == line_state::settled) {
      at = portable_find(data, at, to, '\n');
      if (at == to) {
        break;
      }
      ++at;
      from.state = line_state::seeking;
    }
    if (from.state == line_state::seeking) {
      from.open = portable_find_opening(data, at, to);
      if (from.open == to) {
        at = to;
        break;
      }
      at = from.open + 2; // behind its digit
      from.state = line_state::open;
    }
    at = portable_find_colon_or_lf(data, at, to);
    if (at == to) {
      break;
    }
    if (data[at] == ':') {
      found[count++] = {from.open, at};
      from.state = line_state::settled;
    } else {
      from.state = line_state::seeking;
    }
    ++at;
  }
  from.at = at;
  return count;
}

const scanner portable = {portable_find_locations};

// --- Choosing a path -----------------------------------------------------------

bool processor_has_avx2() noexcept {
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
  // Also says whether the system saves the AVX registers.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
  int info[4] = {};
  __cpuid(info, 0);
  if (info[0] < 7) {
    return false;
  }
  __cpuid(info, 1);
  constexpr int osxsave = 1 << 27, avx = 1 << 28;
  if ((info[2] & (osxsave | avx)) != (osxsave | avx) || (_xgetbv(0) & 6) != 6) {
    return false;
  }
  __cpuidex(info, 7, 0);
  return (info[1] & (1 << 5)) != 0;
#else
  return false;
#endif
}

const scanner* built_in(scan_path path) noexcept {
  switch (path) {
  case scan_path::portable:
    return &portable;
  case scan_path::sse2:
    return sse2_scanner();
  case scan_path::avx2:
    return processor_has_avx2() ? avx2_scanner() : nullptr;
  }
  return nullptr;
}

} // namespace

bool scan_path_available(scan_path path) noexcept {
  return built_in(path) != nullptr;
}

scan_path fastest_scan_path() noexcept {
  for (const scan_path path : {scan_path::avx2, scan_path::sse2}) {
    if (scan_path_available(path)) {
      return path;
    }
  }
  return scan_path::portable;
}

const scanner& scanner_for(scan_path path) noexcept {
  const scanner* chosen = built_in(path);
  return chosen != nullptr ? *chosen : *built_in(fastest_scan_path());
}

} // namespace tamrik
