#include "filter.hpp"

#include "line_buffer.hpp"
#include "output.hpp"
#include "rewrite.hpp"

#include <algorithm>

namespace tamrik {

namespace {

// How many locations one call of the scanner finds at most. The call, and
// the output's room check, are paid once for that many location lines (each
// at least four bytes of input); 256 of them take 4 KiB of stack.
constexpr std::size_t locations_per_scan = 256;

// Passes on every location line of data[search.at, end) that the scanner
// finds, each with the bytes before it, converted. Returns the offset behind
// the last closing colon passed (0 when there is none).
std::size_t pass_located(const scanner& scan, const char* data, std::size_t end,
                         scan_position& search, output& out) {
  location found[locations_per_scan];
  std::size_t passed = 0;
  std::size_t count = locations_per_scan;
  while (count == locations_per_scan) {
    count = scan.find_locations(data, end, search, found, locations_per_scan);
    passed = out.append_located(data, passed, found, count);
  }
  return passed;
}

// Where the bytes that the rule may still need begin in data[0, end): an
// open location's opening colon, or in a line still seeking one, a colon as
// the last byte, which may yet stand before a digit; `end` when there are
// none.
std::size_t held_from(const char* data, std::size_t end, const scan_position& search) noexcept {
  if (search.state == line_state::open) {
    return search.open;
  }
  if (search.state == line_state::seeking && data[end - 1] == ':') {
    return end - 1;
  }
  return end;
}

// Keeps data[held, ...) for the next read: moved to the front, an open
// location's search going on behind it, a held colon looked at again with
// its next byte. An open location that fills the buffer makes it grow; when
// it cannot, what is held goes out as it is, and so does the rest of its
// line.
void keep(line_buffer& input, std::size_t held, scan_position& search, output& out) {
  input.roll(held);
  search = {search.state == line_state::open ? input.size() : 0, 0, search.state};
  if (!input.full()) {
    input.give_back();
  } else if (!input.grow()) {
    out.send_ending_with(input.data(), input.size());
    input.roll(input.size());
    search = {0, 0, line_state::settled};
  }
}

} // namespace

void filter(const byte_source& read, const byte_sink& write, std::size_t buffer_size,
            scan_path path) {
  const scanner& scan = scanner_for(path);
  // The smallest buffer that always has room to read into: one byte may be
  // held while waiting for the byte that decides it.
  buffer_size = std::max<std::size_t>(buffer_size, 2);
  line_buffer input(buffer_size);
  output out(write, output_size_for(buffer_size));
  scan_position search{0, 0, line_state::seeking};
  bool ended_by_lf = true; // the input so far, if any, ends with an LF

  while (input.fill(read) > 0) {
    const char* const data = input.data();
    ended_by_lf = data[input.size() - 1] == '\n';
    const std::size_t passed = pass_located(scan, data, input.size(), search, out);
    const std::size_t held = held_from(data, input.size(), search);
    out.send_ending_with(data + passed, held - passed);
    keep(input, held, search, out);
  }

  // The input ended. What is held has no location (an open one has no
  // closing colon, a held colon no next byte): a last line without an LF
  // goes out as it is, with an LF.
  if (!ended_by_lf) {
    out.append(input.data(), input.size());
    out.append("\n", 1);
  }
  out.send();
}

} // namespace tamrik
