// The free-form number reader over records cut from the input: reals or
// integers, a few targets at a time, until the records run out or a value
// does not read.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "io/list_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelant;
  fuzz::Bytes in(data, size);
  const std::uint8_t mode = in.byte();
  const std::size_t n = 1 + mode % 8;
  const bool integers = (mode & 0x80) != 0;
  const std::vector<std::string> records = fuzz::split_lines(in.rest());

  for (const std::string& r : records) {
    (void)read_i3(r);
    (void)parse_real_value(r);
    (void)parse_integer_value(r);
  }

  ListReader reader(records);
  std::vector<double> reals(n, 0.0);
  std::vector<int> ints(n, 0);
  // Every read that succeeds takes at least one record, so this ends.
  for (std::size_t reads = 0; reads <= records.size(); ++reads) {
    ReadResult r = integers ? reader.read_integers(ints) : reader.read_reals(reals);
    if (r.status == ReadStatus::Error) {
      if (r.message.empty() || r.line < 1 || static_cast<std::size_t>(r.line) > records.size()) __builtin_trap();
      break;
    }
    if (r.status == ReadStatus::EndOfFile) break;
  }
  return 0;
}
