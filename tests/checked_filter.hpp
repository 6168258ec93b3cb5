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

// Runs the loop on `input`, handed over in pieces of the sizes given (a read
// takes no more than what is left of the current piece), into a buffer of
// `buffer_size`, searched the way of `path`. At every read, all
// lines completed so far must have been written, and what has been written
// must be the start of the final output; the first read where that fails is
// noted in `fault`.
inline checked_run run_checked(const std::string& input, const std::vector<std::size_t>& pieces,
                               std::size_t buffer_size = tamrik::default_buffer_size,
                               tamrik::scan_path path = tamrik::fastest_scan_path()) {
  const std::string expected = expected_output(input);
  checked_run result;
  std::size_t given = 0, piece = 0, piece_end = 0;
  tamrik::filter(
      [&](char* data, std::size_t capacity) -> std::size_t {
        ++result.reads;
        if (result.fault.empty()) {
          const std::string completed = expected_output(input.substr(0, given), true);
          if (capacity == 0) {
            result.fault = "no room to read into";
          } else if (result.written.compare(0, completed.size(), completed) != 0) {
            result.fault = "lines completed before read " + std::to_string(result.reads) +
                           " were not all written";
          } else if (expected.compare(0, result.written.size(), result.written) != 0) {
            result.fault = "what was written before read " + std::to_string(result.reads) +
                           " is not the start of the output";
          }
        }
        // Output may hold one inserted colon per line more than its input.
        result.most_held =
            std::max(result.most_held, given - std::min(given, result.written.size()));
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
