/*
 * Applies one operation to a block of rows, with the loop chosen by which operands are columns.
 * run_rows asks the processor which copy it can run, every_step picks the operation once per
 * block, and rows loops over apply_step. Both copies share this code, so they differ only in the
 * instructions they are compiled to.
 */
#include "expr/row_steps.hpp"

namespace orvelant {
namespace {

// With the step as a template argument, the switch in apply_step can be settled at compile time
// instead of for each row. A one-operand step with a column in a may have no column in b: it takes
// the second loop, and b.value is ignored.
template <RowStep S>
[[gnu::always_inline]] inline void rows(double (*function)(double), double* out, RowOperand a, RowOperand b,
                                        std::size_t n) {
  auto op = [function](double x, double y) { return apply_step(S, function, x, y); };
  if (a.column != nullptr && b.column != nullptr) {
    for (std::size_t i = 0; i < n; ++i) out[i] = op(a.column[i], b.column[i]);
  } else if (a.column != nullptr) {
    const double y = b.value;
    for (std::size_t i = 0; i < n; ++i) out[i] = op(a.column[i], y);
  } else {
    // b.column is read here without a null test, so this branch relies on the caller giving at
    // least one column.
    const double x = a.value;
    for (std::size_t i = 0; i < n; ++i) out[i] = op(x, b.column[i]);
  }
}

// Inlined into each copy, so that each is compiled for its instruction set.
[[gnu::always_inline]] inline void every_step(RowStep step, double (*function)(double), double* out, RowOperand a,
                                              RowOperand b, std::size_t n) {
  switch (step) {
    case RowStep::kAdd: rows<RowStep::kAdd>(function, out, a, b, n); break;
    case RowStep::kSub: rows<RowStep::kSub>(function, out, a, b, n); break;
    case RowStep::kMul: rows<RowStep::kMul>(function, out, a, b, n); break;
    case RowStep::kDiv: rows<RowStep::kDiv>(function, out, a, b, n); break;
    case RowStep::kPow: rows<RowStep::kPow>(function, out, a, b, n); break;
    case RowStep::kNegate: rows<RowStep::kNegate>(function, out, a, b, n); break;
    case RowStep::kFunction: rows<RowStep::kFunction>(function, out, a, b, n); break;
  }
}

}  // namespace

void run_rows_baseline(RowStep step, double (*function)(double), double* out, RowOperand a, RowOperand b,
                       std::size_t n) {
  every_step(step, function, out, a, b, n);
}

#if ORVELANT_AVX2_ROWS
bool avx2_rows_available() { return __builtin_cpu_supports("avx2"); }

// The target attribute covers only this function's body, so every_step has to be inlined here for
// its loops to use AVX2.
[[gnu::target("avx2")]] void run_rows_avx2(RowStep step, double (*function)(double), double* out, RowOperand a,
                                           RowOperand b, std::size_t n) {
  every_step(step, function, out, a, b, n);
}
#else
bool avx2_rows_available() { return false; }

void run_rows_avx2(RowStep step, double (*function)(double), double* out, RowOperand a, RowOperand b, std::size_t n) {
  every_step(step, function, out, a, b, n);
}
#endif

void run_rows(RowStep step, double (*function)(double), double* out, RowOperand a, RowOperand b, std::size_t n) {
  if (avx2_rows_available()) {
    run_rows_avx2(step, function, out, a, b, n);
  } else {
    run_rows_baseline(step, function, out, a, b, n);
  }
}

}  // namespace orvelant
