// The expression engine on arbitrary equation texts and operand values:
// building may fail with its record, evaluating must always give a value,
// and the block program must give every row the stack program's bits.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <variant>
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

  auto built = build_equation(equation, std::span<const char>(kLetters.data(), nvars));
  if (!std::holds_alternative<Equation>(built)) return 0;
  const Equation& p = std::get<Equation>(built);
  (void)evaluate(p, values);
  // Fewer values than variables: the missing ones read as absent, not past the end.
  (void)evaluate(p, std::span<const double>(values.data(), values.size() / 2));

  // Rows whose operands are columns or scalars by the input's size: the
  // columns run through the values, their negatives, zeros, an infinity and NaN.
  const std::size_t rows = 1 + size % 300;
  std::vector<std::vector<double>> columns(nvars);
  const double special[] = {0.0, -0.0, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
  for (std::size_t k = 0; k < nvars; ++k) {
    if (((size >> k) & 1) == 0) continue;
    for (std::size_t r = 0; r < rows; ++r) {
      columns[k].push_back(r % 7 == 6 ? special[r / 7 % 4] : values[k] * (r % 2 == 0 ? 1.0 : -1.0) * double(r + 1));
    }
  }
  std::vector<std::span<const double>> spans(columns.begin(), columns.end());
  std::vector<double> block(rows);
  if (evaluate_block(p, values, spans, block)) {
    std::vector<double> row = values;
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t k = 0; k < nvars; ++k) {
        if (!columns[k].empty()) row[k] = columns[k][r];
      }
      const double stack = run_stack_program(p.program, row, no_warnings());
      const bool same = (std::isnan(stack) && std::isnan(block[r])) ||
                        std::bit_cast<std::uint64_t>(stack) == std::bit_cast<std::uint64_t>(block[r]);
      if (!same) std::abort();
    }
  }
  (void)infix_text(p);
  (void)postfix_text(p);
  return 0;
}
