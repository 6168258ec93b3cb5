// The filter loop's input buffer: what is held from earlier reads at the
// front, the last read behind it, and the room to read into behind that.
#ifndef TAMRIK_LINE_BUFFER_HPP
#define TAMRIK_LINE_BUFFER_HPP

#include "filter.hpp"

#include <cstddef>

namespace tamrik {

// A block from malloc, so that it can grow with realloc: glibc moves a large
// block by remapping its pages instead of copying them, so that a location
// held open over many reads costs little more than its own size.
class line_buffer {
public:
  // A buffer of `normal_size` bytes, at least 2; throws std::bad_alloc when
  // there is no memory for it.
  explicit line_buffer(std::size_t normal_size);
  ~line_buffer();
  line_buffer(const line_buffer&) = delete;
  line_buffer& operator=(const line_buffer&) = delete;

  // The bytes held and read, data()[0, size()).
  char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return end_; }
  // Whether there is no room left to read into.
  bool full() const noexcept { return end_ == capacity_; }

  // Reads once into the room behind what is held; returns the count read,
  // 0 at the end of the input.
  std::size_t fill(const byte_source& read);

  // Keeps data()[from, size()), moved to the front, for the next read.
  void roll(std::size_t from) noexcept;

  // Makes room for an open location that fills the buffer: twice the size.
  // False, with the buffer as it was, when there is no memory for it.
  bool grow() noexcept;

  // Once what is held fits the normal size with room to read, goes back to
  // it and gives the rest of the memory back. Should that fail, the larger
  // block serves as well.
  void give_back() noexcept;

private:
  bool resize(std::size_t capacity) noexcept;

  // The block; data_[0, end_) is held and read, data_[end_, capacity_) is
  // the room to read into.
  char* data_;
  // data_'s size: normal_ except while an open location longer than that is
  // held, never less than end_.
  std::size_t capacity_;
  // The bytes held and read, at most capacity_.
  std::size_t end_ = 0;
  // The size to go back to, at least 2: one byte may be held (a colon whose
  // next byte decides it) with room left to read that byte.
  const std::size_t normal_;
};

} // namespace tamrik

#endif
