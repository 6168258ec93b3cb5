// A log of compiler diagnostics for tests, of about the size asked for: lines
// with and without a location, in an order that mixes them.
#ifndef TAMRIK_TESTS_DIAGNOSTICS_LOG_HPP
#define TAMRIK_TESTS_DIAGNOSTICS_LOG_HPP

#include <iterator>
#include <string>

inline std::string diagnostics_log(std::size_t size) {
  static const char* const lines[] = {
      "src/parse.c: In function 'parse_args':\n",
      "src/parse.c:41:12: error: 'argc' undeclared (first use in this function)\n",
      "   41 |     return argc;\n",
      "      |            ^~~~\n",
      "src/parse.c:41:12: note: each undeclared identifier is reported only once\n",
      "In file included from src/main.c:3:\n",
      "C:\\work\\lib\\defs.h:7:1: warning: no newline at end of file\r\n",
      "make[1]: *** [Makefile:12: parse.o] Error 1\n",
      "\n",
      "ld: main.o: in function `main':\n",
      "included from defs.inc:3,\n",
      "x:+5: y\n",
      "::1::\n",
  };
  std::string result;
  for (std::size_t i = 0; result.size() < size; ++i) {
    result += lines[(i * 7 + i / 3) % std::size(lines)];
  }
  return result;
}

#endif
