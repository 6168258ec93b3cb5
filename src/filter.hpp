// The filter loop: copies a stream of diagnostic lines to another, converting
// the first location of every line on the way.
#ifndef TAMRIK_FILTER_HPP
#define TAMRIK_FILTER_HPP

#include <iosfwd>

namespace tamrik {

// Reads lines (split on LF) from `in` until it yields no more bytes, and
// writes each to `out` with its first location converted and an LF behind
// it. A last line without an LF counts as a line. Every line is on its way
// to `out` before the loop waits for more input. Read failures end the run
// like the end of input; write failures are ignored and reading goes on.
void filter(std::istream& in, std::ostream& out);

} // namespace tamrik

#endif
