#include "filter.hpp"

#include "rewrite.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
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

// Copies data[0, size) to `to` with the rule applied in the copy to its part
// from `open` on, the span from an opening colon to its closing colon or to
// the end of its line, and the colon that the rule inserts going in on the
// way; returns the end of the copy.
char* copy_converted(char* to, const char* data, std::size_t open, std::size_t size) noexcept {
  std::memcpy(to, data, size);
  const std::size_t span = size - open;
  const std::size_t colon_at = rewrite_location(to + open, span);
  if (colon_at == span) {
    // Behind a closing colon at the end of the span.
    to[size] = ':';
    return to + size + 1;
  }
  if (colon_at == no_location) {
    return to + size;
  }
  char* const colon = to + open + colon_at;
  std::memmove(colon + 1, colon, span - colon_at);
  *colon = ':';
  return to + size + 1;
}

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

  // data[0, size) with the rule applied to its part from `open` on, the
  // span from an opening colon to its closing colon or to the end of its
  // line: copied in one piece, and converted in the copy, the colon that the
  // rule inserts going in on the way.
  void append_converted(char* data, std::size_t open, std::size_t size) {
    if (size >= bytes_.size() - size_) {
      send();
      if (size >= bytes_.size()) {
        // More than the whole output holds: converted where it lies, and
        // passed on in pieces.
        const std::size_t colon_at = rewrite_location(data + open, size - open);
        if (colon_at == no_location) {
          append(data, size);
          return;
        }
        const std::size_t head = open + colon_at;
        append(data, head);
        append(':');
        append(data + head, size - head);
        return;
      }
    }
    char* const copy = bytes_.data() + size_;
    size_ += static_cast<std::size_t>(copy_converted(copy, data, open, size) - copy);
  }

  // data[from, ...) up to the closing colon of the last of found[0, count)
  // (offsets from `data`), each location converted by the rule: what the
  // scanner found in one go, copied a location line at a time and converted
  // in the copy. Returns the offset behind the last closing colon.
  std::size_t append_located(char* data, std::size_t from, const location* found,
                             std::size_t count) {
    if (count == 0) {
      return from;
    }
    // Room for all of it and a colon for each location, or one at a time.
    if (found[count - 1].close + 1 - from + count > bytes_.size() - size_) {
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t behind = found[i].close + 1;
        append_converted(data + from, found[i].open - from, behind - from);
        from = behind;
      }
      return from;
    }
    char* at = bytes_.data() + size_;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t behind = found[i].close + 1;
      at = copy_converted(at, data + from, found[i].open - from, behind - from);
      from = behind;
    }
    size_ = static_cast<std::size_t>(at - bytes_.data());
    return from;
  }

  // Sends what has been collected with data[0, size) behind it, in one
  // write: from where the bytes lie when nothing has been collected (a read
  // without a location), without a copy.
  void send_with(const char* data, std::size_t size) {
    if (size_ > 0) {
      append(data, size);
      send();
    } else if (size > 0) {
      write_(data, size);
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

  // Where the search goes on, in [0, end): what is held from the last read
  // is at the front, an open location from its opening colon on, or in a
  // line still seeking, a colon whose next byte is still to come.
  scan_position where{0, 0, line_state::seeking};
  std::size_t end = 0;
  bool ended_by_lf = true; // the input so far, if any, ends with an LF
  location found[256];

  for (;;) {
    const std::size_t got = read(buffer.data() + end, buffer.size() - end);
    if (got == 0) {
      break;
    }
    char* const data = buffer.data();
    end += got;
    ended_by_lf = data[end - 1] == '\n';

    // Everything before `pending` has been passed on. Each location goes out
    // with the bytes before it, converted.
    std::size_t pending = 0;
    for (;;) {
      const std::size_t count = scan.find_locations(data, end, where, found, std::size(found));
      pending = out.append_located(data, pending, found, count);
      if (count < std::size(found)) {
        break;
      }
    }

    // What the rule may still need is held: an open location, or in a line
    // still seeking, a colon at the very end, which may yet stand before a
    // digit. The rest passes.
    std::size_t held = end;
    if (where.state == line_state::open) {
      held = where.open;
    } else if (where.state == line_state::seeking && data[end - 1] == ':') {
      held = end - 1;
    }
    out.send_with(data + pending, held - pending);

    // What is held moves to the front; an open location's search goes on
    // behind it, a held colon is looked at again with its next byte.
    if (held > 0) {
      std::memmove(data, data + held, end - held);
      end -= held;
    }
    where = {where.state == line_state::open ? end : 0, 0, where.state};
    if (end == buffer.size()) {
      // An open location fills the buffer.
      if (!buffer.resize(buffer.size() * 2)) {
        // It cannot be held whole: what is held goes out as it is, and so
        // does the rest of the line.
        out.send_with(buffer.data(), end);
        end = 0;
        where = {0, 0, line_state::settled};
      }
    } else if (buffer.size() > buffer_size && end < buffer_size) {
      // A long location is done: its memory goes back. Should that fail,
      // the larger buffer serves as well.
      buffer.resize(buffer_size);
    }
  }

  // The input ended; a last line without an LF gets one.
  if (!ended_by_lf) {
    if (where.state == line_state::open) {
      out.append_converted(buffer.data(), 0, end);
    } else {
      out.append(buffer.data(), end);
    }
    out.append('\n');
  }
  out.send();
}

} // namespace tamrik
