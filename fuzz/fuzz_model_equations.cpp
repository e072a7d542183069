// The six built-in models on finite parameters and X values decoded from the
// input, prepared and evaluated row by row as the fit does it. Two things a
// user relies on: the engine writes no record (no warning) for any finite
// values, and every row's value is the catalogue equation, to the last bit,
// as the engine's rules read it: operators of equal precedence group to the
// right, so P2*X1/(X1+P1) is P2*(X1/(X1+P1)).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "expr/compiled_model.hpp"
#include "report/fit_report.hpp"
#include "fuzz_support.hpp"
#include "io/console.hpp"
#include "io/screen.hpp"
#include "record/model_catalogue.hpp"
#include "record/run_record.hpp"

namespace {

constexpr int kRowsPerInput = 8;

// The catalogue equations with P, X and C from the evaluation vector, each
// operation as the engine groups it.
double written_form(int modelno, const std::vector<double>& v) {
  switch (modelno) {
    case 1: {  // y = P2*X1 / (X1 + P1)
      const double p1 = v[0], p2 = v[1], x1 = v[2];
      return p2 * (x1 / (x1 + p1));
    }
    case 2: {  // y = P2*(X1^P3) / ( X1^P3 + P1^P3 )
      const double p1 = v[0], p2 = v[1], p3 = v[2], x1 = v[3];
      return p2 * (std::pow(x1, p3) / (std::pow(x1, p3) + std::pow(p1, p3)));
    }
    case 3: {  // y = P2 * X1 / (P1 * (C1 + X2 / P3) + X1)
      const double p1 = v[0], p2 = v[1], p3 = v[2], x1 = v[3], x2 = v[4], c1 = v[5];
      return p2 * (x1 / (p1 * (c1 + x2 / p3) + x1));
    }
    case 4: {  // y = (P2*X1/(C1 + X2 / P3)) / (X1 + P1)
      const double p1 = v[0], p2 = v[1], p3 = v[2], x1 = v[3], x2 = v[4], c1 = v[5];
      return (p2 * (x1 / (c1 + x2 / p3))) / (x1 + p1);
    }
    case 5: {  // y = P2 * X1 / (P1 + X1*(C1 + X2 / P3))
      const double p1 = v[0], p2 = v[1], p3 = v[2], x1 = v[3], x2 = v[4], c1 = v[5];
      return p2 * (x1 / (p1 + x1 * (c1 + x2 / p3)));
    }
    default: {  // y = P2 * X1 / (P1 * (C1 + X2 / P3) + X1*(C1 + X2 / P4))
      const double p1 = v[0], p2 = v[1], p3 = v[2], p4 = v[3], x1 = v[4], x2 = v[5], c1 = v[6];
      return p2 * (x1 / (p1 * (c1 + x2 / p3) + x1 * (c1 + x2 / p4)));
    }
  }
}

bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

double finite(orvelant::fuzz::Bytes& in) {
  const double v = in.real();
  return std::isfinite(v) ? v : 1.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelant;
  fuzz::Bytes in(data, size);
  const std::uint8_t head = in.byte();
  const int modelno = 1 + head % kModelCount;
  const int rows = 1 + (head / kModelCount) % kRowsPerInput;

  MemoryConsole console(".", {});
  Screen out(console);
  RunRecord rec;
  set_model(rec, modelno);
  rec.var.assign(static_cast<std::size_t>(rec.nparam + rec.nxvar + rec.nconst), 0.0);
  const auto first_x = static_cast<std::size_t>(rec.nparam);
  const auto first_c = static_cast<std::size_t>(rec.nparam + rec.nxvar);
  for (std::size_t k = 0; k < first_x; ++k) rec.var[k] = finite(in);
  for (std::size_t k = first_x; k < first_c; ++k) rec.var[k] = finite(in);
  // The run's constants: C1 = 1, C2 = 2, C3 = 3.
  for (std::size_t k = first_c; k < rec.var.size(); ++k) rec.var[k] = static_cast<double>(k - first_c + 1);
  rec.ycalc.assign(1, 0.0);

  const auto prepared = prepare_equation(funchar(modelno));
  print_model_block(out, rec.modelname);
  print_model_equation(out, prepared);
  if (!std::holds_alternative<PreparedEquation>(prepared)) __builtin_trap();
  rec.eqntext = std::get<PreparedEquation>(prepared).letters;
  auto compiled = compile_record_model(rec);
  if (!std::holds_alternative<CompiledModel>(compiled)) __builtin_trap();
  const CompiledModel& model = std::get<CompiledModel>(compiled);
  // Preparation shows the model and ends with its equation; nothing after it.
  const std::string shown = console.out();
  const std::string last = " Model equation: " + std::string(rec.eqntext.substr(0, rec.eqntext.find(' '))) + "\n";
  if (shown.size() < last.size() || shown.compare(shown.size() - last.size(), last.size(), last) != 0) __builtin_trap();

  // Row after row, the X values and now and then a parameter changing in between.
  for (int row = 1; row <= rows; ++row) {
    for (std::size_t k = first_x; k < first_c; ++k) rec.var[k] = finite(in);
    if ((in.byte() & 3) == 0) rec.var[in.byte() % first_x] = finite(in);
    std::vector<std::vector<double>> x;
    for (std::size_t k = first_x; k < first_c; ++k) x.push_back({rec.var[k]});
    const std::vector<std::span<const double>> columns(x.begin(), x.end());
    const double y = model.value(rec.var, columns, 0);
    if (!same(y, written_form(modelno, rec.var))) __builtin_trap();
  }
  if (console.out() != shown || !console.err().empty()) __builtin_trap();
  return 0;
}
