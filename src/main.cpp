// tamrik: reads compiler diagnostics on standard input and writes them to
// standard output with each line's first file:line: location turned into
// file(line):. Takes no options, prints nothing of its own, exits 0.
#include "filter.hpp"

#include <csignal>
#include <iostream>

int main() {
#ifdef SIGPIPE
  // A reader that goes away must not end the run: the writes fail quietly
  // and the input is still read to its end.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  try {
    tamrik::filter(std::cin, std::cout);
  } catch (...) {
    // Nothing is reported; the status stays 0.
  }
  return 0;
}
