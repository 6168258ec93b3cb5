// The filter loop driven from memory for tests, with what it must have done
// by every read checked on the way.
#ifndef TAMRIK_TESTS_CHECKED_FILTER_HPP
#define TAMRIK_TESTS_CHECKED_FILTER_HPP

#include "expected_output.hpp"
#include "filter.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

struct checked_run {
  std::string written;
  std::size_t reads = 0;
  std::size_t writes = 0;
  // The most input that had been read without its output being written:
  // what the loop was holding, at the worst read.
  std::size_t most_held = 0;
  std::string fault; // the first thing found wrong at a read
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

  explicit expected_lines(const std::string& input) : output(expected_output(input)) {
    std::size_t out = 0;
    for (std::size_t lf = input.find('\n'); lf != std::string::npos;
         lf = input.find('\n', lf + 1)) {
      out = output.find('\n', out) + 1;
      ends.push_back({lf + 1, out});
    }
  }
};

// Runs the loop on `input`, handed over in pieces of the sizes given (a read
// takes no more than what is left of the current piece), into a buffer of
// `buffer_size`, searched the way of `path`. At every read, all
// lines completed so far must have been written, and what has been written
// must be the start of the final output; the first read where that fails is
// noted in `fault`. Each read checks only what has been written since the
// last one.
inline checked_run run_checked(const std::string& input, const std::vector<std::size_t>& pieces,
                               std::size_t buffer_size = tamrik::default_buffer_size,
                               tamrik::scan_path path = tamrik::fastest_scan_path()) {
  const expected_lines expected(input);
  checked_run result;
  std::size_t given = 0, piece = 0, piece_end = 0;
  std::size_t lines_completed = 0; // of expected.ends, by what was given
  std::size_t checked = 0;         // bytes written that agree with the output
  tamrik::filter(
      [&](char* data, std::size_t capacity) -> std::size_t {
        ++result.reads;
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
          } else if (written.size() < completed || agree < completed) {
            result.fault = "lines completed before read " + std::to_string(result.reads) +
                           " were not all written";
          } else if (agree < written.size()) {
            result.fault = "what was written before read " + std::to_string(result.reads) +
                           " is not the start of the output";
          }
        }
        checked = agree;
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
        ++result.writes;
        result.written.append(data, size);
      },
      buffer_size, path);
  return result;
}

#endif
