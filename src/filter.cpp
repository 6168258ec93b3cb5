#include "filter.hpp"

#include "rewrite.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

// The C runtime's memchr on Windows costs far more per call than glibc's
// (under Wine, tamrik.exe took 1.23x the time of a plain copy loop with it,
// 1.06x with the search below), and most searches here end within a line.
// The tests define TAMRIK_SSE2_SEARCH to run it on other platforms too.
#if !defined(TAMRIK_SSE2_SEARCH) && defined(_WIN32) && (defined(__SSE2__) || defined(_M_X64))
#define TAMRIK_SSE2_SEARCH 1
#endif
#ifdef TAMRIK_SSE2_SEARCH
#include <emmintrin.h>
#endif

namespace tamrik {

namespace {

#ifdef TAMRIK_SSE2_SEARCH
// The offset of the lowest set bit of a non-zero mask.
unsigned lowest_bit(unsigned mask) noexcept {
  static constexpr unsigned char position[32] = {0,  1,  28, 2,  29, 14, 24, 3,  30, 22, 20,
                                                 15, 25, 17, 4,  8,  31, 27, 13, 23, 21, 19,
                                                 16, 7,  26, 12, 18, 6,  11, 5,  10, 9};
  return position[((mask & (0u - mask)) * 0x077CB531u) >> 27];
}
#endif

// The offset of the first `c` in data[from, to), or `to`.
std::size_t find_byte(const char* data, std::size_t from, std::size_t to, char c) noexcept {
#ifdef TAMRIK_SSE2_SEARCH
  // Sixteen bytes at a time, the last piece as the sixteen bytes that end at
  // `to`, with those before `from` left out.
  if (to >= 16) {
    const __m128i wanted = _mm_set1_epi8(c);
    const auto matches = [&](std::size_t at) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
    };
    for (; to - from >= 16; from += 16) {
      if (const unsigned found = matches(from); found != 0) {
        return from + lowest_bit(found);
      }
    }
    if (from == to) {
      return to;
    }
    const std::size_t last = to - 16;
    const unsigned found = matches(last) >> (from - last);
    return found != 0 ? from + lowest_bit(found) : to;
  }
  for (; from < to; ++from) {
    if (data[from] == c) {
      return from;
    }
  }
  return to;
#else
  const void* at = std::memchr(data + from, c, to - from);
  return at == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(at) - data);
#endif
}

// The offset of the last `c` in data[from, to), or no_location.
std::size_t find_last_byte(const char* data, std::size_t from, std::size_t to, char c) noexcept {
  while (to > from) {
    --to;
    if (data[to] == c) {
      return to;
    }
  }
  return no_location;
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

  // line[0, size) with its location converted; the line's bytes are changed
  // where they lie, and the colon inserted behind the ")" goes in on the way.
  void append_converted(char* line, std::size_t size) {
    const std::size_t colon_at = rewrite_location(line, size);
    if (colon_at == no_location) {
      append(line, size);
      return;
    }
    append(line, colon_at);
    append(':');
    append(line + colon_at, size - colon_at);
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

// Passes on every complete line of data[0, size), which begins at the start
// of a line, and returns the offset of the unfinished line behind them. Only
// a line that holds a colon can change: it goes through the rule, and the
// lines between two such lines go out as they are, in one piece.
std::size_t put_complete_lines(char* data, std::size_t size, output& out) {
  // Lines before a colon are stepped over forward, one search for the next
  // LF each, which also finds the end of the colon's line. After this many,
  // the start of the colon's line is searched for backward from the colon.
  constexpr int most_lines_stepped = 8;
  std::size_t line = 0; // start of the first line not yet passed on
  for (;;) {
    const std::size_t colon = find_byte(data, line, size, ':');
    if (colon == size) {
      if (find_byte(data, line, size, '\n') == size) {
        return line;
      }
      const std::size_t last_lf = find_last_byte(data, line, size, '\n');
      out.append(data + line, last_lf + 1 - line);
      return last_lf + 1;
    }
    std::size_t start = line; // of the colon's line
    std::size_t lf = find_byte(data, start, size, '\n');
    for (int stepped = 0; lf < colon; ++stepped) {
      if (stepped == most_lines_stepped) {
        start = find_last_byte(data, start, colon, '\n') + 1;
        lf = find_byte(data, colon, size, '\n');
        break;
      }
      start = lf + 1;
      lf = find_byte(data, start, size, '\n');
    }
    out.append(data + line, start - line);
    if (lf == size) {
      return start;
    }
    out.append_converted(data + start, lf - start);
    out.append('\n');
    line = lf + 1;
  }
}

} // namespace

void filter(const byte_source& read, const byte_sink& write, std::size_t buffer_size) {
  // The smallest buffer that always has room to read into: one byte may be
  // kept while waiting for the byte that decides it.
  buffer_size = std::max<std::size_t>(buffer_size, 2);
  // Room for the lines of a full buffer after conversion, which adds at most
  // one byte to every four.
  output out(write, buffer_size + buffer_size / 2);

  // One buffer for the whole run. After each round only the unfinished line
  // is left in it, rolled to the front; it grows only to hold a location that
  // is still open when the buffer is full.
  std::vector<char> buffer(buffer_size);
  std::size_t end = 0;     // [0, end) is held: the unfinished line, or what is left of it
  std::size_t lf_free = 0; // [0, lf_free) is known to hold no LF
  bool begun = false;      // part of the unfinished line has been written already
  bool passing = false;    // its location is settled: the rest of it goes through as it is

  for (;;) {
    const std::size_t got = read(buffer.data() + end, buffer.size() - end);
    if (got == 0) {
      break;
    }
    end += got;
    char* data = buffer.data();

    // The unfinished line first, without looking at its held bytes again.
    std::size_t done = 0;
    bool line_ended = true;
    if (passing || lf_free > 0) {
      const std::size_t lf = find_byte(data, lf_free, end, '\n');
      line_ended = lf < end;
      if (passing) {
        done = line_ended ? lf + 1 : end;
        out.append(data, done);
      } else if (line_ended) {
        out.append_converted(data, lf);
        out.append('\n');
        done = lf + 1;
      }
      if (line_ended) {
        passing = begun = false;
      }
    }
    if (line_ended) {
      const std::size_t rest = done + put_complete_lines(data + done, end - done, out);
      if (rest > done) {
        begun = false;
      }
      done = rest;
    }
    if (done > 0) {
      std::memmove(data, data + done, end - done);
      end -= done;
    }
    lf_free = end;

    if (end == buffer.size()) {
      // A line as long as the buffer: keep only what the rule still needs.
      const std::size_t open = opening_colon(data, end);
      begun = true;
      if (open == no_location) {
        // None of it can be an opening colon, except a colon at the very end,
        // whose next byte is still to come.
        const bool keep_colon = data[end - 1] == ':';
        out.append(data, end - (keep_colon ? 1 : 0));
        if (keep_colon) {
          data[0] = ':';
        }
        end = keep_colon ? 1 : 0;
      } else if (find_byte(data, open + 2, end, ':') < end) {
        // The location lies whole in what is held.
        out.append_converted(data, end);
        end = 0;
        passing = true;
      } else if (open > 0) {
        out.append(data, open);
        std::memmove(data, data + open, end - open);
        end -= open;
      } else {
        try {
          buffer.resize(buffer.size() * 2);
        } catch (const std::bad_alloc&) {
          // The location cannot be held whole: what is held goes out as it
          // is, and so does the rest of the line.
          out.append(data, end);
          end = 0;
          passing = true;
        }
      }
      lf_free = end;
    } else if (buffer.size() > buffer_size && end < buffer_size) {
      // The long location is done: give its memory back.
      try {
        std::vector<char> smaller(buffer_size);
        std::memcpy(smaller.data(), data, end);
        buffer.swap(smaller);
      } catch (const std::bad_alloc&) {
        // Keep the larger buffer; it serves as well.
      }
    }

    out.send();
  }

  // Input ended; what is left of the last line goes out with an LF.
  if (end > 0 || begun) {
    if (!passing) {
      out.append_converted(buffer.data(), end);
    }
    out.append('\n');
  }
  out.send();
}

} // namespace tamrik
