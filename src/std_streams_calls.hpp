// What the standard-stream files of every platform share: the most that one
// call is asked for, the loop that takes a write as far as the output takes
// it, and the drain that reads what is left of an input to its end.
#ifndef TAMRIK_STD_STREAMS_CALLS_HPP
#define TAMRIK_STD_STREAMS_CALLS_HPP

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>

namespace tamrik {

// The most that one call is asked for: the C runtime's calls on Windows take
// an unsigned int and return an int.
constexpr std::size_t largest_call = INT_MAX;

// Writes all of data[0, size) with `write_once(data, size)`, one write of at
// most `size` bytes that returns its count, or -1 with errno set once it has
// failed for good (the platform's call makes an interrupted write again and
// waits while the output is not ready). Returns false when the output is gone,
// with the rest left unwritten.
//
// A write may take less than it is given; the rest goes to the next. An output
// that refuses a write for its size (EMSGSIZE: a datagram or sequenced-packet
// socket takes each write as one datagram, which its send buffer bounds, about
// 212 KB by default on Linux) is given pieces of half the size until it takes
// them: no byte is lost, and no datagram boundary is promised. A write that
// takes none of the bytes it is given is the output's end: it would take none
// the next time either.
template <class WriteOnce>
bool write_all(const char* data, std::size_t size, WriteOnce write_once) noexcept {
  // The most that one write is given: largest_call, or half a write refused for its size.
  std::size_t piece = largest_call;
  while (size > 0) {
    const std::size_t asked = std::min(size, piece);
    const long long done = write_once(data, asked);
    if (done < 0 && errno == EMSGSIZE && asked > 1) {
      piece = asked / 2;
      continue;
    }
    if (done <= 0) {
      return false;
    }
    // In text mode the count is of the bytes given, not of the CRs added.
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

// The drain's block: 64 KiB, a little above the loop's normal read (filter.hpp),
// so that the drain reads at least as fast as the loop would have. It lives
// on the stack while the drain runs, so that the end of a run short of
// memory needs none: a sixteenth of the main thread's 1 MiB.
constexpr std::size_t drain_block_size = std::size_t{64} << 10;

// Whether an input is a console, which the drain leaves alone: a person ends
// the input there with CTRL+Z, and nobody writes behind it. A console is a
// character device whose console mode can be read; every other input is
// drained, a character device that is not a console (NUL, a serial port)
// among them.
constexpr bool is_console(bool character_device, bool has_console_mode) noexcept {
  return character_device && has_console_mode;
}

// Reads with `read_once(block, size)`, one read into block[0, size) that
// returns its count (0 at the end, and when reading fails), into a block of
// drain_block_size, whole every time, and drops what it reads, until a read
// returns 0.
template <class ReadOnce> void drain(ReadOnce read_once) noexcept {
  char block[drain_block_size];
  while (read_once(block, sizeof block) > 0) {
  }
}

} // namespace tamrik

#endif
