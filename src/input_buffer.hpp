// The filter loop's input buffer: what is held from earlier reads at the
// front, the last read behind it, and the room to read into behind that.
#ifndef TAMRIK_INPUT_BUFFER_HPP
#define TAMRIK_INPUT_BUFFER_HPP

#include "byte_io.hpp"

#include <cstddef>

namespace tamrik {

class input_buffer {
public:
  // A buffer in `block`, `capacity` bytes long (at least 2), which stays
  // the caller's.
  input_buffer(char* block, std::size_t capacity) noexcept : data_(block), capacity_(capacity) {}

  // The bytes held and read, data()[0, size()).
  char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return end_; }
  // The room left to read into.
  std::size_t room() const noexcept { return capacity_ - end_; }

  // Reads once into the room behind what is held, asking for no more than
  // `most` bytes of it (at least 1); returns the count read, 0 at the end of
  // the input.
  std::size_t fill(const byte_source& read, std::size_t most);

  // The same with a read that never waits: what it found.
  ready_bytes fill_ready(const ready_source& read, std::size_t most);

  // Keeps data()[from, size()), moved to the front, for the next read: what
  // is held. Moves nothing when nothing before it is dropped.
  void roll(std::size_t from) noexcept;

private:
  // The block: data_[0, end_) is held and read, data_[end_, capacity_) is
  // the room to read into.
  char* const data_;
  // data_'s size, at least 2: one byte may be held (a colon whose next byte
  // decides it) with room left to read that byte.
  const std::size_t capacity_;
  // The bytes held and read, at most capacity_.
  std::size_t end_ = 0;
};

} // namespace tamrik

#endif
