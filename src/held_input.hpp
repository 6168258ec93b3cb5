// What the filter loop holds between reads: the input buffer's bytes, an
// open location that outgrew the buffer (the long location, ahead of it),
// where the search stands in them, and the bound on all of it. It moves its
// own bytes and keeps its offsets right as it does.
#ifndef TAMRIK_HELD_INPUT_HPP
#define TAMRIK_HELD_INPUT_HPP

#include "byte_io.hpp"
#include "input_buffer.hpp"
#include "location.hpp"
#include "long_location.hpp"
#include "output_batch.hpp"
#include "scan.hpp"

#include <cstddef>

namespace tamrik {

// The locations that one search finds: at[0, count). A call of the scanner
// is paid once for as many as `most` location lines (each at least four
// bytes of input); 256 of them take 4 KiB of stack.
struct found_locations {
  static constexpr std::size_t most = 256;
  location at[most];
  std::size_t count = 0;
  // The search stopped at the last of `most`, not at the buffer's end.
  bool full() const noexcept { return count == most; }
};

// The invariant, which every operation keeps (asserted in debug and
// sanitized builds, and checked by tests/held_input_test.cpp):
//   - what is held stays within the bound: the long location's bytes and
//     the buffer's together are at most most_held_;
//   - every offset lies within the buffer: the search's position at or
//     before its end, an opening colon in it before the position;
//   - an open location ahead of the buffer is what `opened_ahead` means:
//     the long location holds bytes exactly while the search stands in a
//     location open with opened_ahead as its opening colon.
class held_input {
public:
  // Holds nothing yet: the empty buffer `input`, a long location taking its
  // blocks from `memory` (null: none), and the bound `most_held`, at least
  // the buffer's size.
  held_input(input_buffer input, const block_memory* memory, std::size_t most_held) noexcept;

  // The buffer's bytes: what is held from earlier reads, then the last read.
  const char* data() const noexcept { return input_.data(); }
  std::size_t size() const noexcept { return input_.size(); }

  // What the next read may take: the buffer's room, and no more than keeps
  // what is held within the bound. At least 1 between reads.
  std::size_t read_room() const noexcept;

  // Reads once into the read room, asking for no more than `most` bytes
  // (at least 1); returns the count, 0 at the end of the input.
  std::size_t fill(const byte_source& read, std::size_t most);

  // Reads once into the read room with a read that never waits: what it
  // found.
  ready_bytes fill_ready(const ready_source& read);

  // Searches on through the buffer, as the scanner `path` does, into
  // `found`, and sends the long location once the search decides it: it
  // goes out to `out` before any of the buffer's bytes, converted where the
  // first location found is the one it opened, unchanged where its line
  // ended.
  void find_locations_sending_ahead(const scanner& path, found_locations& found, output_batch& out);

  // Where the bytes that the rule may still need begin in the searched
  // buffer: an open location's opening colon (the buffer's start where it
  // lies ahead), or in a line still seeking one, a colon as the last byte,
  // which may yet stand before a digit; size() when there are none.
  std::size_t held_from() const noexcept;

  // Keep from here: keeps data()[from, size()) for the next read, moved to
  // the front. An open location that leaves no room to read moves into the
  // long location's blocks; at the bound, or without memory for it, it
  // passes unconverted.
  void keep_from(std::size_t from, output_batch& out);

  // The input ended without an LF: what is held goes out as it is, the last
  // line, with an LF.
  void pass_as_last_line(output_batch& out);

  // Whether the invariant above holds; every operation asserts it.
  bool invariant_holds() const noexcept;

private:
  // Pass unconverted: what is held goes out as it is, and the rest of its
  // line passes through.
  void pass_unconverted(output_batch& out);
  // The search stands in a location opened ahead of the buffer.
  bool open_ahead() const noexcept;
  // Drops data()[0, from), moving the rest to the front, with the offsets.
  void roll(std::size_t from) noexcept;
  // Moves the whole buffer into the long location's blocks, within the
  // bound; false where it cannot.
  bool move_ahead() noexcept;

  input_buffer input_;
  long_location ahead_;
  scan_position position_{0, 0, line_state::seeking};
  const std::size_t most_held_;
};

} // namespace tamrik

#endif
