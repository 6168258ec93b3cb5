// The filter loop's output: what one read passes on, collected and handed
// to the sink in one write.
#ifndef TAMRIK_OUTPUT_HPP
#define TAMRIK_OUTPUT_HPP

#include "filter.hpp"
#include "rewrite.hpp"

#include <cstddef>

namespace tamrik {

// The room for the output of a full input buffer of `input_size` bytes. A
// location line takes at least four bytes with its LF (":0:" and the LF, the
// first of a buffer three, behind a held opening colon), and its conversion
// inserts one: at most a quarter more, and one.
constexpr std::size_t output_size_for(std::size_t input_size) noexcept {
  return input_size + input_size / 4 + 1;
}

class output {
public:
  // Room for `capacity` bytes in `block`, at least 2 (a location line's
  // stretch and its inserted ":"), given back to `memory` at the end; or
  // without memory (null), a fixed block.
  output(const byte_sink& write, char* block, std::size_t capacity,
         const block_memory* memory) noexcept;
  ~output();
  output(const output&) = delete;
  output& operator=(const output&) = delete;

  // data[0, size), unchanged.
  void append(const char* data, std::size_t size);

  // The location lines of found[0, count) (offsets into `data`), each with
  // the bytes before it from `from` on and converted; returns the offset
  // behind the last closing colon (`from` when there is none). The room is
  // checked once for all of them where they fit.
  std::size_t append_located(const char* data, std::size_t from, const location* found,
                             std::size_t count);

  // Hands what has been collected to the sink with data[0, size) behind it,
  // in one write: from where the bytes lie, without a copy, when nothing has
  // been collected.
  void send_ending_with(const char* data, std::size_t size);

  // Hands what has been collected to the sink.
  void send();

private:
  // The location line data[from, at.close], converted.
  void append_converted(const char* data, std::size_t from, location at);

  const byte_sink& write_;
  // Where the block comes from and goes back to; null for a fixed block.
  const block_memory* const memory_;
  // The block; the collected output is bytes_[0, size_).
  char* const bytes_;
  // bytes_'s size, fixed for the run.
  const std::size_t capacity_;
  // The bytes collected, at most capacity_.
  std::size_t size_ = 0;
};

} // namespace tamrik

#endif
