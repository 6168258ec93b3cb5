// The filter loop's output batch: what a read passes on, collected in a block
// and handed to the sink in one write; or, while the output is carried, in
// whole pipe-fulls, the rest kept for the next read.
#ifndef TAMRIK_OUTPUT_BATCH_HPP
#define TAMRIK_OUTPUT_BATCH_HPP

#include "byte_io.hpp"
#include "location.hpp"
#include "long_location.hpp"
#include "rewrite.hpp"

#include <algorithm>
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

// The most output carried from one read to the next, for a pipe of any size:
// 16 KiB. A read's output seldom exceeds a pipe-full by more than a few
// hundred bytes (the colons inserted, the start of a line): that is carried,
// and a read that gives much more than whole pipe-fulls is written whole, so
// that what is carried stays a small part of the next write and of the
// loop's stack (filter.hpp).
constexpr std::size_t most_carried = std::size_t{16} << 10;

// The most carried for a pipe of `pipe_size` bytes: a quarter of it, and no
// more than most_carried.
constexpr std::size_t carried_for(std::size_t pipe_size) noexcept {
  return std::min(pipe_size / 4, most_carried);
}

class output_batch {
public:
  // Room for `capacity` bytes in `block`, which stays the caller's: at
  // least output_size_for the input buffer's size, so that the output of a
  // full input buffer fits it whole, and while carrying, carried_for the
  // pipe more.
  output_batch(const byte_sink& write, char* block, std::size_t capacity) noexcept
      : write_(write), bytes_(block), capacity_(capacity) {}

  // data[0, size), unchanged.
  void append(const char* data, std::size_t size);

  // The location lines of found[0, count) (offsets into `data`), each with
  // the bytes before it from `from` on and converted; returns the offset
  // behind the last closing colon (`from` when there is none). They fit the
  // room left: the loop passes the batch on at every read, keeping no more
  // than what is carried, and a read's output fits the rest.
  std::size_t append_located(const char* data, std::size_t from, const location* found,
                             std::size_t count);

  // From now on, pass_ending_with carries: writes whole pipe-fulls of
  // `pipe_size` bytes with `write_pair`, which must outlive the batch.
  void carry(const pair_sink& write_pair, std::size_t pipe_size) noexcept;
  // Passes on at every read again, as without a carry.
  void stop_carrying() noexcept { write_pair_ = nullptr; }
  bool carrying() const noexcept { return write_pair_ != nullptr; }

  // Nothing is collected.
  bool empty() const noexcept { return size_ == 0; }

  // The end of a read's output: hands what has been collected to the sink
  // with data[0, size) behind it, in one write (from where the bytes lie,
  // without a copy, when nothing has been collected). While carrying, it
  // hands on whole pipe-fulls of the two, in one write, and keeps what is
  // left collected where that is no more than carried_for the pipe;
  // everything where it is more.
  void pass_ending_with(const char* data, std::size_t size);

  // Hands what has been collected to the sink, then the bytes of `held_ahead`
  // from where they lie, a write for each of its blocks.
  void send_long_location(const long_location& held_ahead);

  // Hands what has been collected to the sink.
  void send();

private:
  // Hands what has been collected and data[0, size) to the sink in one
  // write.
  void send_ending_with(const char* data, std::size_t size);
  // The carry's pass_ending_with.
  void carry_ending_with(const char* data, std::size_t size);

  const byte_sink& write_;
  // The block; the collected output is bytes_[0, size_).
  char* const bytes_;
  // bytes_'s size, fixed for the run.
  const std::size_t capacity_;
  // The bytes collected, at most capacity_.
  std::size_t size_ = 0;
  // While carrying: the write of two stretches, and the pipe's size.
  const pair_sink* write_pair_ = nullptr;
  std::size_t pipe_size_ = 0;
};

} // namespace tamrik

#endif
