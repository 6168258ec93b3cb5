// A location found in a buffer: where its two colons lie. Shared by the
// rule, the scanner and the filter loop.
#ifndef TAMRIK_LOCATION_HPP
#define TAMRIK_LOCATION_HPP

#include <cstddef>
#include <cstdint>

namespace tamrik {

// A location: its opening and its closing colon, as offsets into the buffer
// or line that holds it.
struct location {
  std::size_t open;
  std::size_t close;
};

// The opening colon's offset when it lies ahead of the buffer: in the bytes
// of a long location that the loop holds before it (held_input.hpp says
// when). No stretch of the buffer holds that offset, so nothing in the
// buffer becomes "(" for it.
constexpr std::size_t opened_ahead = SIZE_MAX;

} // namespace tamrik

#endif
