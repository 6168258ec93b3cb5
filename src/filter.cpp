#include "filter.hpp"

#include "line_buffer.hpp"
#include "output.hpp"
#include "rewrite.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace tamrik {

void* c_library_memory(void* block, std::size_t size) noexcept {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, size);
}

namespace {

// The input buffer of a start without memory for any other, on the stack: a
// page, 4 KiB. Reads of a page cost one system call for every 4 KiB passed,
// fifteen times the normal buffer's count, which still keeps up with any
// compiler; and the fixed pair (with the output's block) takes about 9 KiB
// of a stack that is at least 1 MiB (Windows' default for the main thread;
// Linux gives 8).
constexpr std::size_t fixed_buffer_size = std::size_t{4} << 10;

// The blocks of a run: an input block of `read_size` and its output's, and
// where they come from; null memory for the fixed pair.
struct run_blocks {
  char* input;
  char* output;
  std::size_t read_size;
  const block_memory* memory;
};

// An input block of `read_size` and its output's, or neither.
std::optional<run_blocks> take_blocks(const block_memory& memory, std::size_t read_size) {
  void* const input = memory(nullptr, read_size);
  if (input == nullptr) {
    return std::nullopt;
  }
  void* const output = memory(nullptr, output_size_for(read_size));
  if (output == nullptr) {
    memory(input, 0);
    return std::nullopt;
  }
  return run_blocks{static_cast<char*>(input), static_cast<char*>(output), read_size, &memory};
}

// The blocks for the normal read size when there is memory for them; else
// for half of it, and so on while that is more than the fixed size; else the
// fixed pair, which needs no memory.
run_blocks choose_blocks(const block_memory& memory, std::size_t read_size, char* fixed_input,
                         char* fixed_output) {
  for (std::size_t size = read_size;; size /= 2) {
    if (const std::optional<run_blocks> blocks = take_blocks(memory, size)) {
      return *blocks;
    }
    if (size / 2 <= fixed_buffer_size) {
      return {fixed_input, fixed_output, std::min(read_size, fixed_buffer_size), nullptr};
    }
  }
}

// How many locations one call of the scanner finds at most. The call, and
// the output's room check, are paid once for that many location lines (each
// at least four bytes of input); 256 of them take 4 KiB of stack.
constexpr std::size_t locations_per_scan = 256;

// Passes on every location line of data[search.at, end) that the scanner
// finds, each with the bytes before it, converted. Returns the offset behind
// the last closing colon passed (0 when there is none).
std::size_t pass_located(const scanner& scan, const char* data, std::size_t end,
                         scan_position& search, output& out) {
  location found[locations_per_scan];
  std::size_t passed = 0;
  std::size_t count = locations_per_scan;
  while (count == locations_per_scan) {
    count = scan.find_locations(data, end, search, found, locations_per_scan);
    passed = out.append_located(data, passed, found, count);
  }
  return passed;
}

// Where the bytes that the rule may still need begin in data[0, end): an
// open location's opening colon, or in a line still seeking one, a colon as
// the last byte, which may yet stand before a digit; `end` when there are
// none.
std::size_t held_from(const char* data, std::size_t end, const scan_position& search) noexcept {
  if (search.state == line_state::open) {
    return search.open;
  }
  if (search.state == line_state::seeking && data[end - 1] == ':') {
    return end - 1;
  }
  return end;
}

// Keeps data[held, ...) for the next read: moved to the front, an open
// location's search going on behind it, a held colon looked at again with
// its next byte. An open location that fills the buffer makes it grow; when
// it cannot, what is held goes out as it is, and so does the rest of its
// line.
void keep(line_buffer& input, std::size_t held, scan_position& search, output& out) {
  input.roll(held);
  search = {search.state == line_state::open ? input.size() : 0, 0, search.state};
  if (!input.full()) {
    input.give_back();
  } else if (!input.grow()) {
    out.send_ending_with(input.data(), input.size());
    input.roll(input.size());
    search = {0, 0, line_state::settled};
  }
}

} // namespace

void filter(const byte_source& read, const byte_sink& write, const filter_config& config) {
  const scanner& scan = scanner_for(config.path);
  // The smallest buffer that always has room to read into: one byte may be
  // held while waiting for the byte that decides it.
  const std::size_t read_size = std::max<std::size_t>(config.read_size, 2);
  char fixed_input[fixed_buffer_size];
  char fixed_output[output_size_for(fixed_buffer_size)];
  const run_blocks blocks = choose_blocks(config.memory, read_size, fixed_input, fixed_output);
  line_buffer input(blocks.input, blocks.read_size, config.most_held, blocks.memory);
  output out(write, blocks.output, output_size_for(blocks.read_size), blocks.memory);
  scan_position search{0, 0, line_state::seeking};
  bool ended_by_lf = true; // the input so far, if any, ends with an LF

  while (input.fill(read) > 0) {
    const char* const data = input.data();
    ended_by_lf = data[input.size() - 1] == '\n';
    const std::size_t passed = pass_located(scan, data, input.size(), search, out);
    const std::size_t held = held_from(data, input.size(), search);
    out.send_ending_with(data + passed, held - passed);
    keep(input, held, search, out);
  }

  // The input ended. What is held has no location (an open one has no
  // closing colon, a held colon no next byte): a last line without an LF
  // goes out as it is, with an LF.
  if (!ended_by_lf) {
    out.append(input.data(), input.size());
    out.append("\n", 1);
  }
  out.send();
}

} // namespace tamrik
