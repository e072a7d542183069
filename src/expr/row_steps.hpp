#pragma once
// One step of the block program over the rows of a block. Each row gets
// exactly the IEEE operation it would get on its own: no loop here combines
// rows, so the vectorizer these loops are compiled with changes no bit.

#include <cmath>
#include <cstddef>

// Where the processor may have AVX2, a second copy of the loops runs four
// rows per instruction; vector lanes are rows of their own, so every bit
// stays. Not for Windows, whose compilers misalign the stack for AVX spills.
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#define ORVELANT_AVX2_ROWS 1
#else
#define ORVELANT_AVX2_ROWS 0
#endif

namespace orvelant {

enum class RowStep : unsigned char { kAdd, kSub, kMul, kDiv, kPow, kNegate, kFunction };

// The step on one pair of values; the one-operand steps ignore y. The only
// definition of each operation, for a row alone and for the row loops alike.
inline double apply_step(RowStep step, double (*function)(double), double x, double y) {
  switch (step) {
    case RowStep::kAdd: return x + y;
    case RowStep::kSub: return x - y;
    case RowStep::kMul: return x * y;
    case RowStep::kDiv: return x / y;
    case RowStep::kPow: return std::pow(x, y);
    case RowStep::kNegate: return -x;
    case RowStep::kFunction: return function(x);
  }
  return 0.0;
}

// An operand over the rows: column[i] for row i, or value for every row
// when column is null.
struct RowOperand {
  const double* column;
  double value;
};

// out[i] = a step b for the rows i < n. At least one operand is a column,
// and out overlaps neither. Runs the AVX2 copy of the loops where the
// processor has it, else the copy for every x86-64 (or other) processor.
void run_rows(RowStep step, double (*function)(double), double* out, RowOperand a, RowOperand b, std::size_t n);

// The two copies on their own, for the test that holds them bit for bit
// equal. The AVX2 copy is the other one where the build has no AVX2 copy,
// and may be called only where avx2_rows_available().
void run_rows_baseline(RowStep step, double (*function)(double), double* out, RowOperand a, RowOperand b,
                       std::size_t n);
void run_rows_avx2(RowStep step, double (*function)(double), double* out, RowOperand a, RowOperand b, std::size_t n);
bool avx2_rows_available();

}  // namespace orvelant
