#include "expr/block_program.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "expr/fused_program.hpp"

namespace orvelant {
namespace {

double zero_function(double) { return 0.0; }

}  // namespace

// Runs the stack program on operands instead of values: each step's result
// goes to the lowest temporary column that holds neither a waiting operand
// nor one of the step's own. Gives up, leaving the stack program in charge,
// where an operand would be missing.
std::optional<BlockProgram> compile_block_program(std::span<const EvalOp> program) {
  BlockProgram p;

  // Operands waiting, each with the step that made it (-1: none).
  struct Waiting {
    BlockOperand operand;
    std::ptrdiff_t step;
  };
  std::vector<Waiting> stack;
  std::vector<bool> busy;  // temporaries holding a waiting operand
  // An operand's temporary is free again once its step has a place for the
  // result, so that the row loops read and write apart.
  auto take = [&](BlockOperand& operand) {
    if (stack.empty()) return false;
    const Waiting w = stack.back();
    stack.pop_back();
    operand = w.operand;
    operand.previous = w.step >= 0 && w.step + 1 == static_cast<std::ptrdiff_t>(p.steps.size());
    return true;
  };
  auto release = [&](const BlockOperand& operand) {
    if (operand.source == BlockOperand::kTemporary) busy[operand.index] = false;
  };
  auto push = [&](BlockOperand::Source source, std::size_t index) {
    stack.push_back({{source, false, static_cast<unsigned short>(index)}, -1});
  };
  auto constant = [&](double v) {
    push(BlockOperand::kConstant, p.constants.size());
    p.constants.push_back(v);
  };
  auto emit = [&](BlockOp op) {
    std::size_t t = 0;
    while (t < busy.size() && busy[t]) ++t;
    if (t == busy.size()) busy.push_back(false);
    busy[t] = true;
    release(op.a);
    release(op.b);
    op.result = static_cast<unsigned short>(t);
    stack.push_back(
        {{BlockOperand::kTemporary, false, op.result}, static_cast<std::ptrdiff_t>(p.steps.size())});
    p.steps.push_back(op);
  };
  for (const EvalOp& op : program) {
    BlockOp b;
    switch (op.kind) {
      case EvalOp::kPushValue: constant(op.value); break;
      case EvalOp::kPushVariable:
        push(BlockOperand::kValue, static_cast<std::size_t>(op.index));
        p.values = std::max(p.values, static_cast<std::size_t>(op.index) + 1);
        break;
      case EvalOp::kSkip: break;
      case EvalOp::kBinaryZero:
        if (!take(b.b) || !take(b.a)) return std::nullopt;
        release(b.a);
        release(b.b);
        constant(0.0);
        break;
      case EvalOp::kFunctionZero:
        if (!take(b.a)) return std::nullopt;
        release(b.a);
        constant(0.0);
        break;
      case EvalOp::kNegate:
        if (!take(b.a)) return std::nullopt;
        b.kind = RowStep::kNegate;
        b.b = b.a;
        emit(b);
        break;
      case EvalOp::kFunction: {
        if (!take(b.a)) return std::nullopt;
        b.kind = RowStep::kFunction;
        RealFunction f = function_of(op.letter);
        b.function = f != nullptr ? f : zero_function;
        b.b = b.a;
        emit(b);
        break;
      }
      default:
        if (!take(b.b) || !take(b.a)) return std::nullopt;
        b.kind = op.kind == EvalOp::kAdd   ? RowStep::kAdd
                 : op.kind == EvalOp::kSub ? RowStep::kSub
                 : op.kind == EvalOp::kMul ? RowStep::kMul
                 : op.kind == EvalOp::kDiv ? RowStep::kDiv
                                           : RowStep::kPow;
        emit(b);
        break;
    }
  }
  if (stack.empty()) return std::nullopt;
  p.result = stack.back().operand;
  p.temporaries = busy.size();
  p.fused = find_fused_rows(p, p.fused_columns);
  return p;
}

namespace {


// Rows of a block at a time: the temporaries of a few steps stay in the
// nearest cache. They lie a little more than a block apart, so that no two
// share the low bits of their addresses, which would make the processor
// take a load for one as waiting on a store to another.
constexpr std::size_t kBlockRows = 256;
constexpr std::size_t kTemporaryGap = 8;
// Small fits call for few rows many times: their steps and temporaries live
// on the stack up to these sizes, with no allocation per call.
constexpr std::size_t kLocalSteps = 32;
constexpr std::size_t kLocalScratch = 2048;

// An operand as one call sees it: a scalar, a column of the caller's, or a
// temporary column. Trivial, so that a frame of them costs nothing to set up.
struct Argument {
  enum Kind : unsigned char { kScalar, kColumn, kTemporary };
  Kind kind;
  double value;
  const double* column;
  std::size_t temporary;
};

Argument scalar_argument(double v) { return {Argument::kScalar, v, nullptr, 0}; }
Argument column_argument(const double* c) { return {Argument::kColumn, 0.0, c, 0}; }
Argument temporary_argument(std::size_t t) { return {Argument::kTemporary, 0.0, nullptr, t}; }

// A step that has a column among its operands, to be run over every block.
struct ColumnStep {
  const BlockOp* op;
  Argument a, b;
  bool to_out;  // the result goes straight to the caller's rows
};


// The fused run, where the program has one and reads as columns just the
// values it was made for.
bool run_fused(const BlockProgram& p, std::span<const double> values, std::span<const std::span<const double>> columns,
               std::span<double> out) {
  constexpr std::size_t kFusedValues = 32;
  if (p.fused == nullptr || p.values > kFusedValues) return false;
  std::array<const double*, kFusedValues> by_value{};
  for (std::size_t k = 0; k < p.values; ++k) {
    const bool column = k < columns.size() && !columns[k].empty();
    if (column != (((p.fused_columns >> k) & 1u) != 0)) return false;
    if (column) by_value[k] = columns[k].data();
  }
  p.fused(values.data(), by_value.data(), p.constants.data(), out.data(), out.size());
  return true;
}

}  // namespace

double run_block_row(const BlockProgram& p, std::span<const double> values) {
  // The block program on one row, every operand a scalar.
  std::array<double, kMaxTokens> temporaries;
  double last = 0.0;
  auto operand = [&](const BlockOperand& o) {
    switch (o.source) {
      case BlockOperand::kValue: return values[o.index];
      case BlockOperand::kConstant: return p.constants[o.index];
      case BlockOperand::kTemporary: break;
    }
    return o.previous ? last : temporaries[o.index];
  };
  for (const BlockOp& op : p.steps) {
    const double x = operand(op.a);
    const double y = operand(op.b);
    last = apply_step(op.kind, op.function, x, y);
    temporaries[op.result] = last;
  }
  return operand(p.result);
}


bool run_block_program(const BlockProgram& p, std::span<const double> values,
                       std::span<const std::span<const double>> columns, std::span<double> out) {
  if (values.size() < p.values) return false;
  const std::size_t rows = out.size();
  for (const std::span<const double>& c : columns) {
    if (!c.empty() && c.size() < rows) return false;
  }
  if (run_fused(p, values, columns, out)) return true;

  // Steps on scalars alone give one value for every row: worked out once
  // here. The others are kept, their scalar operands resolved, for the rows.
  // A temporary holds either one value for all rows or a column.
  std::array<double, kMaxTokens> scalar;
  std::array<bool, kMaxTokens> in_column;
  std::array<ColumnStep, kLocalSteps> local_steps;
  std::vector<ColumnStep> more_steps;
  if (p.steps.size() > kLocalSteps) more_steps.resize(p.steps.size());
  const std::span<ColumnStep> step_room = more_steps.empty() ? std::span<ColumnStep>(local_steps) : more_steps;
  std::size_t column_steps = 0;
  auto resolve = [&](const BlockOperand& o) {
    switch (o.source) {
      case BlockOperand::kValue:
        if (o.index < columns.size() && !columns[o.index].empty()) return column_argument(columns[o.index].data());
        return scalar_argument(values[o.index]);
      case BlockOperand::kConstant: return scalar_argument(p.constants[o.index]);
      case BlockOperand::kTemporary: break;
    }
    return in_column[o.index] ? temporary_argument(o.index) : scalar_argument(scalar[o.index]);
  };
  for (const BlockOp& op : p.steps) {
    const Argument a = resolve(op.a);
    const Argument b = resolve(op.b);
    const bool column = a.kind != Argument::kScalar || b.kind != Argument::kScalar;
    in_column[op.result] = column;
    if (column) {
      step_room[column_steps++] = {&op, a, b, false};
    } else {
      scalar[op.result] = apply_step(op.kind, op.function, a.value, b.value);
    }
  }
  const Argument last = resolve(p.result);
  if (last.kind == Argument::kScalar) {
    std::fill(out.begin(), out.end(), last.value);
    return true;
  }
  if (last.kind == Argument::kColumn) {
    std::copy_n(last.column, rows, out.begin());
    return true;
  }
  // The result is the last column step's: it writes the rows itself.
  const std::span<ColumnStep> steps = step_room.first(column_steps);
  steps.back().to_out = true;

  // Every temporary is written before it is read: no need to clear them.
  const std::size_t stride = std::min(kBlockRows, rows) + kTemporaryGap;
  const std::size_t need = p.temporaries * stride;
  std::array<double, kLocalScratch> local_scratch;
  std::unique_ptr<double[]> more_scratch;
  if (need > local_scratch.size()) more_scratch = std::make_unique_for_overwrite<double[]>(need);
  double* const scratch = more_scratch ? more_scratch.get() : local_scratch.data();
  for (std::size_t first = 0; first < rows; first += kBlockRows) {
    const std::size_t n = std::min(kBlockRows, rows - first);
    auto rows_of = [&](const Argument& a) -> RowOperand {
      if (a.kind == Argument::kColumn) return {a.column + first, 0.0};
      if (a.kind == Argument::kTemporary) return {scratch + a.temporary * stride, 0.0};
      return {nullptr, a.value};
    };
    for (const ColumnStep& s : steps) {
      double* to = s.to_out ? out.data() + first : scratch + s.op->result * stride;
      run_rows(s.op->kind, s.op->function, to, rows_of(s.a), rows_of(s.b), n);
    }
  }
  return true;
}

}  // namespace orvelant
