#include "filter.hpp"

#include "rewrite.hpp"

#include <cstring>
#include <istream>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace tamrik {

namespace {

// Size of a read and of the output collected for one write.
constexpr std::size_t piece_size = std::size_t{1} << 16;

} // namespace

void filter(std::istream& in, std::ostream& out) {
  // Converted lines collect in `pending` and leave together whenever the loop
  // is about to wait for input, or when it is full. A piece that does not fit
  // in it at all is written directly.
  std::vector<char> pending(piece_size);
  std::size_t pending_size = 0;

  const auto write = [&out](const char* data, std::size_t size) {
    out.write(data, static_cast<std::streamsize>(size));
    out.clear(); // a failed write must not silence the ones after it
  };
  const auto drain = [&] {
    write(pending.data(), pending_size);
    pending_size = 0;
  };
  const auto flush = [&] {
    drain();
    out.flush();
    out.clear();
  };
  const auto emit = [&](const char* data, std::size_t size) {
    if (size > pending.size() - pending_size) {
      drain();
      if (size >= pending.size()) {
        write(data, size);
        return;
      }
    }
    std::memcpy(pending.data() + pending_size, data, size);
    pending_size += size;
  };
  const auto emit_converted = [&](char* line, std::size_t size) {
    const std::size_t colon_at = rewrite_location(line, size);
    if (colon_at == no_location) {
      emit(line, size);
      return;
    }
    emit(line, colon_at);
    emit(":", 1);
    emit(line + colon_at, size - colon_at);
  };

  // Input lands in one buffer for the whole run. Lines that lie whole in it
  // are converted where they lie; the unfinished line at its end is rolled to
  // the front before the next read, and the buffer grows only when that line
  // fills it.
  std::vector<char> buffer(piece_size);
  std::size_t begin = 0;   // start of the unfinished line
  std::size_t scanned = 0; // [begin, scanned) holds no LF
  std::size_t end = 0;     // end of what has been read
  // Set when a line outgrew the memory to hold it: what was held has been
  // written, and the rest of that line goes through unchanged as it comes.
  bool passing = false;

  for (;;) {
    char* const base = buffer.data();
    while (scanned < end) {
      const void* found = std::memchr(base + scanned, '\n', end - scanned);
      if (found == nullptr) {
        scanned = end;
        break;
      }
      const auto stop = static_cast<std::size_t>(static_cast<const char*>(found) - base);
      if (passing) {
        emit(base + begin, stop - begin);
        passing = false;
      } else {
        emit_converted(base + begin, stop - begin);
      }
      emit("\n", 1);
      begin = scanned = stop + 1;
    }

    if (passing) {
      emit(base + begin, end - begin);
      begin = scanned = end = 0;
    } else {
      if (begin > 0) {
        std::memmove(base, base + begin, end - begin);
        end -= begin;
        scanned = end;
        begin = 0;
      }
      if (end == 0 && buffer.size() > piece_size) {
        // The long line that grew the buffer is done: give its memory back.
        try {
          std::vector<char>(piece_size).swap(buffer);
        } catch (const std::bad_alloc&) {
          // Keep the larger buffer; it serves as well.
        }
      }
      if (end == buffer.size()) {
        try {
          buffer.resize(buffer.size() * 2);
        } catch (const std::bad_alloc&) {
          // The line cannot be held whole. A location that lies in the part
          // held converts exactly as in the whole line; the rest passes.
          emit_converted(base, end);
          passing = true;
          begin = scanned = end = 0;
        }
      }
    }

    // Take what is already at hand; only when nothing is, pass on all that
    // is done and wait for more.
    char* const space = buffer.data() + end;
    std::streamsize got = in.readsome(space, static_cast<std::streamsize>(buffer.size() - end));
    if (got <= 0) {
      flush();
      const std::istream::int_type next = in.get();
      if (std::istream::traits_type::eq_int_type(next, std::istream::traits_type::eof())) {
        break;
      }
      *space = std::istream::traits_type::to_char_type(next);
      got = 1;
    }
    end += static_cast<std::size_t>(got);
  }

  // Input ended; bytes after the last LF form the last line.
  if (passing) {
    emit("\n", 1);
  } else if (begin < end) {
    emit_converted(buffer.data() + begin, end - begin);
    emit("\n", 1);
  }
  flush();
}

} // namespace tamrik
