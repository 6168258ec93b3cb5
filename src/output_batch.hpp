// The filter loop's output batch: what one read passes on, collected in a
// block and handed to the sink in one write.
#ifndef TAMRIK_OUTPUT_BATCH_HPP
#define TAMRIK_OUTPUT_BATCH_HPP

#include "byte_io.hpp"
#include "location.hpp"
#include "long_location.hpp"
#include "rewrite.hpp"

#include <cstddef>

namespace tamrik {

// The room for the output of a full input buffer of `input_size` bytes. A
// location line takes at least shortest_location bytes and its LF (the
// first of a buffer fewer, its opening colon held ahead of it), and the
// conversion adds conversion_growth to each: with four bytes a line, a
// quarter more, and one.
constexpr std::size_t output_size_for(std::size_t input_size) noexcept {
  return input_size + (input_size / (shortest_location + 1) + 1) * conversion_growth;
}

class output_batch {
public:
  // Room for `capacity` bytes in `block`, which stays the caller's: at
  // least output_size_for the input buffer's size, so that the output of a
  // full input buffer fits it whole.
  output_batch(const byte_sink& write, char* block, std::size_t capacity) noexcept
      : write_(write), bytes_(block), capacity_(capacity) {}

  // data[0, size), unchanged.
  void append(const char* data, std::size_t size);

  // The location lines of found[0, count) (offsets into `data`), each with
  // the bytes before it from `from` on and converted; returns the offset
  // behind the last closing colon (`from` when there is none). They fit the
  // room left: the loop sends the batch at every read, and a read's output
  // fits an empty batch.
  std::size_t append_located(const char* data, std::size_t from, const location* found,
                             std::size_t count);

  // Hands what has been collected to the sink with data[0, size) behind it,
  // in one write: from where the bytes lie, without a copy, when nothing has
  // been collected.
  void send_ending_with(const char* data, std::size_t size);

  // Hands what has been collected to the sink, then the bytes of `held_ahead`
  // from where they lie, a write for each of its blocks.
  void send_long_location(const long_location& held_ahead);

  // Hands what has been collected to the sink.
  void send();

private:
  const byte_sink& write_;
  // The block; the collected output is bytes_[0, size_).
  char* const bytes_;
  // bytes_'s size, fixed for the run.
  const std::size_t capacity_;
  // The bytes collected, at most capacity_.
  std::size_t size_ = 0;
};

} // namespace tamrik

#endif
