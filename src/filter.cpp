#include "filter.hpp"

#include "rewrite.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace tamrik {

namespace {

// The input buffer, a block from malloc so that it can grow with realloc:
// glibc moves a large block by remapping its pages instead of copying them,
// so that a location held open over many reads costs little more than its
// own size.
class input_buffer {
public:
  explicit input_buffer(std::size_t size)
      : data_(static_cast<char*>(std::malloc(size))), size_(size) {
    if (data_ == nullptr) {
      throw std::bad_alloc();
    }
  }
  ~input_buffer() { std::free(data_); }
  input_buffer(const input_buffer&) = delete;
  input_buffer& operator=(const input_buffer&) = delete;

  char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }

  // Makes the block `size` bytes long, its first bytes kept; false, with the
  // block as it was, when there is no memory for it.
  bool resize(std::size_t size) noexcept {
    void* const moved = std::realloc(data_, size);
    if (moved == nullptr) {
      return false;
    }
    data_ = static_cast<char*>(moved);
    size_ = size;
    return true;
  }

private:
  char* data_;
  std::size_t size_;
};

// Output collected between two reads, handed to the sink in one piece.
class output {
public:
  output(const byte_sink& write, std::size_t capacity) : write_(write), bytes_(capacity) {}

  void append(const char* data, std::size_t size) {
    if (size > bytes_.size() - size_) {
      send();
      if (size >= bytes_.size()) {
        write_(data, size);
        return;
      }
    }
    std::memcpy(bytes_.data() + size_, data, size);
    size_ += size;
  }

  void append(char c) {
    if (size_ == bytes_.size()) {
      send();
    }
    bytes_[size_++] = c;
  }

  // span[0, size), the part of a line from its opening colon on, as the rule
  // gives it back: its bytes are changed where they lie, and the colon
  // inserted behind the ")" goes in on the way.
  void append_by_rule(char* span, std::size_t size) {
    const std::size_t colon_at = rewrite_location(span, size);
    if (colon_at == no_location) {
      append(span, size);
      return;
    }
    append(span, colon_at);
    append(':');
    append(span + colon_at, size - colon_at);
  }

  // data[0, size) with the rule applied to its part from `open` on, the
  // span from an opening colon to its closing colon: copied in one piece,
  // and converted in the copy.
  void append_with_location(char* data, std::size_t size, std::size_t open) {
    if (size >= bytes_.size() - size_) {
      send();
      if (size >= bytes_.size()) {
        append(data, open);
        append_by_rule(data + open, size - open);
        return;
      }
    }
    char* const copy = bytes_.data() + size_;
    std::memcpy(copy, data, size);
    size_ += size;
    const std::size_t colon_at = rewrite_location(copy + open, size - open);
    if (colon_at != no_location) {
      char* const at = copy + open + colon_at;
      if (const std::size_t behind = size - open - colon_at; behind > 0) {
        std::memmove(at + 1, at, behind);
      }
      *at = ':';
      ++size_;
    }
  }

  void send() {
    if (size_ > 0) {
      write_(bytes_.data(), size_);
      size_ = 0;
    }
  }

private:
  const byte_sink& write_;
  std::vector<char> bytes_;
  std::size_t size_ = 0;
};

// Where the loop stands in the line that it is reading.
enum class line_state {
  // No location yet: the next colon before a digit opens one, in whatever
  // line it stands (the LFs before it end lines that cannot change).
  seeking,
  // An opening colon found, and no colon or LF behind its digit so far: the
  // next colon closes the location, an LF ends the line without one.
  open,
  // The location settled: the rest of the line passes through to its LF.
  settled,
};

} // namespace

void filter(const byte_source& read, const byte_sink& write, std::size_t buffer_size,
            scan_path path) {
  const scanner& scan = scanner_for(path);
  // The smallest buffer that always has room to read into: one byte may be
  // held while waiting for the byte that decides it.
  buffer_size = std::max<std::size_t>(buffer_size, 2);
  // Room for the output of a full buffer, which conversion makes at most one
  // byte in four longer.
  output out(write, buffer_size + buffer_size / 2);
  input_buffer buffer(buffer_size);

  line_state state = line_state::seeking;
  // [0, end) is held: an open location from its opening colon on, or in a
  // line still seeking, a colon whose next byte is still to come.
  std::size_t end = 0;
  // In an open location, where the search for its closing colon goes on.
  std::size_t search = 0;
  bool ended_by_lf = true; // the input so far, if any, ends with an LF

  for (;;) {
    const std::size_t got = read(buffer.data() + end, buffer.size() - end);
    if (got == 0) {
      break;
    }
    char* const data = buffer.data();
    end += got;
    ended_by_lf = data[end - 1] == '\n';

    // Every byte before `from` has been looked at; those from `pending` on
    // have not been passed on yet. In an open location, `open` is its
    // opening colon and `close` the colon or LF behind it.
    std::size_t pending = 0;
    std::size_t from = 0;
    std::size_t open = 0;
    std::size_t close = end;
    if (state == line_state::open) {
      // Held at the front since the last read: only its end is still to come.
      close = scan.find_colon_or_lf(data, search, end);
    }
    for (;;) {
      if (state != line_state::open) {
        const location found = scan.find_location(data, from, end, state == line_state::settled);
        if (found.lf == end) {
          // The settled line goes on in the next read.
          out.append(data + pending, end - pending);
          pending = end;
          break;
        }
        state = line_state::seeking;
        if (found.opening == end) {
          // All of it passes, but for a colon at the very end, which may
          // yet stand before a digit.
          const std::size_t kept = data[end - 1] == ':' ? 1 : 0;
          out.append(data + pending, end - kept - pending);
          pending = end - kept;
          break;
        }
        open = found.opening;
        close = found.end;
        state = line_state::open;
      }
      if (close == end) {
        out.append(data + pending, open - pending);
        pending = open;
        from = end;
        break;
      }
      if (data[close] == ':') {
        // What is pending goes out with the rule applied to the span from
        // the opening colon to the closing colon: the rule needs no more.
        // The lines behind, up to the next opening colon, go out in one
        // piece with the rest of this one.
        out.append_with_location(data + pending, close + 1 - pending, open - pending);
        state = line_state::settled;
      } else {
        // The line ends without a closing colon.
        out.append(data + pending, open - pending);
        out.append_by_rule(data + open, close - open);
        out.append('\n');
        state = line_state::seeking;
      }
      pending = from = close + 1;
    }

    // What is held moves to the front.
    search = state == line_state::open ? from - pending : 0;
    if (pending > 0) {
      std::memmove(data, data + pending, end - pending);
      end -= pending;
    }
    if (end == buffer.size()) {
      // An open location fills the buffer.
      if (!buffer.resize(buffer.size() * 2)) {
        // It cannot be held whole: what is held goes out as it is, and so
        // does the rest of the line.
        out.append(buffer.data(), end);
        end = 0;
        state = line_state::settled;
      }
    } else if (buffer.size() > buffer_size && end < buffer_size) {
      // A long location is done: its memory goes back. Should that fail,
      // the larger buffer serves as well.
      buffer.resize(buffer_size);
    }
    out.send();
  }

  // The input ended; a last line without an LF gets one.
  if (!ended_by_lf) {
    if (state == line_state::open) {
      out.append_by_rule(buffer.data(), end);
    } else {
      out.append(buffer.data(), end);
    }
    out.append('\n');
  }
  out.send();
}

} // namespace tamrik
