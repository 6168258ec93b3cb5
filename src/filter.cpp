#include "filter.hpp"

#include "input_buffer.hpp"
#include "long_location.hpp"
#include "output_batch.hpp"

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

// The input buffer of a start without memory for any other, on the stack: a
// page, 4 KiB. Reads of a page cost one system call for every 4 KiB passed,
// fifteen times the normal buffer's count, which still keeps up with any
// compiler; and the fixed pair (with the output's block) takes about 9 KiB
// of a stack that is at least 1 MiB (Windows' default for the main thread;
// Linux gives 8).
constexpr std::size_t fixed_buffer_size = std::size_t{4} << 10;

// The blocks of a run, an input block of a read size and its output's, and
// where they come from and go back to at the end; null memory for the fixed
// pair, which needs none.
class run_blocks {
public:
  // The blocks for `read_size` when there is memory for them; else for half
  // of it, and so on while that is more than the fixed size; else the fixed
  // pair.
  run_blocks(const block_memory& memory, std::size_t read_size, char* fixed_input,
             char* fixed_output) noexcept {
    for (std::size_t size = read_size;; size /= 2) {
      if (take(memory, size)) {
        return;
      }
      if (size / 2 <= fixed_buffer_size) {
        input_ = fixed_input;
        output_ = fixed_output;
        read_size_ = std::min(read_size, fixed_buffer_size);
        return;
      }
    }
  }
  ~run_blocks() {
    if (memory_ != nullptr) {
      (*memory_)(input_, 0);
      (*memory_)(output_, 0);
    }
  }
  run_blocks(const run_blocks&) = delete;
  run_blocks& operator=(const run_blocks&) = delete;

  char* input() const noexcept { return input_; }
  char* output() const noexcept { return output_; }
  std::size_t read_size() const noexcept { return read_size_; }
  const block_memory* memory() const noexcept { return memory_; }

private:
  // An input block of `size` and its output's, or neither.
  bool take(const block_memory& memory, std::size_t size) noexcept {
    void* const input = memory(nullptr, size);
    if (input == nullptr) {
      return false;
    }
    void* const output = memory(nullptr, output_size_for(size));
    if (output == nullptr) {
      memory(input, 0);
      return false;
    }
    input_ = static_cast<char*>(input);
    output_ = static_cast<char*>(output);
    read_size_ = size;
    memory_ = &memory;
    return true;
  }

  char* input_ = nullptr;
  char* output_ = nullptr;
  std::size_t read_size_ = 0;
  const block_memory* memory_ = nullptr;
};

// How many locations one call of the scanner finds at most. The call, and
// the output's room check, are paid once for that many location lines (each
// at least four bytes of input); 256 of them take 4 KiB of stack.
constexpr std::size_t locations_per_scan = 256;

// A long location is decided by the first closing colon or LF of the read
// behind it: it closes where the first location found is the one it opened,
// ahead of the buffer; anything else ended its line without one. Once
// decided, it goes out, before any byte of the read.
void pass_long_location_once_decided(long_location& ahead, const location* found, std::size_t count,
                                     const scan_position& position, output_batch& out) {
  const bool still_open = position.state == line_state::open && position.open == opened_ahead;
  if (ahead.empty() || still_open) {
    return;
  }
  if (count > 0 && found[0].open == opened_ahead) {
    ahead.convert_opening_colon();
  }
  out.send_long_location(ahead);
  ahead.clear();
}

// Passes on every location line of data[position.at, end) that the scanner
// finds, each with the bytes before it, converted, and a long location held
// ahead of them once it is decided. Returns the offset behind the last
// closing colon passed (0 when there is none).
std::size_t pass_located(const scanner& path_scanner, const char* data, std::size_t end,
                         scan_position& position, long_location& ahead, output_batch& out) {
  location found[locations_per_scan];
  std::size_t passed = 0;
  std::size_t count = locations_per_scan;
  while (count == locations_per_scan) {
    count = path_scanner.find_locations(data, end, position, found, locations_per_scan);
    pass_long_location_once_decided(ahead, found, count, position, out);
    passed = out.append_located(data, passed, found, count);
  }
  return passed;
}

// Where the bytes that the rule may still need begin in data[0, end): an
// open location's opening colon (the buffer's start where it lies ahead of
// the buffer), or in a line still seeking one, a colon as the last byte,
// which may yet stand before a digit; `end` when there are none.
std::size_t held_from(const char* data, std::size_t end, const scan_position& position) noexcept {
  if (position.state == line_state::open) {
    return position.open == opened_ahead ? 0 : position.open;
  }
  if (position.state == line_state::seeking && data[end - 1] == ':') {
    return end - 1;
  }
  return end;
}

// The most that the next read may take: the input buffer's room, and no
// more than keeps what is held within the bound.
std::size_t read_room(const input_buffer& input, const long_location& ahead,
                      std::size_t most_held) noexcept {
  return std::min(input.room(), most_held - ahead.size() - input.size());
}

// What is held goes out as it is, and the rest of its line passes through.
void pass_unconverted(input_buffer& input, long_location& ahead, scan_position& position,
                      output_batch& out) {
  out.send_long_location(ahead);
  ahead.clear();
  out.send_ending_with(input.data(), input.size());
  input.roll(input.size());
  position = {0, 0, line_state::settled};
}

// Keeps data[from, ...) for the next read: moved to the front of the input
// buffer, an open location's search going on behind it, a held colon
// looked at again with its next byte. An open location that leaves no room
// to read moves into the long location's blocks; at the bound, or without
// memory for it, it passes unconverted.
void keep(input_buffer& input, std::size_t from, scan_position& position, long_location& ahead,
          std::size_t most_held, output_batch& out) {
  input.roll(from);
  if (position.state != line_state::open) {
    position = {0, 0, position.state};
    return;
  }
  position = {input.size(), position.open == opened_ahead ? opened_ahead : 0, line_state::open};
  if (read_room(input, ahead, most_held) > 0) {
    return;
  }
  if (ahead.size() + input.size() < most_held && ahead.take(input.data(), input.size())) {
    input.roll(input.size());
    position = {0, opened_ahead, line_state::open};
    return;
  }
  pass_unconverted(input, ahead, position, out);
}

} // namespace

void filter(const byte_source& read, const byte_sink& write, const filter_config& config) {
  const scanner& path_scanner = scanner_for(config.path);
  // The smallest buffer that always has room to read into: one byte may be
  // held while waiting for the byte that decides it.
  const std::size_t read_size = std::max<std::size_t>(config.read_size, 2);
  char fixed_input[fixed_buffer_size];
  char fixed_output[output_size_for(fixed_buffer_size)];
  const run_blocks blocks(config.memory, read_size, fixed_input, fixed_output);
  const std::size_t most_held = std::max(config.most_held, blocks.read_size());
  input_buffer input(blocks.input(), blocks.read_size());
  output_batch out(write, blocks.output(), output_size_for(blocks.read_size()));
  long_location ahead(blocks.memory()); // an open location that outgrew the input buffer
  scan_position position{0, 0, line_state::seeking};
  bool ended_by_lf = true; // the input so far, if any, ends with an LF

  while (input.fill(read, read_room(input, ahead, most_held)) > 0) {
    const char* const data = input.data();
    ended_by_lf = data[input.size() - 1] == '\n';
    const std::size_t passed = pass_located(path_scanner, data, input.size(), position, ahead, out);
    const std::size_t from = held_from(data, input.size(), position);
    out.send_ending_with(data + passed, from - passed);
    keep(input, from, position, ahead, most_held, out);
  }

  // The input ended. What is held has no location (an open one has no
  // closing colon, a held colon no next byte): a last line without an LF
  // goes out as it is, with an LF.
  if (!ended_by_lf) {
    out.send_long_location(ahead);
    out.append(input.data(), input.size());
    out.append("\n", 1);
  }
  out.send();
}

} // namespace tamrik
