#pragma once
// The fourth room: the stack program run on operands instead of values,
// giving a program whose every step works on whole columns of rows, so
// that the per-row cost is the arithmetic alone. An operand is one of the
// values (a scalar, or a column of the block), a number constant, or a
// temporary column holding an earlier step's result. Built only when no
// step can miss an operand, the one case in which the stack program warns.

#include <optional>
#include <span>
#include <vector>

#include "expr/row_steps.hpp"
#include "expr/stack_program.hpp"

namespace orvelant {

struct BlockOperand {
  enum Source : unsigned char { kValue, kConstant, kTemporary };
  Source source = kConstant;
  bool previous = false;  // the step just before made it: a row on its own has it in a register
  unsigned short index = 0;
};

struct BlockOp {
  RowStep kind = RowStep::kAdd;
  double (*function)(double) = nullptr;  // for kFunction
  BlockOperand a, b;                     // b repeats a in the one-operand steps
  unsigned short result = 0;             // temporary written
};

// A program's rows run fused (see fused_program.hpp): values[k], or
// columns[k][r] for the values read as columns, the program's constants.
using FusedRows = void (*)(const double* values, const double* const* columns, const double* constants, double* out,
                           std::size_t rows);

struct BlockProgram {
  std::vector<BlockOp> steps;
  std::vector<double> constants;
  std::size_t values = 0;       // values the program reads
  std::size_t temporaries = 0;  // columns of intermediate results
  BlockOperand result;
  FusedRows fused = nullptr;   // where the steps are those of a known shape
  unsigned fused_columns = 0;  // bit k: the fused run reads value k as a column
};

// The block program of a stack program; none where an operand would be missing.
std::optional<BlockProgram> compile_block_program(std::span<const EvalOp> program);

// One row, every operand a scalar: the same operations as the stack
// program's in the same order. values holds at least b.values entries.
double run_block_row(const BlockProgram& b, std::span<const double> values);

// Values of out.size() rows in one call. Value k is values[k] for every row
// or, where columns[k] is not empty, columns[k][r] for row r. False, with
// nothing written, when values holds fewer than b.values or a column is
// shorter than out; out must not overlap a column.
bool run_block_program(const BlockProgram& b, std::span<const double> values,
                       std::span<const std::span<const double>> columns, std::span<double> out);

}  // namespace orvelant
