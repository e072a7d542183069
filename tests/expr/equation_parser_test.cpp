// The expression engine: cleaning, tokens, postfix order, evaluation and the
// records it writes on the way.

#include "expr/equation_parser.hpp"

#include "expr/postfix.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include "io/console.hpp"
#include "io/screen.hpp"

namespace orvelant {
namespace {

const std::string kPopWarning = " WARNING: attempt to pop from empty NumberStack\n";

// The engine's warnings as the dialogue shows them.
struct ScreenWarnings : ModelWarnings {
  explicit ScreenWarnings(Screen& s) : out(s) {}
  void warning(std::string_view text) override { out.free({text}); }
  Screen& out;
};

// Build errors, warnings and printed texts all land in one console. said() returns what is new
// there and moves its mark, so a test calls it after each step whose output it wants to tell
// apart.
class Engine : public ::testing::Test {
 protected:
  Engine() : console_(".", {}), out_(console_), warn_(out_) {}

  // The equation built; a refused text writes its one record and gives none.
  std::optional<Equation> try_build(const std::string& equation, const std::string& vars = "abc") {
    // Each character of vars names one variable, and evaluate() takes the values in the same
    // order: with "abc" and {2, 3, 4}, b*c/(c+a) is 3*(4/(4+2)) = 2.
    vars_.assign(vars.begin(), vars.end());
    auto built = build_equation(equation, vars_, warn_);
    if (auto* e = std::get_if<EquationError>(&built)) {
      out_.free({e->message});
      return std::nullopt;
    }
    return std::get<Equation>(std::move(built));
  }
  Equation build(const std::string& equation, const std::string& vars = "abc") {
    auto e = try_build(equation, vars);
    // A refused text counts as a failure but does not end the test; ASSERT_TRUE cannot be used
    // here because it returns void. The empty Equation below lets the remaining cases run.
    EXPECT_TRUE(e.has_value()) << equation;
    return e ? *e : Equation{};
  }
  // Output written since the last call.
  std::string said() {
    std::string s = console_.out().substr(seen_);
    seen_ = console_.out().size();
    return s;
  }
  static std::vector<int> types(const std::vector<Token>& s) {
    std::vector<int> t;
    for (const Token& token : s) t.push_back(token.type);
    return t;
  }

  // Members are built in the order of declaration, and out_ needs console_ just as warn_ needs
  // out_, so these three must stay in this order.
  MemoryConsole console_;
  Screen out_;
  ScreenWarnings warn_;
  std::vector<char> vars_;
  std::size_t seen_ = 0;
};

TEST_F(Engine, EvaluationFollowsPrecedenceGroupingAndFunctions) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* equation;
    std::vector<double> values;
    double expected;
  };
  // Chains group to the right, also across "*" and "/": 2^3^2 is 2^9 = 512, and 8/2*2 is 8/4 = 2.
  // A leading minus takes in the whole sum after it. U limits its argument to the range -80 to 80,
  // and NaN gives 1.
  const Case cases[] = {
      {"Y=b*c/(c+a)", {2, 3, 4}, 2.0},
      {"Y=a-b-c", {10, 3, 2}, 9.0},  // a-(b-c)
      {"Y=a/b*c", {8, 2, 2}, 2.0},   // a/(b*c)
      {"Y=a/b/c", {8, 2, 2}, 8.0},   // a/(b/c)
      {"Y=a^b^c", {2, 3, 2}, 512.0},
      {"Y=-a+b", {1, 2}, -3.0},  // -(a+b)
      {"Y=(-a)+b", {1, 2}, 1.0},
      {"Y=-a*b", {2, 3}, -6.0},
      {"Y=-a^2", {3}, -9.0},
      {"Y=(+a)*b", {2, 3}, 6.0},
      {"Y=(*a)", {5}, 5.0},  // a unary "*" does nothing
      {"Y=a*(-b)", {2, 3}, -6.0},
      {"Y=O(a)", {0}, 1.0},
      {"Y=O(a)^2", {1}, std::pow(std::cos(1.0), 2.0)},
      {"Y=O(a)+b", {0, 2}, 3.0},
      {"Y=U(a)", {1000}, std::exp(80.0)},
      {"Y=U(a)", {-1000}, std::exp(-80.0)},
      {"Y=U(a)", {inf}, std::exp(80.0)},
      {"Y=U(a)", {std::nan("")}, 1.0},
      {"Y=P(pi/2)", {}, 1.0},
      {"Y=S(a)+T(b)", {16, -3}, 7.0},
      {"Y=OO(a)", {5}, 0.0},  // a two-letter function name
      {"Y=b+OO(a)", {5, 2}, 2.0},
      {"Y=a/b", {1, 0}, inf},
      {"Y=pi", {}, 3.141592653589793},
      {"Y=PI", {}, 3.141592653589793},
      {"Y=2.5", {}, 2.5},
      {"Y=2*pi", {}, 2 * 3.141592653589793},
      {"Y=(a+b", {1, 2}, 3.0},  // an unclosed "(" is skipped
      // Results waiting while another part is worked out.
      {"Y=(a+b)*(c-a)", {2, 3, 5}, 15.0},
      {"Y=(a+b)/(c+a)-b*c", {2, 3, 5}, 5.0 / 7.0 - 15.0},
      {"Y=a^b-c^a", {2, 3, 2}, 4.0},
      {"Y=-(a+b)*c", {1, 2, 4}, -12.0},
      {"Y=O(a)*P(b)+Q(c)", {0.5, 0.25, 0.125}, std::cos(0.5) * std::sin(0.25) + std::tan(0.125)},
      {"Y=(a-b)*(b-c)/((c-a)*(a+c))", {0.3, 1.7, 2.9}, (0.3 - 1.7) * ((1.7 - 2.9) / ((2.9 - 0.3) * (0.3 + 2.9)))},
      {"Y=a", {4}, 4.0},
      {"Y=1.5", {}, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.equation);
    Equation p = build(c.equation);
    // The comparison is exact, so a longer expected value has to be written with the engine's own
    // grouping, or the last bits could differ.
    EXPECT_EQ(evaluate(p, c.values, warn_), c.expected);
    // Neither building nor evaluating may warn, even where the "(" is left open.
    EXPECT_EQ(said(), "");
  }
  EXPECT_EQ(build("Y=U(a)").expression, "U(a)");
}

TEST_F(Engine, FunctionLettersEitherCase) {
  const double x = 0.5;
  struct Case {
    char letter;
    double expected;
  };
  const Case cases[] = {{'O', std::cos(x)},   {'P', std::sin(x)},  {'Q', std::tan(x)},  {'R', std::tanh(x)},
                        {'S', std::sqrt(x)},  {'T', std::fabs(x)}, {'U', std::exp(x)},  {'V', std::log(x)},
                        {'W', std::log10(x)}, {'X', std::acos(x)}, {'Y', std::asin(x)}, {'Z', std::atan(x)}};
  for (const Case& c : cases) {
    EXPECT_EQ(f_of_x(std::string(1, c.letter), x), c.expected) << c.letter;
    EXPECT_EQ(f_of_x(std::string(1, static_cast<char>(c.letter - 'A' + 'a')) + "   ", x), c.expected) << c.letter;
    // For the letter Y the text is "Y=Y(a)"; the split at the equal sign keeps the name on the
    // left apart from the function on the right.
    Equation p = build(std::string("Y=") + c.letter + "(a)");
    EXPECT_EQ(evaluate(p, std::vector<double>{x}, warn_), c.expected) << c.letter;
  }
  EXPECT_EQ(f_of_x("OO", x), 0.0);
  EXPECT_EQ(f_of_x("A", x), 0.0);
  EXPECT_TRUE(std::isnan(f_of_x("S", -1.0)));
}

TEST_F(Engine, MissingOperandsWarnOncePerValue) {
  struct Case {
    const char* equation;
    std::vector<double> values;
    double expected;
    int warnings;
  };
  // A pop from an empty stack yields 0 and one warning. "a+" adds a = 5 to a missing 0 and gives
  // 5. "*" lacks both operands, hence two warnings; "Y=" lacks only the final result.
  const Case cases[] = {
      {"Y=a+", {5}, 5.0, 1}, {"Y=", {}, 0.0, 1},
      {"Y=*", {}, 0.0, 2},   {"Y=a*-b", {2, 3}, -3.0, 1},  // (0*a) - b: the "-" stays binary
      {"Y=-", {}, -0.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.equation);
    Equation p = build(c.equation);
    // The build stays silent, so the warnings counted below come from evaluate() alone.
    EXPECT_EQ(said(), "");
    const double v = evaluate(p, c.values, warn_);
    EXPECT_EQ(v, c.expected);
    // 0.0 and -0.0 compare equal, so the sign is checked apart: "Y=-" negates a missing 0 into
    // -0.0.
    EXPECT_EQ(std::signbit(v), std::signbit(c.expected));
    std::string expected;
    for (int i = 0; i < c.warnings; ++i) expected += kPopWarning;
    EXPECT_EQ(said(), expected);
  }
}

TEST_F(Engine, TokenTypesAndUnaryMarking) {
  struct Case {
    const char* equation;
    std::vector<int> types;
  };
  // Codes: 1 number (pi too), 2 variable, 3 binary operator, 4 function, 5 "(", 6 ")", 7 unary
  // operator. An operator is unary at the start or right after "("; after another operator, as in
  // a*-b, it stays binary.
  const Case cases[] = {
      {"Y=b*c/(c+a)", {2, 3, 2, 3, 5, 2, 3, 2, 6}},
      {"Y=-a+b", {7, 2, 3, 2}},
      {"Y=+a", {7, 2}},
      {"Y=(*a)", {5, 7, 2, 6}},
      {"Y=a*(-b)", {2, 3, 5, 7, 2, 6}},
      {"Y=a*-b", {2, 3, 3, 2}},
      {"Y=O(a)", {4, 5, 2, 6}},
      {"Y=2.5*pi", {1, 3, 1}},
      {"Y = b * c", {2, 3, 2}},
      {"Y=   ", {}},
  };
  for (const Case& c : cases) {
    Equation p = build(c.equation);
    EXPECT_EQ(types(p.infix), c.types) << c.equation;
    EXPECT_EQ(said(), "") << c.equation;
  }
  Equation p = build("Y=O(a)*12.5");
  EXPECT_EQ(p.infix[0].str, "O");
  EXPECT_EQ(p.infix[5].str, "12.5");
  // A variable name that is also a digit is taken as the variable.
  Equation digit = build("Y=2+2", "2");
  EXPECT_EQ(types(digit.infix), (std::vector<int>{2, 3, 2}));
  // As a variable each 2 has the value 5, so the sum is 10; read as numbers the text would give 4.
  EXPECT_EQ(evaluate(digit, std::vector<double>{5}, warn_), 10.0);
}

TEST_F(Engine, CleaningSplitsAtTheFirstEqualSign) {
  Equation p = build("Y = b * c");
  EXPECT_EQ(p.funcname, "Y");
  EXPECT_EQ(p.expression, "b*c");
  Equation longname = build("ABCDEFGHIJKLMNOP=a");
  EXPECT_EQ(longname.funcname, "ABCDEFGHIJKL");
  Equation blank = build("Y=     ");
  EXPECT_TRUE(blank.infix.empty());
  EXPECT_EQ(said(), "");
  EXPECT_EQ(evaluate(blank, {}, warn_), 0.0);
  EXPECT_EQ(said(), kPopWarning);
}

// Each refused text is one error, written here as its one record.
TEST_F(Engine, RefusedTextsWriteOneRecord) {
  struct Case {
    const char* equation;
    const char* record;
  };
  // Blanks are dropped but a tab is refused. No exponent form is read: 1.5E3 stops at the E after
  // the number 1.5. Two function letters in a row are accepted, as in OO(a), but five are not.
  const Case cases[] = {
      {"b*c", " CleanEquation failed: No equal sign found in equation string\n"},
      {"Y=2a", " Tokenization failed: Missing operator or ')' after number: 2\n"},
      {"Y=2(a)", " Tokenization failed: Missing operator or ')' after number: 2\n"},
      {"Y=ab", " Tokenization failed: Missing operator or ')' after variable: a\n"},
      {"Y=a(b)", " Tokenization failed: Missing operator or ')' after variable: a\n"},
      {"Y=1.5E3", " Tokenization failed: Missing operator or ')' after number: 1.5\n"},
      {"Y=Oa", " Tokenization failed: Missing '(' after function: O\n"},
      {"Y=OOOOO(a)", " Tokenization failed: Missing '(' after function: O\n"},
      {"Y=a+#b", " Tokenization failed: Invalid token: '#'\n"},
      {"Y=a+\tb", " Tokenization failed: Invalid token: '\t'\n"},
      {"Y=a+d", " Tokenization failed: Invalid token: 'd'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.equation);
    EXPECT_FALSE(try_build(c.equation).has_value());
    EXPECT_EQ(said(), c.record);
  }
}

TEST_F(Engine, NumberTextsThatCannotBeTokensAreRefused) {
  for (const std::string& number : {std::string("1.2.3"), std::string(".."), std::string(49, '1')}) {
    SCOPED_TRACE(number);
    EXPECT_FALSE(try_build("Y=a+" + number).has_value());
    const std::string record = said();
    EXPECT_EQ(record.rfind(" Tokenization failed: ", 0), 0u) << record;
    // Only the first 48 characters have to appear in the record; for the shorter texts substr
    // gives the whole.
    EXPECT_NE(record.find(number.substr(0, 48)), std::string::npos) << record;
    EXPECT_EQ(record.back(), '\n');
  }
  // 48 digits still make one number.
  Equation p = build("Y=" + std::string(47, '0') + "7");
  EXPECT_EQ(said(), "");
  EXPECT_EQ(evaluate(p, {}, warn_), 7.0);
}

TEST_F(Engine, AtMost128Tokens) {
  std::string fits = "Y=-a";  // 2 + 63 * 2 = 128 tokens
  for (int i = 0; i < 63; ++i) fits += "+a";
  Equation p = build(fits);
  EXPECT_EQ(said(), "");
  EXPECT_EQ(p.infix.size(), 128u);
  // The leading minus covers the sum of all 64 a's: -(64 * 1) = -64.
  EXPECT_EQ(evaluate(p, std::vector<double>{1}, warn_), -64.0);

  // A dangling "+" alone is no error, as "Y=a+" shows, so it is the 129th token that gets this
  // text refused.
  EXPECT_FALSE(try_build(fits + "+").has_value());
  const std::string record = said();
  EXPECT_EQ(record, " Tokenization failed: Equation has more than 128 tokens\n");
}

TEST_F(Engine, PostfixOrderAndTokenPrinting) {
  Equation p = build("Y=b*c/(c+a)");
  out_.free({infix_text(p)});
  out_.free({postfix_text(p)});
  EXPECT_EQ(said(), " f=b*c/(c+a)\n f=bcca+/*\n");

  struct Case {
    const char* equation;
    const char* postfix;
  };
  // An operator waits while the next one has equal priority, so a-b-c becomes abc--. O ranks above
  // "^" and leaves first. An open "(" ends up in the postfix text, and evaluate() passes over it.
  const Case cases[] = {
      {"Y=a-b-c", " f=abc--\n"}, {"Y=-a+b", " f=ab+-\n"},   {"Y=O(a)^2", " f=aO2^\n"},
      {"Y=(a+b", " f=ab+(\n"},   {"Y=a*b+c", " f=ab*c+\n"},
  };
  for (const Case& c : cases) {
    out_.free({postfix_text(build(c.equation))});
    EXPECT_EQ(said(), c.postfix) << c.equation;
  }
  // A ")" without its "(" pops the empty operator stack once.
  Equation unmatched = build("Y=a)");
  // This warning comes from the build, so it is read before evaluate() runs. The value is
  // unaffected: a = 4.
  EXPECT_EQ(said(), " WARNING: attempt to pop from empty TokenStack\n");
  EXPECT_EQ(evaluate(unmatched, std::vector<double>{4}, warn_), 4.0);
}

// Function letters rank above the operators, while "(" and a variable get 0. N, the letter just
// before O, marks the lower end of the function range.
TEST(Priority, OfFirstCharacter) {
  EXPECT_EQ(priority('O'), 4);
  EXPECT_EQ(priority('Z'), 4);
  EXPECT_EQ(priority('^'), 3);
  EXPECT_EQ(priority('*'), 2);
  EXPECT_EQ(priority('/'), 2);
  EXPECT_EQ(priority('+'), 1);
  EXPECT_EQ(priority('-'), 1);
  EXPECT_EQ(priority('('), 0);
  EXPECT_EQ(priority('a'), 0);
  EXPECT_EQ(priority('N'), 0);
}

}  // namespace
}  // namespace orvelant
