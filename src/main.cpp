// tamrik: reads compiler diagnostics on standard input and writes them to
// standard output with each line's first file:line: location turned into
// file(line):. Takes no options, prints nothing of its own, exits 0.
#include "filter.hpp"
#include "std_streams.hpp"

#include <csignal>
#include <cstddef>

int main() {
#ifdef SIGPIPE
  // A reader that goes away must not end the run: the writes fail quietly
  // and the input is still read to its end.
  std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
  // Nor must a file-size limit: the write that would pass it fails (EFBIG)
  // after it has written what fits, and the output is gone as above.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // Once a write has failed, the output is gone: the rest is not tried, by
  // either of the sink's writes.
  bool output_failed = false;
  const tamrik::byte_sink write = [&](const char* data, std::size_t size) {
    if (!output_failed) {
      output_failed = !tamrik::write_standard_output(data, size);
    }
  };
  tamrik::filter_config config;
  config.carry.pipe_size = tamrik::standard_output_pipe_size();
  config.carry.read_ready = tamrik::read_standard_input_ready;
  config.carry.write_pair = [&](const char* first, std::size_t first_size, const char* second,
                                std::size_t second_size) {
    if (!output_failed) {
      output_failed = !tamrik::write_standard_output_pair(first, first_size, second, second_size);
    }
  };
  tamrik::with_standard_input(
      [&](const tamrik::byte_source& read) { tamrik::filter(read, write, config); });
  // All is out: what is left of the input behind its end is read to its end.
  tamrik::drain_standard_input();
  return 0;
}
