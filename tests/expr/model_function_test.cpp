// Model preparation and the model function: operand letters, function-name
// letters, the parentheses check and when the parser is rebuilt.

#include "expr/model_function.hpp"

#include <gtest/gtest.h>

#include <string>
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

// GoogleTest makes a new fixture for each test, so each starts with a model_ that has built no
// parser. The console keeps everything written, so its out() is checked as a running total.
class Model : public ::testing::Test {
 protected:
  Model() : console_(".", {}), out_(console_), model_(out_) {}

  MemoryConsole console_;
  Screen out_;
  ModelFunction model_;
};

TEST(CheckParentheses, KindsInTheirOrder) {
  struct Case {
    const char* text;
    int kind;
  };
  // Where a text has several faults the lower kind wins: ")(()" holds both ")(" and "()" and gives
  // 1; "(()" also lacks a ")" but gives 2. "a)+(b" has equal counts, yet gives 3 because its ")"
  // comes first. Blanks do not part parentheses: "(a) (b)" counts as abutting.
  const Case cases[] = {
      {"(a)+b", 0},   {"Y=(a)+b", 0}, {"", 0},     {"  ", 0}, {"( a ) * ( b )", 0}, {"a)(b", 1}, {")(()", 1},
      {"(a) (b)", 1}, {"(()", 2},     {"a*()", 2}, {"a)", 3}, {"a)+(b", 3},         {"((a)", 4}, {"(", 4},
  };
  for (const Case& c : cases) {
    int kind = -1;
    bool ok = false;
    check_parentheses(c.text, kind, ok);
    EXPECT_EQ(kind, c.kind) << c.text;
    EXPECT_EQ(ok, c.kind == 0) << c.text;
  }
  EXPECT_EQ(parentheses_message(1), "Found abutting parentheses '..)(..'");
  EXPECT_EQ(parentheses_message(2), "Found empty parentheses '()'");
  EXPECT_EQ(parentheses_message(3), "More right parentheses than left.");
  EXPECT_EQ(parentheses_message(4), "Not equal number of left and right parentheses.");
  EXPECT_EQ(parentheses_message(0), "Unknown syntax error!");
  EXPECT_EQ(parentheses_message(5), "Unknown syntax error!");
}

// The substitution order of model preparation: longer names first.
std::string substitute_functions(std::string text) {
  const struct {
    const char* name;
    char letter;
  } names[] = {
      {"TANH", 'R'}, {"SQRT", 'S'}, {"ACOS", 'X'}, {"ASIN", 'Y'}, {"ATAN", 'Z'}, {"COS", 'O'},
      {"SIN", 'P'},  {"TAN", 'Q'},  {"ABS", 'T'},  {"EXP", 'U'},  {"LN", 'V'},   {"LOG", 'W'},
  };
  bool found = false;
  // ACOS contains COS, so with COS first ACOS(X1) would turn into "A O (X1)" and end as AO(X1).
  // Likewise SIN sits in ASIN, and TAN in ATAN and TANH.
  for (const auto& n : names) replace_1_to_4(pad_to(n.name, 4), n.letter, text, found);
  // The replacements leave blanks around their letters, and these are taken out only at the end.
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
  // found still holds true from the call before; a call without a match has to set it back.
  replace_1_to_4("TANH", 'R', text, found);
  EXPECT_FALSE(found);
  std::string shorter = "LN";
  replace_1_to_4("ACOS", 'X', shorter, found);
  EXPECT_EQ(shorter, "LN");
}

TEST(OperandNames, ReplacedByLettersKeepingTheLength) {
  std::string text = pad_to("Y=P2*X1/(X1+P1)", 20);
  bool found = false;
  replace("X1", 'c', text, found);
  EXPECT_TRUE(found);
  // Both X1 shrink to one character and the tail is filled up with blanks, so 15 characters and 5
  // blanks become 13 and 7.
  EXPECT_EQ(text, pad_to("Y=P2*c/(c+P1)", 20));
  replace("C1", 'd', text, found);
  EXPECT_FALSE(found);
  EXPECT_EQ(text.size(), 20u);
}

TEST_F(Model, FuncRebuildsAtRowOneOnlyAndTakesParametersEveryCall) {
  const std::string eqntext = pad_to("Y=P2*X1/(X1+P1)", 512);
  // The vector holds the parameters first, then X, then the constant, matching the counts 1, 2, 1
  // passed as constants, parameters and X variables. The first result is 3*(4/(4+2)) = 2.
  std::vector<double> var{2.0, 3.0, 4.0, 1.0};  // Km, Vmax, X1, C1
  EXPECT_EQ(model_.func(1, 1, 2, 1, eqntext, var), 2.0);
  var[2] = 0.0;
  EXPECT_EQ(model_.func(2, 1, 2, 1, eqntext, var), 0.0);

  var[2] = 4.0;
  EXPECT_EQ(model_.func(2, 1, 2, 1, eqntext, var), 2.0);
  var[0] = 4.0;  // a changed Km takes effect without a rebuild
  EXPECT_EQ(model_.func(3, 1, 2, 1, eqntext, var), 3.0 * (4.0 / (4.0 + 4.0)));

  // Other rows do not look at the text: the parser of the last rebuild stays.
  const std::string other = pad_to("Y=P1+P2", 512);
  // Still the old equation, with Km = 4: 3*(4/8) = 1.5. Row 1 then builds P1+P2, 4+3 = 7, and row
  // 2 keeps that although the first text is passed again.
  EXPECT_EQ(model_.func(4, 1, 2, 1, other, var), 1.5);
  EXPECT_EQ(model_.func(1, 1, 2, 1, other, var), 7.0);
  EXPECT_EQ(model_.func(2, 1, 2, 1, eqntext, var), 7.0);
  EXPECT_EQ(console_.out(), "");
}

// Model 3's prepared text becomes Y=b*d/(a*(f+e/c)+d) with the letters a to f.
TEST_F(Model, OperandsBecomeLettersInTheOrderOfTheEvaluationVector) {
  const std::string eqntext = pad_to("Y=P2*X1/(P1*(C1+X2/P3)+X1)", 512);
  const std::vector<double> var{2.5, 7.0, 3.0, 5.0, 1.5, 1.0};  // Km, Vmax, Ki, [S], [I], C1
  // Here f+e/c is 1+1.5/3 = 1.5, the divisor is 2.5*1.5+5 = 8.75, and 7*(5/8.75) gives 4.
  const double value = model_.func(1, 1, 3, 2, eqntext, var);

  const std::vector<char> letters{'a', 'b', 'c', 'd', 'e', 'f'};
  Equationparser direct = construct_equationparser("Y=b*d/(a*(f+e/c)+d)", letters, out_);
  // The same engine with the same letters must agree to the last bit. The C++ formula below
  // multiplies b*d first, where the engine divides first, so it is compared with a tolerance.
  EXPECT_EQ(value, evaluate_real64(direct, var, out_));
  EXPECT_DOUBLE_EQ(value, 7.0 * 5.0 / (2.5 * (1.0 + 1.5 / 3.0) + 5.0));
  EXPECT_EQ(console_.out(), "");

  // Model 6: P1..P4 a..d, X1 e, X2 f, C1 g.
  const std::string six = pad_to("Y=P2*X1/(P1*(C1+X2/P3)+X1*(C1+X2/P4))", 512);
  const std::vector<double> v6{2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 1.0};
  // The counts decide the letters: a fourth parameter shifts X1 to e and C1 to g. The value is
  // 18/(5.5+14.4), about 0.905.
  EXPECT_DOUBLE_EQ(model_.func(1, 1, 4, 2, six, v6), 3.0 * 6.0 / (2.0 * (1.0 + 7.0 / 4.0) + 6.0 * (1.0 + 7.0 / 5.0)));
}

TEST_F(Model, FailedBuildWritesItsRecordAtEveryRebuildAndGivesZero) {
  const std::string eqntext = pad_to("Y=P2*#X1", 512);
  const std::vector<double> var{2.0, 3.0, 4.0, 1.0};
  const std::string record = " Tokenization failed: Invalid token: '#'\n";
  EXPECT_EQ(model_.func(1, 1, 2, 1, eqntext, var), 0.0);
  EXPECT_EQ(model_.func(2, 1, 2, 1, eqntext, var), 0.0);
  // Row 2 neither builds nor writes, so two calls leave one record; the next row 1 fails again and
  // adds the second.
  EXPECT_EQ(console_.out(), record);
  EXPECT_EQ(model_.func(1, 1, 2, 1, eqntext, var), 0.0);
  EXPECT_EQ(console_.out(), record + record);
}

// A build that warns (a ")" without its "(") warns again at every rebuild.
TEST_F(Model, WarningOfABuildComesAgainAtEveryRebuild) {
  const std::string eqntext = pad_to("Y=P2*X1)", 512);
  const std::vector<double> var{2.0, 3.0, 4.0, 1.0};
  const std::string warning = " WARNING: attempt to pop from empty TokenStack\n";
  // The stray ")" does not stop the build: the value is still 3*4 = 12. The three calls hold two
  // rebuilds, hence two warnings.
  EXPECT_EQ(model_.func(1, 1, 2, 1, eqntext, var), 12.0);
  EXPECT_EQ(model_.func(2, 1, 2, 1, eqntext, var), 12.0);
  EXPECT_EQ(model_.func(1, 1, 2, 1, eqntext, var), 12.0);
  EXPECT_EQ(console_.out(), warning + warning);
}

TEST_F(Model, RowBeforeAnyBuildGivesZero) {
  const std::vector<double> var{2.0, 3.0, 4.0, 1.0};
  // The text is a valid equation, but only row 1 reads it, so there is nothing to evaluate yet.
  EXPECT_EQ(model_.func(2, 1, 2, 1, pad_to("Y=P2*X1/(X1+P1)", 512), var), 0.0);
}

TEST_F(Model, PreparationShowsTheModelAndBuildsTheParser) {
  for (const int modelno : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(modelno);
    // Each model gets its own console, so the whole output can be compared with the text for one
    // model.
    MemoryConsole console(".", {});
    Screen out(console);
    ModelFunction model(out);
    RunRecord rec;
    set_model(rec, modelno);
    const ModelCounts c = npar(modelno);
    rec.var.assign(static_cast<std::size_t>(c.nparam + c.nxvar + c.nconst), 2.0);
    // The X values follow the parameters. At 0 they make the first computed value 0, which differs
    // from the -1 that ycalc is filled with, so a written element can be told from an untouched
    // one.
    for (int k = 0; k < c.nxvar; ++k) rec.var[static_cast<std::size_t>(c.nparam + k)] = 0.0;
    rec.var.back() = 1.0;
    rec.ycalc.assign(3, -1.0);

    ASSERT_TRUE(prepare_model(out, model, rec));
    const std::string eq = uppercase(removesp(funchar(modelno)));
    EXPECT_EQ(rec.eqntext, eq);
    EXPECT_EQ(console.out(), "\n " + std::string(trim_right(c.modelname)) +
                                 "\n Parameters: P1, P2, P3, P4 (e.g., Km, Vmax, Ki)\n"
                                 " Independent X variables: X1 and X2 (e.g., [S] and [I])\n"
                                 " Constants: C1, C2 and C3 (e.g., 1.0, 2.0 and 3.0)\n"
                                 " Model equation: " +
                                 std::string(trim_right(eq)) + "\n");
    EXPECT_EQ(rec.ycalc[0], 0.0);  // every model is 0 at X1 = 0
    EXPECT_EQ(rec.ycalc[1], -1.0);
    // The parser is built: another row evaluates it.
    rec.var[static_cast<std::size_t>(c.nparam)] = 2.0;
    // For model 1 this is 2*2/(2+2) = 1; X1 at 0 would give 0 and prove nothing.
    EXPECT_GT(model.func(2, rec.nconst, rec.nparam, rec.nxvar, rec.eqntext, rec.var), 0.0);
  }
  EXPECT_EQ(uppercase(removesp(funchar(1))).substr(0, 15), "Y=P2*X1/(X1+P1)");
}

TEST(ModelRun, ConfirmedModelOneShowsNameLegendAndEquation) {
  testing::TempDir dir;
  dir.write("mm.dat", "1\n2 3\n0.1 0.1\n100 100\n1 1.0\n2 1.5\n4 2.0\n8 2.4\n");
  testing::RunResult r = testing::run_dialogue(dir.path(), {"1", "", "", ""});
  const std::string prompt = "  Is this correct [Y] or [N] to reselect: ";
  const auto at = r.out.find(prompt);
  // Without the prompt, the position for substr below would be worked out from npos, so the test
  // has to end here.
  ASSERT_NE(at, std::string::npos);
  const std::string expected =
      "\n ONE SITE MICHAELIS-MENTEN MODEL\n"
      " Parameters: P1, P2, P3, P4 (e.g., Km, Vmax, Ki)\n"
      " Independent X variables: X1 and X2 (e.g., [S] and [I])\n"
      " Constants: C1, C2 and C3 (e.g., 1.0, 2.0 and 3.0)\n"
      " Model equation: Y=P2*X1/(X1+P1)\n";
  EXPECT_EQ(r.out.substr(at + prompt.size(), expected.size()), expected);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace orvelant
