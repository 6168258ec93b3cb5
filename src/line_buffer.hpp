// The filter loop's input buffer: what is held from earlier reads at the
// front, the last read behind it, and the room to read into behind that.
#ifndef TAMRIK_LINE_BUFFER_HPP
#define TAMRIK_LINE_BUFFER_HPP

#include "filter.hpp"

#include <cstddef>

namespace tamrik {

class line_buffer {
public:
  // A buffer in `block`, `normal_size` bytes long (at least 2), that grows
  // up to `most_held` bytes from `memory` and gives the block back to it; or
  // without memory (null), a fixed block that stays as it is.
  line_buffer(char* block, std::size_t normal_size, std::size_t most_held,
              const block_memory* memory) noexcept;
  ~line_buffer();
  line_buffer(const line_buffer&) = delete;
  line_buffer& operator=(const line_buffer&) = delete;

  // The bytes held and read, data()[0, size()).
  char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return end_; }
  // Whether there is no room left to read into.
  bool full() const noexcept { return end_ == capacity_; }

  // Reads once into the room behind what is held, asking for no more than
  // the normal size; returns the count read, 0 at the end of the input.
  std::size_t fill(const byte_source& read);

  // Keeps data()[from, size()), moved to the front, for the next read.
  void roll(std::size_t from) noexcept;

  // Makes room for an open location that fills the buffer: twice the size,
  // or where there is no memory for that, room for one more read; never
  // past the bound. False, with the buffer as it was, when it cannot.
  bool grow() noexcept;

  // Once what is held fits the normal size with room to read, goes back to
  // it and gives the rest of the memory back. Should that fail, the larger
  // block serves as well.
  void give_back() noexcept;

private:
  bool resize(std::size_t capacity) noexcept;

  // Where the block comes from and goes back to; null for a fixed block.
  const block_memory* const memory_;
  // The block; data_[0, end_) is held and read, data_[end_, capacity_) is
  // the room to read into.
  char* data_;
  // data_'s size: normal_ except while an open location longer than that is
  // held, never more than most_held_.
  std::size_t capacity_;
  // The bytes held and read, at most capacity_.
  std::size_t end_ = 0;
  // The size to go back to, and the most that a read asks for; at least 2:
  // one byte may be held (a colon whose next byte decides it) with room left
  // to read that byte.
  const std::size_t normal_;
  // The bound on capacity_, at least normal_.
  const std::size_t most_held_;
};

} // namespace tamrik

#endif
