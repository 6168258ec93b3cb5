// Micro-benchmarks: the rule on typical lines, and the loop over a log held
// in memory (no pipes; bench/pipeline.py measures those).
#include "filter.hpp"
#include "rewrite.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::vector<std::string>& sample_lines() {
  static const std::vector<std::string> lines = {
      "src/parse.c: In function 'parse_args':",
      "src/parse.c:41:12: error: 'argc' undeclared (first use in this function)",
      "   41 |     return argc;",
      "      |            ^~~~",
      "C:\\work\\lib\\defs.h:7:1: warning: no newline at end of file",
      "make[1]: *** [Makefile:12: parse.o] Error 1",
  };
  return lines;
}

// Each line is copied into a scratch string first, since the rule changes it
// in place; the loop copies every byte once as well.
void rewrite_line(benchmark::State& state) {
  const std::vector<std::string>& lines = sample_lines();
  std::string scratch;
  scratch.reserve(256);
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      scratch.assign(line);
      tamrik::rewrite_location(scratch);
      benchmark::DoNotOptimize(scratch.data());
      bytes += line.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(rewrite_line);

void filter_log(benchmark::State& state) {
  std::string log;
  while (log.size() < (std::size_t{8} << 20)) {
    for (const std::string& line : sample_lines()) {
      log += line;
      log += '\n';
    }
  }
  std::string out;
  out.reserve(log.size() + log.size() / 4);
  for (auto _ : state) {
    std::size_t at = 0;
    out.clear();
    tamrik::filter(
        [&](char* data, std::size_t capacity) {
          const std::size_t size = std::min(capacity, log.size() - at);
          std::memcpy(data, log.data() + at, size);
          at += size;
          return size;
        },
        [&](const char* data, std::size_t size) { out.append(data, size); });
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(log.size()));
}
BENCHMARK(filter_log)->Unit(benchmark::kMillisecond);

} // namespace
