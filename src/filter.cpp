#include "filter.hpp"

#include "held_input.hpp"
#include "input_buffer.hpp"
#include "output_batch.hpp"
#include "rewrite.hpp"

#include <algorithm>
#include <cstdlib>

namespace tamrik {

void* c_library_memory(void* block, std::size_t size) noexcept {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  return std::malloc(size);
}

namespace {

// The loop's buffers, on the stack for the run: the input buffer (64 KiB),
// the output batch's block with room for what is carried (80 KiB and 16),
// and the locations of one search (4 KiB): about 164 KiB of a stack that is
// at least 1 MiB (Windows' default for the main thread; Linux gives 8 MiB).
struct loop_buffers {
  char input[input_buffer_size];
  char output[output_size_for(input_buffer_size) + most_carried];
  found_locations found;
};
// The figure that the README and the man page give for them.
static_assert(sizeof(loop_buffers) >> 10 == 164, "the loop's stack as the docs state it");

// What the loop reads: its source, the read that never waits where the
// output is carried, and the most that a read asks for otherwise.
struct loop_reads {
  const byte_source& read;
  const ready_source& read_ready;
  std::size_t read_size;
};

// Reads once. While the output is carried and something is, the read takes
// only what is at hand; where nothing is, what is carried goes out first,
// and then the read is made that may wait (a refusal ends the carry for the
// run). Returns the count, 0 at the end of the input.
std::size_t read_next(const loop_reads& reads, held_input& held, output_batch& out) {
  if (out.carrying() && !out.empty()) {
    const ready_bytes got = held.fill_ready(reads.read_ready);
    if (got.answer == at_hand::bytes) {
      return got.count;
    }
    if (got.answer == at_hand::refused) {
      out.stop_carrying();
    }
    out.send();
  }
  return held.fill(reads.read, out.carrying() ? held.read_room() : reads.read_size);
}

// Passes on every location line that the search finds in the buffer, each
// with the bytes before it, converted, and the long location ahead of them
// once it is decided. Returns the offset behind the last closing colon
// passed (0 when there is none).
std::size_t pass_located(const scanner& path, held_input& held, found_locations& found,
                         output_batch& out) {
  std::size_t passed = 0;
  do {
    held.find_locations_sending_ahead(path, found, out);
    passed = out.append_located(held.data(), passed, found.at, found.count);
  } while (found.full());
  return passed;
}

} // namespace

void filter(const byte_source& read, const byte_sink& write, const filter_config& config) {
  const scanner& path = scanner_for(config.path);
  // The smallest buffer that always has room to read into: an opening's
  // bytes but the last may be held while waiting for the byte that decides
  // them.
  const std::size_t input_size = std::clamp(config.input_size, opening_size, input_buffer_size);
  const output_carry& carry = config.carry;
  const bool carried = carry.pipe_size > 0;
  loop_buffers buffers;
  output_batch out(write, buffers.output,
                   output_size_for(input_size) + (carried ? carried_for(carry.pipe_size) : 0));
  if (carried) {
    out.carry(carry.write_pair, carry.pipe_size);
  }
  held_input held(input_buffer(buffers.input, input_size), &config.memory,
                  std::max(config.most_held, input_size));
  const loop_reads reads{read, carry.read_ready,
                         std::clamp(config.read_size, opening_size, input_size)};
  bool ended_by_lf = true; // the input so far, if any, ends with an LF

  // Read what is at hand; convert its location lines; pass on all that no
  // later byte can change; keep the rest and go on. What is carried goes out
  // in read_next before any read that may wait: the promise (filter.hpp).
  while (read_next(reads, held, out) > 0) {
    ended_by_lf = held.data()[held.size() - 1] == '\n';
    const std::size_t passed = pass_located(path, held, buffers.found, out);
    const std::size_t from = held.held_from();
    out.pass_ending_with(held.data() + passed, from - passed);
    held.keep_from(from, out);
  }

  // The input ended. What is held has no location (an open one has no
  // closing colon, a held colon no next byte): a last line without an LF
  // goes out as it is, with an LF.
  if (!ended_by_lf) {
    held.pass_as_last_line(out);
  }
  out.send();
}

} // namespace tamrik
