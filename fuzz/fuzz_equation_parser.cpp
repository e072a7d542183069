// The expression engine on arbitrary equation texts and operand values:
// building may fail with its record, evaluating must always give a value.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "expr/equation_parser.hpp"
#include "fuzz_support.hpp"
#include "io/console.hpp"
#include "io/screen.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelant;
  // The operand letters the model function hands the engine.
  static constexpr std::string_view kLetters = "abcdefghijklmn";
  fuzz::Bytes in(data, size);
  const std::size_t nvars = in.byte() % (kLetters.size() + 1);
  std::vector<double> values;
  for (std::size_t i = 0; i < nvars; ++i) values.push_back(in.real());
  const std::string_view equation = in.rest();

  MemoryConsole console(fuzz::scratch_dir(), {});
  Screen out(console);
  Equationparser p = construct_equationparser(equation, std::span<const char>(kLetters.data(), nvars), out);
  (void)evaluate_real64(p, values, out);
  // Fewer values than variables: the missing ones read as absent, not past the end.
  (void)evaluate_real64(p, std::span<const double>(values.data(), values.size() / 2), out);
  print_infixtokens(p, out);
  print_postfixtokens(p, out);
  destruct_equationparser(p);
  return 0;
}
