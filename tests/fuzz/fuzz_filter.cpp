// Fuzzes the filter loop: the input is handed over in pieces whose sizes the
// fuzzer chooses as well. The output must equal that of the whole input at
// once, line by line converted; and whenever the loop asks for more input,
// every line completed so far must already have been flushed.
#include "expected_output.hpp"
#include "filter.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// Output that remembers what had been flushed.
class recording_buffer : public std::stringbuf {
public:
  std::string flushed;

protected:
  int sync() override {
    flushed = str();
    return 0;
  }
};

// Input handed over one piece at a time, with nothing at hand between
// pieces, like a pipe that a compiler writes now and then.
class piece_buffer : public std::streambuf {
public:
  piece_buffer(std::vector<std::string> pieces, const recording_buffer& output)
      : pieces_(std::move(pieces)), output_(output) {}

protected:
  std::streamsize showmanyc() override { return 0; }

  int_type underflow() override {
    // The loop is about to wait: all it has completed must be on its way.
    if (output_.flushed != expected_output(given_, true)) {
      std::abort();
    }
    while (next_ < pieces_.size() && pieces_[next_].empty()) {
      ++next_;
    }
    if (next_ == pieces_.size()) {
      return traits_type::eof();
    }
    std::string& piece = pieces_[next_++];
    given_ += piece;
    setg(piece.data(), piece.data(), piece.data() + piece.size());
    return traits_type::to_int_type(piece[0]);
  }

private:
  std::vector<std::string> pieces_;
  std::size_t next_ = 0;
  std::string given_;
  const recording_buffer& output_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::vector<std::string> pieces;
  std::string whole;
  while (provider.remaining_bytes() > 0) {
    const auto piece_size = provider.ConsumeIntegralInRange<std::size_t>(0, 512);
    pieces.push_back(provider.ConsumeBytesAsString(piece_size));
    whole += pieces.back();
  }

  const std::string expected = expected_output(whole, false);

  std::istringstream at_once_in(whole);
  std::ostringstream at_once_out;
  tamrik::filter(at_once_in, at_once_out);
  if (at_once_out.str() != expected) {
    std::abort();
  }

  recording_buffer output;
  piece_buffer input(pieces, output);
  std::istream in(&input);
  std::ostream out(&output);
  tamrik::filter(in, out);
  if (output.str() != expected || output.flushed != expected) {
    std::abort();
  }
  return 0;
}
