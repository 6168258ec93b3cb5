// Each scan path that this build and processor have, run beside the portable
// path on random buffers: every call must find the same locations and stop
// at the same place. A path that must be there (processor.hpp) and is not
// fails, and so does a choice of any but the fastest of them. Prints how
// many calls were compared; exits 1 at the first fault, 0 when there was
// none.
//
// Built natively with the tests, and with clang-cl against MinGW-w64's
// import libraries (tests/check_clang_cl.cmake), linked without a C++
// runtime: so it holds nothing that needs one (no allocation, no
// exceptions, no iostreams), and keeps its buffers in static storage.
#include "processor.hpp"
#include "scan.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

using tamrik::location;
using tamrik::scan_path;
using tamrik::scan_position;

// Long enough for several 64-byte chunks and a padded last one.
constexpr std::size_t longest_buffer = 300;
constexpr int buffers_per_path = 100000;

// xorshift64: the same buffers on every run and every compiler.
struct random_bytes {
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  std::uint64_t next() noexcept {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  std::size_t below(std::size_t bound) noexcept { return static_cast<std::size_t>(next() % bound); }
};

// Bytes that make and break locations often: colons, digits, LFs.
void fill(char* data, std::size_t size, random_bytes& random) noexcept {
  static const char alphabet[] = {':', ':', ':', '0', '1', '9', '\n', 'a', ' ', '(', '\0', '\xff'};
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = alphabet[random.below(sizeof alphabet)];
  }
}

bool same_position(const scan_position& a, const scan_position& b) noexcept {
  return a.at == b.at && a.state == b.state &&
         (a.state != tamrik::line_state::open || a.open == b.open);
}

// A line of text and a word (fputs: printf is MinGW-w64's own, in a library
// that clang-cl does not link).
void print(const char* text, const char* word) {
  std::fputs(text, stdout);
  std::fputs(word, stdout);
  std::fputs("\n", stdout);
}

void print(const char* text, unsigned long long number) {
  char digits[24] = {};
  std::to_chars(digits, digits + sizeof digits - 1, number);
  print(text, digits);
}

// Runs `path` and the portable path through one buffer in calls of random
// room, from the start to its end; returns the calls compared, or -1 at the
// first difference.
long compare_on(const char* data, std::size_t size, scan_path path, random_bytes& random) {
  const tamrik::scanner& tried = tamrik::scanner_for(path);
  const tamrik::scanner& portable = tamrik::scanner_for(scan_path::portable);
  constexpr std::size_t most_room = 8;
  static location tried_found[most_room], portable_found[most_room];
  scan_position tried_at{0, 0, tamrik::line_state::seeking};
  scan_position portable_at = tried_at;
  long calls = 0;
  while (portable_at.at < size) {
    const std::size_t room = 1 + random.below(most_room);
    const std::size_t tried_count = tried.find_locations(data, size, tried_at, tried_found, room);
    const std::size_t portable_count =
        portable.find_locations(data, size, portable_at, portable_found, room);
    ++calls;
    bool same = tried_count == portable_count && same_position(tried_at, portable_at);
    for (std::size_t i = 0; same && i < tried_count; ++i) {
      same = tried_found[i].open == portable_found[i].open &&
             tried_found[i].close == portable_found[i].close;
    }
    if (!same) {
      print("differs from the portable path on a buffer of size ", size);
      print("  the call with room ", room);
      print("  the portable path stopped at ", portable_at.at);
      print("  this path stopped at ", tried_at.at);
      return -1;
    }
  }
  return calls;
}

// Whether the program takes the fastest path that must be here (the table
// lists the slowest first).
bool takes_the_fastest_path() {
  scan_path fastest = scan_path::portable;
  for (const tamrik::scan_path_row& row : tamrik::scan_path_table()) {
    if (path_required(row.path)) {
      fastest = row.path;
    }
  }
  if (tamrik::fastest_scan_path() == fastest) {
    return true;
  }
  print("the fastest path must be ", tamrik::scan_path_name(fastest));
  print("  but is ", tamrik::scan_path_name(tamrik::fastest_scan_path()));
  return false;
}

} // namespace

int main() {
  static char buffer[longest_buffer];
  unsigned long long compared = 0;
  if (!takes_the_fastest_path()) {
    std::fflush(stdout);
    return 1;
  }
  for (const tamrik::scan_path_row& row : tamrik::scan_path_table()) {
    const scan_path path = row.path;
    if (!tamrik::scan_path_available(path)) {
      if (path_required(path)) {
        print("must be available here, but is not: ", row.name);
        std::fflush(stdout);
        return 1;
      }
      print("not available here: ", row.name);
      continue;
    }
    if (path == scan_path::portable) {
      continue;
    }
    random_bytes random;
    for (int n = 0; n < buffers_per_path; ++n) {
      const std::size_t size = random.below(longest_buffer + 1);
      fill(buffer, size, random);
      const long calls = compare_on(buffer, size, path, random);
      if (calls < 0) {
        print("  the path: ", row.name);
        std::fflush(stdout);
        return 1;
      }
      compared += static_cast<unsigned long long>(calls);
    }
    print("agrees with the portable path: ", row.name);
  }
  print("calls compared: ", compared);
  std::fflush(stdout);
  return 0;
}
