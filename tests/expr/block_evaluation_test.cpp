// The block program against the stack program: over columns of rows and on
// one row, every result the same to the last bit, for the six catalogue
// models (their fused runs too) and for every kind of step, with values
// that are zero, negative, huge, tiny, infinite or NaN.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "expr/equation_parser.hpp"
#include "expr/compiled_model.hpp"
#include "expr/fused_program.hpp"
#include "expr/row_steps.hpp"
#include "io/console.hpp"
#include "io/screen.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant {
namespace {

constexpr std::string_view kLetters = "abcdefghijklmn";

// Equal to the last bit, the sign of a zero included. A NaN matches any
// NaN: its payload depends on which operand the processor passes on, and
// it prints as NaN whatever it holds.
bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Values that make the operations' edge cases, then random ones: mostly of
// a measured size, some of any magnitude, either sign.
class Values {
 public:
  explicit Values(std::uint64_t seed) : rng_(seed) {}

  double next() {
    static constexpr double kSpecial[] = {0.0,
                                          -0.0,
                                          1.0,
                                          -1.0,
                                          0.5,
                                          1e300,
                                          -1e300,
                                          1e-300,
                                          -1e-300,
                                          std::numeric_limits<double>::denorm_min(),
                                          std::numeric_limits<double>::min(),
                                          std::numeric_limits<double>::max(),
                                          -std::numeric_limits<double>::max(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::quiet_NaN()};
    const unsigned kind = pick_(rng_) % 8;
    if (kind == 0) return kSpecial[pick_(rng_) % std::size(kSpecial)];
    const double sign = pick_(rng_) % 3 == 0 ? -1.0 : 1.0;
    if (kind == 1) return sign * std::pow(10.0, magnitude_(rng_)) * unit_(rng_);
    return sign * 100.0 * unit_(rng_);
  }

  std::vector<double> many(std::size_t n) {
    std::vector<double> v(n);
    for (double& x : v) x = next();
    return v;
  }

 private:
  std::mt19937_64 rng_;
  std::uniform_int_distribution<unsigned> pick_{0, 1u << 30};
  std::uniform_real_distribution<double> magnitude_{-320.0, 310.0};
  std::uniform_real_distribution<double> unit_{0.0, 1.0};
};

class BlockEvaluation : public ::testing::Test {
 protected:
  BlockEvaluation() : console_(".", {}), out_(console_) {}

  // The equation built; a refused text gives an equation with no program.
  Equation build(std::string_view equation, std::size_t nvars) {
    auto built = build_equation(equation, std::span<const char>(kLetters.data(), nvars));
    return std::holds_alternative<Equation>(built) ? std::get<Equation>(std::move(built)) : Equation{};
  }

  // Runs the block program over the rows, value k read from columns[k]
  // where that is not empty, and checks every row against the stack
  // program and against the block program on that row alone.
  void expect_rows_as_stack(const Equation& p, const std::vector<double>& values,
                            const std::vector<std::vector<double>>& columns, std::size_t rows) {
    std::vector<std::span<const double>> spans(columns.begin(), columns.end());
    std::vector<double> block(rows, -7.0);
    ASSERT_TRUE(evaluate_block(p, values, spans, block));
    std::vector<double> row(values);
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t k = 0; k < columns.size(); ++k) {
        if (!columns[k].empty()) row[k] = columns[k][r];
      }
      const double stack = run_stack_program(p.program, row, no_warnings());
      ASSERT_TRUE(same(block[r], stack)) << "row " << r << ": " << block[r] << " against " << stack;
      ASSERT_TRUE(same(evaluate(p, row), stack)) << "row " << r;
    }
    EXPECT_EQ(console_.out(), "");
  }

  MemoryConsole console_;
  Screen out_;
};

// A catalogue equation as the model function hands it to the engine: the
// parameters, X variables and constants become a, b, c, ... in that order.
std::string letter_equation(const Model& m) {
  std::string text = pad_to(uppercase(removesp(funchar(m.number))), 512);
  std::size_t next = 0;
  bool found = false;
  auto rename = [&](char kind, int count) {
    for (int k = 1; k <= count; ++k) replace(std::string(1, kind) + std::to_string(k), kLetters[next++], text, found);
  };
  rename('P', m.nparam);
  rename('X', m.nxvar);
  rename('C', m.nconst);
  return std::string(trim_right(text));
}

// 1004 rows: three full blocks and a part of one.
TEST_F(BlockEvaluation, CatalogueModelsGiveTheStackValuesOnEveryRow) {
  constexpr std::size_t kRows = 1004;
  Values random(20240611);
  for (const Model& m : model_catalogue()) {
    SCOPED_TRACE(m.number);
    const auto nvars = static_cast<std::size_t>(m.nparam + m.nxvar + m.nconst);
    const Equation p = build(letter_equation(m), nvars);
    ASSERT_TRUE(p.block.has_value());
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<double> values = random.many(nvars);
      std::vector<std::vector<double>> columns(nvars);
      for (int x = 0; x < m.nxvar; ++x) {
        const auto k = static_cast<std::size_t>(m.nparam + x);
        columns[k] = random.many(kRows);
        // The row value stands in the column: a block that read the scalar instead would show.
        values[k] = 12345.0;
      }
      expect_rows_as_stack(p, values, columns, kRows);
    }
  }
}

// Every kind of step with each of its operands a column or a scalar; results
// that wait while another part is worked out; more temporaries than a few.
TEST_F(BlockEvaluation, EveryStepAndOperandFormGivesTheStackValues) {
  const char* const equations[] = {
      "Y=a+b",
      "Y=a-b",
      "Y=a*b",
      "Y=a/b",
      "Y=a^b",
      "Y=-a",
      "Y=-a*b",
      "Y=(-a)+b",
      "Y=a*(-b)",
      "Y=(+a)*b",
      "Y=(*a)",
      "Y=O(a)+P(b)*Q(c)-R(d)",
      "Y=S(a)/T(b)+U(c)^V(d)",
      "Y=W(a)*X(b)-Y(c)/Z(d)",
      "Y=U(a*b)",
      "Y=OO(a)+b",
      "Y=b+OO(a)",
      "Y=a^b^c",
      "Y=a-b-c-d",
      "Y=a/b/c/d",
      "Y=2*pi*a+1.5",
      "Y=(a+b)*(c-d)/((a-c)*(b+d))",
      "Y=a*(b+(c*(d+(a*(b+(c*(d+a)))))))",
      "Y=((a+b)*(c+d))/((a-b)*(c-d))-((a*c)+(b*d))*((a/d)-(b/c))",
      "Y=(a+b",
      "Y=a",
      "Y=7",
      "Y=c*2+(a*b)",
      "Y=a*b+c*d+a*d+b*c",
  };
  constexpr std::size_t kRows = 300;
  Values random(77);
  for (const char* equation : equations) {
    SCOPED_TRACE(equation);
    const Equation p = build(equation, 4);
    ASSERT_TRUE(p.block.has_value());
    // Each of a..d a column or a scalar: all sixteen ways.
    for (unsigned mask = 0; mask < 16; ++mask) {
      SCOPED_TRACE(mask);
      std::vector<std::vector<double>> columns(4);
      for (std::size_t k = 0; k < 4; ++k) {
        if ((mask >> k) & 1u) columns[k] = random.many(kRows);
      }
      expect_rows_as_stack(p, random.many(4), columns, kRows);
    }
  }
}

// Thirty products summed: each waits in a temporary of its own until the
// sums at the end, which equal precedence leaves for last.
TEST_F(BlockEvaluation, ManyWaitingResultsEachKeepTheirTemporary) {
  const char* const products[] = {"a*b", "c*d", "a/c", "b*d", "d^c"};
  std::string equation = "Y=";
  for (int i = 0; i < 30; ++i) equation += std::string(i == 0 ? "" : i % 3 == 0 ? "-" : "+") + products[i % 5];
  const Equation p = build(equation, 4);
  ASSERT_EQ(console_.out(), "");
  ASSERT_TRUE(p.block.has_value());
  EXPECT_GE(p.block->temporaries, 30u);
  Values random(5);
  expect_rows_as_stack(p, random.many(4), {random.many(513), {}, random.many(513), random.many(513)}, 513);
}

TEST_F(BlockEvaluation, BlockSizesAroundTheBlockLength) {
  const Equation p = build("Y=a*b/(b+c)", 3);
  Values random(9);
  for (std::size_t rows : {0u, 1u, 2u, 255u, 256u, 257u, 511u, 512u, 513u}) {
    SCOPED_TRACE(rows);
    expect_rows_as_stack(p, random.many(3), {random.many(rows), {}, random.many(rows)}, rows);
  }
}

// Where the stack program would warn, or where the inputs do not fit, the
// block program takes nothing and writes nothing.
TEST_F(BlockEvaluation, RefusedWhereTheRowsMustGoOneByOne) {
  const std::vector<double> values{1, 2, 3};
  const std::vector<double> column(10, 4.0);
  const std::span<const double> columns[] = {column, {}, {}};
  for (const char* equation : {"Y=a+", "Y=", "Y=*", "Y=a*-b", "Y=-", "Y=2a", "b*c"}) {
    SCOPED_TRACE(equation);
    const Equation p = build(equation, 3);
    EXPECT_FALSE(p.block.has_value());
    std::vector<double> out(10, -7.0);
    EXPECT_FALSE(evaluate_block(p, values, columns, out));
    EXPECT_EQ(out, std::vector<double>(10, -7.0));
  }
  const Equation p = build("Y=a+c", 3);
  std::vector<double> out(10, -7.0);
  // Fewer values than the program reads, and a column shorter than the rows.
  EXPECT_FALSE(evaluate_block(p, std::vector<double>{1, 2}, columns, out));
  std::vector<double> more(11, -7.0);
  EXPECT_FALSE(evaluate_block(p, values, columns, more));
  EXPECT_EQ(more, std::vector<double>(11, -7.0));
  EXPECT_TRUE(evaluate_block(p, values, columns, out));
  EXPECT_EQ(out, std::vector<double>(10, 7.0));
}

// The catalogue models run fused, as the program compiles them and as the
// engine builds their letters alike. Fused, step by step and on the stack
// they give the same bits on every row, with each value a column or not
// (the fused run takes only the X values as columns; any other way runs
// step by step), around the lengths of the vector loops and their tails.
TEST_F(BlockEvaluation, CatalogueModelsRunFusedWithTheStepsBits) {
  for (int number = 1; number <= 6; ++number) {
    const ModelDefinition d = model_definition(number);
    const auto prepared = prepare_equation(pad_to(d.equation, 512));
    ASSERT_TRUE(std::holds_alternative<PreparedEquation>(prepared));
    const auto built =
        CompiledModel::compile(std::get<PreparedEquation>(prepared).letters, d.nparam, d.nxvar, d.constants);
    ASSERT_TRUE(std::holds_alternative<CompiledModel>(built));
    EXPECT_TRUE(std::get<CompiledModel>(built).fused()) << number;
  }
  Values random(2026);
  for (const Model& m : model_catalogue()) {
    SCOPED_TRACE(m.number);
    const auto nvars = static_cast<std::size_t>(m.nparam + m.nxvar + m.nconst);
    const Equation fused = build(letter_equation(m), nvars);
    ASSERT_TRUE(fused.block.has_value());
    ASSERT_NE(fused.block->fused, nullptr);
    Equation stepwise = fused;
    stepwise.block->fused = nullptr;
    for (unsigned mask = 0; mask < (1u << nvars); ++mask) {
      for (std::size_t rows : {0u, 1u, 3u, 4u, 5u, 8u, 9u, 1004u}) {
        SCOPED_TRACE(testing::Message() << "columns " << mask << ", " << rows << " rows");
        const std::vector<double> values = random.many(nvars);
        std::vector<std::vector<double>> columns(nvars);
        for (std::size_t k = 0; k < nvars; ++k) {
          if ((mask >> k) & 1u) columns[k] = random.many(rows);
        }
        expect_rows_as_stack(fused, values, columns, rows);
        expect_rows_as_stack(stepwise, values, columns, rows);
      }
    }
  }
  EXPECT_EQ(console_.out(), "");
}

// A program that differs from a known one in a single operand, or in the
// order of two, is not taken for it.
TEST_F(BlockEvaluation, NearlyTheCatalogueStepsRunStepByStep) {
  for (const char* equation : {"Y=b*c/(a+c)", "Y=c*b/(c+a)", "Y=b*c/(c-a)", "Y=b*c/(c+b)", "Y=b*a/(a+c)",
                               "Y=b*e/(a*(g+f/c)+e*(g+f/c))", "Y=b*e/(a*(g+f/c)+e*(g+e/d))"}) {
    SCOPED_TRACE(equation);
    const Equation p = build(equation, 7);
    ASSERT_TRUE(p.block.has_value());
    EXPECT_EQ(p.block->fused, nullptr);
  }
  EXPECT_NE(build("Y=b*c/(c+a)", 3).block->fused, nullptr);
}

// The loops run in two copies, one of them four rows to an instruction;
// both give every row the same bits. Odd lengths and columns that start off
// the vector boundary take the copies through their remainder paths.
TEST(RowSteps, BothCopiesOfTheLoopsGiveTheSameBits) {
  if (!avx2_rows_available()) GTEST_SKIP() << "this processor runs one copy only";
  double (*const log_of)(double) = [](double x) { return std::log(x); };
  const RowStep steps[] = {RowStep::kAdd, RowStep::kSub,    RowStep::kMul,     RowStep::kDiv,
                           RowStep::kPow, RowStep::kNegate, RowStep::kFunction};
  Values random(31);
  for (const RowStep step : steps) {
    for (std::size_t n : {1u, 3u, 4u, 5u, 7u, 8u, 9u, 63u, 256u}) {
      for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(step) << ", " << n << " rows, form " << form);
        const std::vector<double> a = random.many(n + 1), b = random.many(n + 1);
        const double x = random.next(), y = random.next();
        // Columns from the second element on: not on a 32-byte boundary.
        const RowOperand left = form == 2 ? RowOperand{nullptr, x} : RowOperand{a.data() + 1, 0.0};
        const RowOperand right = form == 1 ? RowOperand{nullptr, y} : RowOperand{b.data() + 1, 0.0};
        std::vector<double> base(n + 1, -7.0), wide(n + 1, -7.0);
        run_rows_baseline(step, log_of, base.data() + 1, left, right, n);
        run_rows_avx2(step, log_of, wide.data() + 1, left, right, n);
        for (std::size_t i = 0; i <= n; ++i)
          ASSERT_TRUE(same(base[i], wide[i])) << i << ": " << base[i] << " " << wide[i];
      }
    }
  }
}

// The compiled model's block call: the X columns take the place of the X
// values, the parameters and constants as a row call takes them.
TEST_F(BlockEvaluation, CompiledModelRowsMatchRowCalls) {
  const double c1 = 1.0;
  const auto built =
      CompiledModel::compile("Y=P2*X1/(P1*(C1+X2/P3)+X1*(C1+X2/P4))", 4, 2, std::span<const double>(&c1, 1));
  ASSERT_TRUE(std::holds_alternative<CompiledModel>(built));
  const CompiledModel& model = std::get<CompiledModel>(built);
  const std::vector<double> x1{0.5, 1, 2, 0, -4, 1e300, 5e-324}, x2{0, 2, 5, 1, 3, -1e300, 7};
  const std::span<const double> xs[] = {x1, x2};
  const std::vector<double> params{2.0, 80.0, 3.0, 8.0};
  std::vector<double> y(x1.size());
  ASSERT_TRUE(model.block_values(params, xs, y));
  for (std::size_t r = 0; r < x1.size(); ++r) {
    EXPECT_TRUE(same(y[r], model.value(params, xs, r))) << r;
    // The same operands straight to the engine, in its order: P, X, C.
    auto direct = build("Y=b*e/(a*(g+f/c)+e*(g+f/d))", 7);
    const std::vector<double> operands{2.0, 80.0, 3.0, 8.0, x1[r], x2[r], 1.0};
    EXPECT_TRUE(same(y[r], evaluate(direct, operands))) << r;
  }
  // A column shorter than the rows: no block call, and values goes row by row.
  std::vector<double> more(x1.size() + 1, -7.0);
  EXPECT_FALSE(model.block_values(params, xs, more));
  EXPECT_EQ(console_.out(), "");
}

}  // namespace
}  // namespace orvelant
