// The carry's calls where the platform offers no read that never waits
// (Windows, POSIX systems other than Linux): no pipe to carry for, so the
// loop writes its output at every read, and never calls the other two, which
// still do what they say.
#include "std_streams.hpp"

#include <cstddef>

namespace tamrik {

std::size_t standard_output_pipe_size() noexcept {
  return 0;
}

ready_bytes read_standard_input_ready(char*, std::size_t) noexcept {
  return {at_hand::refused, 0};
}

bool write_standard_output_pair(const char* first, std::size_t first_size, const char* second,
                                std::size_t second_size) noexcept {
  return write_standard_output(first, first_size) && write_standard_output(second, second_size);
}

} // namespace tamrik
