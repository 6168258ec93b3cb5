// The filter loop driven from memory for tests, with what it must have done
// by every read checked on the way, and its memory watched.
#ifndef TAMRIK_TESTS_CHECKED_FILTER_HPP
#define TAMRIK_TESTS_CHECKED_FILTER_HPP

#include "expected_output.hpp"
#include "filter.hpp"
#include "rewrite.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct checked_run {
  std::string written;
  std::size_t reads = 0;       // that may wait
  std::size_t ready_reads = 0; // that never wait, while the output is carried
  std::size_t writes = 0;
  std::vector<std::size_t> write_sizes;
  // The most input that had been read without its output being written:
  // what the loop was holding, at the worst read.
  std::size_t most_held = 0;
  // The most that a read asked for.
  std::size_t most_asked = 0;
  // The most memory that the loop's blocks took at once.
  std::size_t most_memory = 0;
  std::string fault; // the first thing found wrong at a read, or in memory
};

// The loop's memory in a checked run: blocks from malloc, each with its size
// in front and guard bytes behind, checked when the block is given back; a
// block that would take the memory in use past `limit` fails, as it would
// under a limit on memory. A block asked to be resized is a fault: a heap
// that copies a block to resize it would hold the old and the new at once.
class guarded_memory {
public:
  explicit guarded_memory(std::size_t limit) : limit_(limit) {}

  void* resize(void* block, std::size_t size) {
    if (block != nullptr && size != 0) {
      note_fault("a block was resized");
      return nullptr;
    }
    if (block != nullptr) {
      release(block);
      return nullptr;
    }
    if (size > limit_ - std::min(limit_, live_)) {
      return nullptr;
    }
    char* const taken = static_cast<char*>(std::malloc(header + size + guard));
    if (taken == nullptr) {
      return nullptr;
    }
    std::memcpy(taken, &size, sizeof size);
    std::memset(taken + header + size, guard_byte, guard);
    live_ += size;
    most_ = std::max(most_, live_);
    return taken + header;
  }

  std::size_t most() const noexcept { return most_; }
  std::size_t live() const noexcept { return live_; }
  const std::string& fault() const noexcept { return fault_; }

private:
  static constexpr std::size_t header = 16; // keeps the block aligned as malloc's
  static constexpr std::size_t guard = 16;
  static constexpr char guard_byte = '\x5a';

  static std::size_t size_of(void* block) noexcept {
    std::size_t size = 0;
    std::memcpy(&size, static_cast<char*>(block) - header, sizeof size);
    return size;
  }
  void note_fault(const char* fault) {
    if (fault_.empty()) {
      fault_ = fault;
    }
  }
  void release(void* block) {
    const char* const behind = static_cast<char*>(block) + size_of(block);
    for (std::size_t i = 0; i < guard; ++i) {
      if (behind[i] != guard_byte) {
        note_fault("a block was written past its end");
      }
    }
    live_ -= size_of(block);
    std::free(static_cast<char*>(block) - header);
  }

  const std::size_t limit_;
  std::size_t live_ = 0;
  std::size_t most_ = 0;
  std::string fault_;
};

// The output expected of an input, and where each complete line's output
// ends: the output of the input up to the n-th LF is that of the lines
// completed by then.
struct expected_lines {
  std::string output;
  struct line_end {
    std::size_t input;  // behind the LF in the input
    std::size_t output; // behind the LF in the output
  };
  std::vector<line_end> ends;

  expected_lines(const std::string& input, std::string whole_output)
      : output(std::move(whole_output)) {
    std::size_t out = 0;
    for (std::size_t lf = input.find('\n'); lf != std::string::npos;
         lf = input.find('\n', lf + 1)) {
      out = output.find('\n', out) + 1;
      ends.push_back({lf + 1, out});
    }
  }
};

// The carry, as a checked run offers it: a pipe of `pipe_size` bytes (0:
// none), and a read that never waits, which takes only from the piece at
// hand (the next piece has not come yet: "not now") until the
// `refused_at`-th such read, which refuses.
struct carry_setup {
  std::size_t pipe_size = 0;
  std::size_t refused_at = SIZE_MAX;
};

// How a checked run goes.
struct run_setup {
  // The input buffer's size, and the most that a read asks for where the
  // output is not carried.
  std::size_t read_size = tamrik::default_read_size;
  tamrik::scan_path path = tamrik::fastest_scan_path();
  std::size_t most_held = tamrik::default_most_held;
  // Blocks that would take the memory in use past this fail, as they would
  // under a limit on memory.
  std::size_t memory_limit = SIZE_MAX;
  // The output expected where memory decides it; else the rule's, with a
  // location longer than the bound as it is.
  std::optional<std::string> expected = std::nullopt;
  carry_setup carry = {};
  // The input buffer's size where it differs from the read size (0: the
  // same), for a carry's reads of the whole buffer.
  std::size_t input_size = 0;
  // The writes that reach the output; those after them are lost, as on an
  // output that has gone: what was written is then the output's start.
  std::size_t writes_that_land = SIZE_MAX;
};

// Runs the loop on `input`, handed over in pieces of the sizes given (a read
// takes no more than what is left of the current piece, and a read that may
// wait waits for the next), set up as asked. At every read that may wait,
// all lines completed so far must have been written, what has been written
// must be the start of the final output, and the read must ask for
// something and no more than the read size (the input buffer's size while
// the output is carried); the first read where that fails is noted in
// `fault`. Each read checks only what has been written since the last one.
// At the end, every block must have been given back intact and the input
// read to its end.
inline checked_run run_checked(const std::string& input, const std::vector<std::size_t>& pieces,
                               const run_setup& setup) {
  // The loop reads at least an opening's bytes at a time (filter.cpp).
  const std::size_t read_size = std::max(setup.read_size, tamrik::opening_size);
  const std::size_t input_size = std::max(setup.input_size, read_size);
  const expected_lines expected(
      input, setup.expected ? *setup.expected
                            : expected_output(input, false, std::max(setup.most_held, input_size)));
  guarded_memory memory(setup.memory_limit);
  checked_run result;
  std::size_t given = 0, piece = 0, piece_end = 0;
  std::size_t lines_completed = 0; // of expected.ends, by what was given
  std::size_t checked = 0;         // bytes written that agree with the output
  bool carrying = setup.carry.pipe_size > 0;
  tamrik::filter_config config;
  config.input_size = input_size;
  config.read_size = setup.read_size;
  config.most_held = setup.most_held;
  config.path = setup.path;
  config.memory = [&](void* block, std::size_t size) {
    return memory.resize(block, size);
  };
  // What is written, and whether it reaches the output.
  const auto write = [&](const char* data, std::size_t size) {
    if (++result.writes <= setup.writes_that_land) {
      result.written.append(data, size);
    }
  };
  if (carrying) {
    config.carry.pipe_size = setup.carry.pipe_size;
    config.carry.read_ready = [&](char* data, std::size_t capacity) -> tamrik::ready_bytes {
      if (++result.ready_reads == setup.carry.refused_at) {
        carrying = false;
        return {tamrik::at_hand::refused, 0};
      }
      const std::size_t size = std::min(capacity, piece_end - given);
      if (capacity == 0 && result.fault.empty()) {
        result.fault = "no room to read into";
      }
      if (size == 0) {
        return {tamrik::at_hand::not_now, 0};
      }
      std::memcpy(data, input.data() + given, size);
      given += size;
      return {tamrik::at_hand::bytes, size};
    };
    config.carry.write_pair = [&](const char* first, std::size_t first_size, const char* second,
                                  std::size_t second_size) {
      std::string both(first, first_size);
      both.append(second, second_size);
      write(both.data(), both.size());
      result.write_sizes.push_back(both.size());
    };
  }
  tamrik::filter(
      [&](char* data, std::size_t capacity) -> std::size_t {
        ++result.reads;
        const std::size_t largest_read = carrying ? input_size : read_size;
        while (lines_completed < expected.ends.size() &&
               expected.ends[lines_completed].input <= given) {
          ++lines_completed;
        }
        const std::size_t completed =
            lines_completed == 0 ? 0 : expected.ends[lines_completed - 1].output;
        const std::string& written = result.written;
        // The first byte from `checked` on that differs from the output.
        std::size_t agree = checked;
        while (agree < written.size() && agree < expected.output.size() &&
               written[agree] == expected.output[agree]) {
          ++agree;
        }
        if (result.fault.empty()) {
          if (capacity == 0) {
            result.fault = "no room to read into";
          } else if (capacity > largest_read) {
            result.fault = "read " + std::to_string(result.reads) + " asked for " +
                           std::to_string(capacity) + " bytes, more than a normal read";
          } else if (result.writes <= setup.writes_that_land &&
                     (written.size() < completed || agree < completed)) {
            result.fault = "lines completed before read " + std::to_string(result.reads) +
                           " were not all written";
          } else if (agree < written.size()) {
            result.fault = "what was written before read " + std::to_string(result.reads) +
                           " is not the start of the output";
          }
        }
        checked = agree;
        result.most_asked = std::max(result.most_asked, capacity);
        // Output may hold one inserted colon per line more than its input.
        result.most_held = std::max(result.most_held, given - std::min(given, written.size()));
        while (given == piece_end && piece < pieces.size()) {
          piece_end = std::min(input.size(), piece_end + pieces[piece++]);
        }
        const std::size_t size = std::min(capacity, piece_end - given);
        std::memcpy(data, input.data() + given, size);
        given += size;
        return size;
      },
      [&](const char* data, std::size_t size) {
        write(data, size);
        result.write_sizes.push_back(size);
      },
      config);
  result.most_memory = memory.most();
  if (result.fault.empty()) {
    if (!memory.fault().empty()) {
      result.fault = memory.fault();
    } else if (memory.live() != 0) {
      result.fault = "memory not given back";
    } else if (given != input.size()) {
      result.fault = "the input was not read to its end";
    }
  }
  return result;
}

// The same with the read size and the scanner's path given, and memory
// enough.
inline checked_run run_checked(const std::string& input, const std::vector<std::size_t>& pieces,
                               std::size_t read_size = tamrik::default_read_size,
                               tamrik::scan_path path = tamrik::fastest_scan_path()) {
  return run_checked(input, pieces, run_setup{read_size, path});
}

#endif
