#include "held_input.hpp"

#include "rewrite.hpp"

#include <algorithm>
#include <cassert>

namespace tamrik {

held_input::held_input(input_buffer input, const block_memory* memory,
                       std::size_t most_held) noexcept
    : input_(input), ahead_(memory), most_held_(most_held) {
  assert(input_.size() == 0 && most_held_ >= input_.room());
  assert(invariant_holds());
}

std::size_t held_input::read_room() const noexcept {
  return std::min(input_.room(), most_held_ - ahead_.size() - input_.size());
}

std::size_t held_input::fill(const byte_source& read, std::size_t most) {
  const std::size_t got = input_.fill(read, std::min(read_room(), most));
  assert(invariant_holds());
  return got;
}

ready_bytes held_input::fill_ready(const ready_source& read) {
  const ready_bytes got = input_.fill_ready(read, read_room());
  assert(invariant_holds());
  return got;
}

void held_input::find_locations_sending_ahead(const scanner& path, found_locations& found,
                                              output_batch& out) {
  found.count =
      path.find_locations(input_.data(), input_.size(), position_, found.at, found_locations::most);
  // A long location is decided by the first closing colon or LF of the read
  // behind it: it closes where the first location found is the one it
  // opened; anything else ended its line without one.
  if (!ahead_.empty() && !open_ahead()) {
    if (found.count > 0 && found.at[0].open == opened_ahead) {
      ahead_.convert_opening_colon();
    }
    out.send_long_location(ahead_);
    ahead_.clear();
  }
  assert(invariant_holds());
}

std::size_t held_input::held_from() const noexcept {
  const std::size_t end = input_.size();
  assert(end > 0 && position_.at == end);
  if (position_.state == line_state::open) {
    return position_.open == opened_ahead ? 0 : position_.open;
  }
  if (position_.state == line_state::seeking && input_.data()[end - 1] == colon_byte) {
    return end - 1;
  }
  return end;
}

void held_input::keep_from(std::size_t from, output_batch& out) {
  roll(from);
  // Only an open location holds more than a colon, which always leaves room
  // in a buffer of two bytes or more.
  if (read_room() == 0 && !move_ahead()) {
    pass_unconverted(out);
  }
  assert(invariant_holds());
}

void held_input::pass_unconverted(output_batch& out) {
  out.send_long_location(ahead_);
  ahead_.clear();
  out.pass_ending_with(input_.data(), input_.size());
  input_.roll(input_.size());
  position_ = {0, 0, line_state::settled};
  assert(invariant_holds());
}

void held_input::pass_as_last_line(output_batch& out) {
  out.send_long_location(ahead_);
  out.append(input_.data(), input_.size());
  out.append("\n", 1);
}

bool held_input::open_ahead() const noexcept {
  return position_.state == line_state::open && position_.open == opened_ahead;
}

void held_input::roll(std::size_t from) noexcept {
  assert(from <= input_.size());
  input_.roll(from);
  if (position_.state != line_state::open) {
    // A held colon is looked at again, with its next byte.
    position_ = {0, 0, position_.state};
    return;
  }
  // The search goes on behind what is held; an opening colon dropped from
  // the buffer lies ahead of it, in the long location.
  const bool dropped = position_.open == opened_ahead || position_.open < from;
  position_ = {input_.size(), dropped ? opened_ahead : position_.open - from, line_state::open};
}

bool held_input::move_ahead() noexcept {
  assert(position_.state == line_state::open);
  if (ahead_.size() + input_.size() < most_held_ && ahead_.take(input_.data(), input_.size())) {
    roll(input_.size());
    return true;
  }
  return false;
}

bool held_input::invariant_holds() const noexcept {
  return ahead_.size() + input_.size() <= most_held_ && position_.at <= input_.size() &&
         (position_.state != line_state::open || position_.open == opened_ahead ||
          position_.open < position_.at) &&
         ahead_.empty() != open_ahead();
}

} // namespace tamrik
