// Micro-benchmarks: the rule on typical lines, and the scanner on each of
// its paths and the loop over a log held in memory (no pipes;
// bench/pipeline.py measures those).
#include "filter.hpp"
#include "rewrite.hpp"
#include "scan.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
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

// The sample lines over and over, 8 MiB: every other line has a location.
const std::string& location_dense_log() {
  static const std::string log = [] {
    std::string lines;
    while (lines.size() < (std::size_t{8} << 20)) {
      for (const std::string& line : sample_lines()) {
        lines += line;
        lines += '\n';
      }
    }
    return lines;
  }();
  return log;
}

// One path of the scanner through the whole log, in calls with room for 256
// locations, as the loop makes them.
void scan_log(benchmark::State& state, tamrik::scan_path path) {
  const std::string& log = location_dense_log();
  const tamrik::scanner& scanner = tamrik::scanner_for(path);
  constexpr std::size_t room = 256;
  tamrik::location found[room];
  for (auto _ : state) {
    tamrik::scan_position at{0, 0, tamrik::line_state::seeking};
    std::size_t count = 0;
    while (at.at < log.size()) {
      count += scanner.find_locations(log.data(), log.size(), at, found, room);
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(log.size()));
}

// The loop through the whole log, on one path of the scanner.
void filter_log(benchmark::State& state, tamrik::scan_path path) {
  const std::string& log = location_dense_log();
  tamrik::filter_config config;
  config.path = path;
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
        [&](const char* data, std::size_t size) { out.append(data, size); }, config);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(log.size()));
}
// scan_log/NAME and filter_log/NAME for each path that this processor can
// run.
const bool per_path_registered = [] {
  for (const tamrik::scan_path_row& row : tamrik::scan_path_table()) {
    if (tamrik::scan_path_available(row.path)) {
      for (const auto& [name, run] :
           {std::pair{"scan_log/", scan_log}, {"filter_log/", filter_log}}) {
        benchmark::RegisterBenchmark((std::string(name) + row.name).c_str(), run, row.path)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  return true;
}();

} // namespace
