// What the POSIX files of the standard streams share: a call on standard
// input (fd 0) or output (fd 1) made until it has done something, waiting in
// poll while a non-blocking one is not ready, and standard input read as a
// stream of bytes. Each POSIX system's file defines read_standard_input from
// these and what its own inputs need.
#ifndef TAMRIK_STD_STREAMS_POSIX_HPP
#define TAMRIK_STD_STREAMS_POSIX_HPP
#ifndef _WIN32

#include <cstddef>

namespace tamrik::posix {

// A call on `fd` (0 or 1) has failed; says whether to make it again. An
// interrupted call is made again at once. Every other failure is final (the
// stream is closed, a directory, full, past the size limit, its reader is
// gone, ...), except "not now": the descriptor is non-blocking, and the call
// is made again once poll finds it ready.
//
// `hung_up` belongs to the caller's one call, false before it is first made:
// it remembers that the last wait ended on a hang-up or an error rather than
// on readiness.
bool call_again(int fd, bool& hung_up) noexcept;

// Makes `call` on `fd` until it has done something: its count, or -1 once it
// has failed for good.
template <class Call> long long call_until_done(int fd, Call call) noexcept {
  bool hung_up = false;
  for (;;) {
    const long long done = call();
    if (done >= 0 || !call_again(fd, hung_up)) {
      return done;
    }
  }
}

// Reads standard input as a stream of bytes (a pipe, a file, a terminal, a
// stream socket) into data[0, capacity): the count read, 0 at its end and when
// reading fails, which ends it as well.
std::size_t read_stream(char* data, std::size_t capacity) noexcept;

} // namespace tamrik::posix

#endif
#endif
