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

// The input buffer of a start without memory for any other, on the stack: a
// page, 4 KiB. Reads of a page cost one system call for every 4 KiB passed,
// fifteen times the normal buffer's count, which still keeps up with any
// compiler; and the fixed pair (with the output's block) takes about 9 KiB
// of a stack that is at least 1 MiB (Windows' default for the main thread;
// Linux gives 8).
constexpr std::size_t fixed_buffer_size = std::size_t{4} << 10;

// The blocks of a start without memory: the fixed pair.
struct fixed_pair {
  char input[fixed_buffer_size];
  char output[output_size_for(fixed_buffer_size)];
};

// The blocks of a run, an input block of a read size and its output's, and
// where they come from and go back to at the end; null memory for the fixed
// pair, which needs none.
class run_blocks {
public:
  // The blocks for `read_size` when there is memory for them; else for half
  // of it, and so on while that is more than the fixed size; else the fixed
  // pair.
  run_blocks(const block_memory& memory, std::size_t read_size, fixed_pair& fixed) noexcept {
    for (std::size_t size = read_size;; size /= 2) {
      if (take(memory, size)) {
        return;
      }
      if (size / 2 <= fixed_buffer_size) {
        input_ = fixed.input;
        output_ = fixed.output;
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

// Passes on every location line that the search finds in the buffer, each
// with the bytes before it, converted, and the long location ahead of them
// once it is decided. Returns the offset behind the last closing colon
// passed (0 when there is none).
std::size_t pass_located(const scanner& path, held_input& held, output_batch& out) {
  found_locations found;
  std::size_t passed = 0;
  do {
    held.find_locations(path, found, out);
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
  const std::size_t read_size = std::max(config.read_size, opening_size);
  fixed_pair fixed;
  const run_blocks blocks(config.memory, read_size, fixed);
  output_batch out(write, blocks.output(), output_size_for(blocks.read_size()));
  held_input held(input_buffer(blocks.input(), blocks.read_size()), blocks.memory(),
                  std::max(config.most_held, blocks.read_size()));
  bool ended_by_lf = true; // the input so far, if any, ends with an LF

  // Read what is at hand; convert its location lines; write all that no
  // later byte can change; keep the rest and go on.
  while (held.fill(read) > 0) {
    ended_by_lf = held.data()[held.size() - 1] == '\n';
    const std::size_t passed = pass_located(path, held, out);
    const std::size_t from = held.held_from();
    out.send_ending_with(held.data() + passed, from - passed);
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
