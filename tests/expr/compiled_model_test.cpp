// Equation preparation and the compiled model: operand letters,
// function-name letters, the parentheses check, and evaluation from
// parameters and data columns.

#include "expr/compiled_model.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "expr/equation_parser.hpp"
#include "io/console.hpp"
#include "io/screen.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"
#include "record/run_record.hpp"
#include "support/test_support.hpp"

namespace orvelant {
namespace {

// The engine's warnings as the dialogue shows them.
struct ScreenWarnings : ModelWarnings {
  explicit ScreenWarnings(Screen& s) : out(s) {}
  void warning(std::string_view text) override { out.free({text}); }
  // A reference, so the Screen must outlive this object.
  Screen& out;
};

// Compiles equations with warnings and refusals both going to a MemoryConsole, so that a test can
// check the exact text printed, or that nothing was, through console_.out().
class Model : public ::testing::Test {
 protected:
  Model() : console_(".", {}), out_(console_), warn_(out_) {}

  // Compiled with C1 = 1; a refused equation writes its record.
  std::optional<CompiledModel> compile(const std::string& text, int nparam, int nxvar) {
    const double c1 = 1.0;
    auto built = CompiledModel::compile(text, nparam, nxvar, std::span<const double>(&c1, 1), warn_);
    if (auto* e = std::get_if<EquationError>(&built)) {
      out_.free({e->message});
      return std::nullopt;
    }
    return std::get<CompiledModel>(std::move(built));
  }
  // One row of one X value per column.
  static double at(const CompiledModel& m, const std::vector<double>& p, std::vector<double> x) {
    std::vector<std::vector<double>> cols;
    // Each X value becomes a column of its own with a single row: {5.0, 1.5} gives X1 the column
    // {5.0} and X2 the column {1.5}, and row 0 is evaluated.
    for (double v : x) cols.push_back({v});
    std::vector<std::span<const double>> spans(cols.begin(), cols.end());
    return m.value(p, spans, 0);
  }

  // The order of these members matters: out_ is built on console_ and warn_ on out_, and members
  // are initialized as declared, whatever the initializer list says.
  MemoryConsole console_;
  Screen out_;
  ScreenWarnings warn_;
};

TEST(CheckParentheses, KindsInTheirOrder) {
  struct Case {
    const char* text;
    int kind;
  };
  // With several faults the lower kind wins: ")(()" has abutting and empty parentheses and gives
  // 1, while "(()" has an empty pair and lacks a ")" and gives 2. Equal counts are not enough:
  // "a)+(b" closes before it opens and gives 3. Blanks do not separate, so "(a) (b)" is still
  // abutting.
  const Case cases[] = {
      {"(a)+b", 0},   {"Y=(a)+b", 0}, {"", 0},     {"  ", 0}, {"( a ) * ( b )", 0}, {"a)(b", 1}, {")(()", 1},
      {"(a) (b)", 1}, {"(()", 2},     {"a*()", 2}, {"a)", 3}, {"a)+(b", 3},         {"((a)", 4}, {"(", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parentheses_kind(c.text), c.kind) << c.text;
  }
  EXPECT_EQ(parentheses_message(1), "Found abutting parentheses '..)(..'");
  EXPECT_EQ(parentheses_message(2), "Found empty parentheses '()'");
  EXPECT_EQ(parentheses_message(3), "More right parentheses than left.");
  EXPECT_EQ(parentheses_message(4), "Not equal number of left and right parentheses.");
  // Kind 0 means no fault from parentheses_kind, yet it has no message of its own here, so a
  // caller must test for 0 before asking for the text.
  EXPECT_EQ(parentheses_message(0), "Unknown syntax error!");
  EXPECT_EQ(parentheses_message(5), "Unknown syntax error!");
}

// The substitution order of model preparation: longer names first.
std::string substitute_functions(std::string text) {
  // COS, SIN and TAN are also parts of ACOS, ASIN, ATAN and TANH. Each longer name must be
  // replaced before the shorter one it contains is searched for, so keep that order when adding a
  // name.
  const struct {
    const char* name;
    char letter;
  } names[] = {
      {"TANH", 'R'}, {"SQRT", 'S'}, {"ACOS", 'X'}, {"ASIN", 'Y'}, {"ATAN", 'Z'}, {"COS", 'O'},
      {"SIN", 'P'},  {"TAN", 'Q'},  {"ABS", 'T'},  {"EXP", 'U'},  {"LN", 'V'},   {"LOG", 'W'},
  };
  bool found = false;
  for (const auto& n : names) replace_1_to_4(pad_to(n.name, 4), n.letter, text, found);
  // Each replacement leaves blanks around its letter; removing them gives the compact form that
  // the table below expects.
  return std::string(trim_right(removesp(text)));
}

TEST(FunctionNames, BecomeTheirLetters) {
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"TANH(X1)", "R(X1)"},
      {"ATAN(X1)", "Z(X1)"},
      {"ACOS(X1)", "X(X1)"},
      {"LN(X1)", "V(X1)"},
      {"LOG(X1)", "W(X1)"},
      {"ASIN(X1)", "Y(X1)"},
      {"SQRT(X1)+ABS(P1)", "S(X1)+T(P1)"},
      {"COS(X1)*SIN(X1)", "O(X1)*P(X1)"},
      {"TAN(EXP(X1))", "Q(U(X1))"},
      {"P2*X1/(X1+P1)", "P2*X1/(X1+P1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(substitute_functions(pad_to(c.text, 512)), c.result) << c.text;

  // One name keeps the text's length: a blank, the letter, then blanks.
  std::string text = "Y=COS(X1)+COS(X2)";
  bool found = false;
  replace_1_to_4("COS ", 'O', text, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(text, "Y= O (X1)+ O (X2)");
  replace_1_to_4("TANH", 'R', text, found);
  // found is reset by a call that matches nothing; it does not keep the true of the call before.
  EXPECT_FALSE(found);
  std::string shorter = "LN";
  // A text shorter than the name, two characters against four, must come back unchanged.
  replace_1_to_4("ACOS", 'X', shorter, found);
  EXPECT_EQ(shorter, "LN");
}

TEST(OperandNames, ReplacedByLettersKeepingTheLength) {
  std::string text = pad_to("Y=P2*X1/(X1+P1)", 20);
  bool found = false;
  replace("X1", 'c', text, found);
  EXPECT_TRUE(found);
  // Both two-character names shrink to one letter, so the text goes from 15 characters to 13 and
  // the padding grows from 5 blanks to 7.
  EXPECT_EQ(text, pad_to("Y=P2*c/(c+P1)", 20));
  replace("C1", 'd', text, found);
  EXPECT_FALSE(found);
  EXPECT_EQ(text.size(), 20u);
}

TEST_F(Model, ParametersAndColumnsAtEveryCall) {
  const auto m = compile("Y=P2*X1/(X1+P1)", 2, 1);
  ASSERT_TRUE(m);
  // With P1 = 2, P2 = 3 and X1 = 4 this is 3*4/(4+2) = 2.
  EXPECT_EQ(at(*m, {2.0, 3.0}, {4.0}), 2.0);
  EXPECT_EQ(at(*m, {2.0, 3.0}, {0.0}), 0.0);
  EXPECT_EQ(at(*m, {4.0, 3.0}, {4.0}), 3.0 * (4.0 / (4.0 + 4.0)));
  // A block of rows gives each row's value.
  const std::vector<double> x{4.0, 0.0, 2.0};
  const std::span<const double> xs[] = {x};
  std::vector<double> y(3);
  m->values(std::vector<double>{2.0, 3.0}, xs, y);
  EXPECT_EQ(y, (std::vector<double>{2.0, 0.0, 1.5}));
  EXPECT_EQ(console_.out(), "");
}

// Model 3's prepared text becomes Y=b*d/(a*(f+e/c)+d) with the letters a to f.
TEST_F(Model, OperandsBecomeLettersInTheOrderParametersXConstants) {
  const auto m = compile("Y=P2*X1/(P1*(C1+X2/P3)+X1)", 3, 2);
  ASSERT_TRUE(m);
  const double value = at(*m, {2.5, 7.0, 3.0}, {5.0, 1.5});  // Km, Vmax, Ki; [S], [I]
  const std::vector<char> letters{'a', 'b', 'c', 'd', 'e', 'f'};
  const auto direct = build_equation("Y=b*d/(a*(f+e/c)+d)", letters);
  // The operands follow the letters: P1 to P3 are a to c, X1 and X2 are d and e, and C1 = 1.0
  // comes last as f. Both sides go through the same engine, so the comparison is exact.
  EXPECT_EQ(value, evaluate(std::get<Equation>(direct), std::vector<double>{2.5, 7.0, 3.0, 5.0, 1.5, 1.0}));
  // By hand this is 35 / (2.5*1.5 + 5) = 4. The compiler's arithmetic may round differently from
  // the engine's, hence the comparison within a few units in the last place.
  EXPECT_DOUBLE_EQ(value, 7.0 * 5.0 / (2.5 * (1.0 + 1.5 / 3.0) + 5.0));

  // Model 6: P1..P4 a..d, X1 e, X2 f, C1 g.
  const auto six = compile("Y=P2*X1/(P1*(C1+X2/P3)+X1*(C1+X2/P4))", 4, 2);
  ASSERT_TRUE(six);
  // This is 18 / (5.5 + 14.4). P3 and P4 differ, so swapping their letters would show: the
  // denominator would become 21.3.
  EXPECT_DOUBLE_EQ(at(*six, {2.0, 3.0, 4.0, 5.0}, {6.0, 7.0}),
                   3.0 * 6.0 / (2.0 * (1.0 + 7.0 / 4.0) + 6.0 * (1.0 + 7.0 / 5.0)));
  EXPECT_EQ(console_.out(), "");
}

TEST_F(Model, RefusedEquationIsAnError) {
  EXPECT_FALSE(compile("Y=P2*#X1", 2, 1));
  EXPECT_EQ(console_.out(), " Tokenization failed: Invalid token: '#'\n");
}

// A build that warns (a ")" without its "(") warns once, when it is compiled;
// its evaluations do not.
TEST_F(Model, WarningOfABuildComesOnce) {
  // This text goes straight to the compiler. prepare_equation, which refuses a surplus ")" as kind
  // 3, is not on this path.
  const auto m = compile("Y=P2*X1)", 2, 1);
  ASSERT_TRUE(m);
  // The stray ")" does not change the value, 3*4 = 12; P1 = 2 is passed but not used by the
  // equation.
  EXPECT_EQ(at(*m, {2.0, 3.0}, {4.0}), 12.0);
  EXPECT_EQ(at(*m, {2.0, 3.0}, {4.0}), 12.0);
  EXPECT_EQ(console_.out(), " WARNING: attempt to pop from empty TokenStack\n");
}

// An evaluation that misses an operand warns at every row, in row order.
TEST_F(Model, EvaluationWarningsComeWithEveryRow) {
  const auto m = compile("Y=P1+", 1, 1);
  ASSERT_TRUE(m);
  const std::vector<double> x{1.0, 2.0};
  const std::span<const double> xs[] = {x};
  std::vector<double> y(2);
  // The sink is passed to this call as well as to compile, and the two rows must give two
  // warnings.
  m->values(std::vector<double>{5.0}, xs, y, warn_);
  // The missing right operand leaves P1's 5 as the result in both rows; the X column is not used
  // by the equation.
  EXPECT_EQ(y, (std::vector<double>{5.0, 5.0}));
  EXPECT_EQ(console_.out(),
            " WARNING: attempt to pop from empty NumberStack\n WARNING: attempt to pop from empty NumberStack\n");
}

TEST(Preparation, EachCatalogueEquationIsCleanedThenLettered) {
  for (const int modelno : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(modelno);
    const auto prepared = prepare_equation(funchar(modelno));
    ASSERT_TRUE(std::holds_alternative<PreparedEquation>(prepared));
    const std::string eq = uppercase(removesp(funchar(modelno)));
    EXPECT_EQ(std::get<PreparedEquation>(prepared).shown, eq);
    EXPECT_EQ(std::get<PreparedEquation>(prepared).letters, eq);  // the catalogue's equations use no functions
  }
  // The loop builds its expected text with the same helpers it checks against, so this literal
  // pins one equation independently.
  EXPECT_EQ(uppercase(removesp(funchar(1))).substr(0, 15), "Y=P2*X1/(X1+P1)");
  const auto exp = prepare_equation("Y = exp(P1) + cos( X1 )");
  ASSERT_TRUE(std::holds_alternative<PreparedEquation>(exp));
  // The typed blanks go first, then each name becomes a letter padded to the name's length: "EXP"
  // turns into " U ". The blanks seen here come from that second step.
  EXPECT_EQ(std::string(trim_right(std::get<PreparedEquation>(exp).letters)), "Y= U (P1)+ O (X1)");
  const auto bad = prepare_equation("Y=(P1))");
  ASSERT_TRUE(std::holds_alternative<ParenthesesError>(bad));
  EXPECT_EQ(std::get<ParenthesesError>(bad).kind, 3);
}

TEST(ModelRun, ConfirmedModelOneShowsNameLegendAndEquation) {
  testing::TempDir dir;
  dir.write("mm.dat", "1\n2 3\n0.1 0.1\n100 100\n1 1.0\n2 1.5\n4 2.0\n8 2.4\n");
  testing::RunResult r = testing::run_dialogue(dir.path(), {"1", "", "", ""});
  const std::string prompt = "  Is this correct [Y] or [N] to reselect: ";
  const auto at = r.out.find(prompt);
  // This must stop the test: npos plus the prompt's length would wrap round to a small index, and
  // the comparison below would read an unrelated part of the screen.
  ASSERT_NE(at, std::string::npos);
  const std::string expected =
      "\n ONE SITE MICHAELIS-MENTEN MODEL\n"
      " Parameters: P1, P2, P3, P4 (e.g., Km, Vmax, Ki)\n"
      " Independent X variables: X1 and X2 (e.g., [S] and [I])\n"
      " Constants: C1, C2 and C3 (e.g., 1.0, 2.0 and 3.0)\n"
      " Model equation: Y=P2*X1/(X1+P1)\n";
  // Only the text directly after the prompt is compared, for the length of expected, so later
  // output does not matter here.
  EXPECT_EQ(r.out.substr(at + prompt.size(), expected.size()), expected);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace orvelant
