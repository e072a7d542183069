// The goodness-of-fit block and the comparison table, with the edge cases
// of R-squared, the standard error and the corrected AIC.

#include "report/output_statistics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/model_fixture.hpp"

namespace orvelant::testing {
namespace {

// Checks the printed statistics block and comparison table as exact text, and the corrected AIC
// also as a number. statistics_of runs the whole path for a straight-line model: it fills the
// residuals, computes the statistics, prints both to the fixture's screen, and returns that text
// with the calculated Y values. line_with then cuts out one line, so an edge case can check one
// figure without fixing the rest of the output. Two tests bypass statistics_of: one hands the
// printer residuals of its own, the other calls aicc directly.
struct Statistics {
  std::string out;
  std::vector<double> ycalc;
};

// Y = P1 + P2 * X1 at the given parameters; resid as the fit would leave it.
Statistics statistics_of(std::vector<double> x, std::vector<double> y, std::vector<double> p) {
  ModelFixture f("Y=P1+P2*X1", 2, 1, x, y);
  std::vector<double> var = f.var(p);
  // Sized to the rows beforehand; the printer later takes its residual column from this vector.
  std::vector<double> resid(x.size());
  calculate_residuals(f.data(), var, resid);
  const FitStatistics st = compute_statistics(f.data(), var);
  print_statistics(f.screen, f.x1, f.y1, st, resid);
  return {f.out(), st.ycalc};
}

// Returns the text from the first occurrence of start up to the line break, or to the end of the
// text if no break follows. An absent start gives an empty string, so the comparison fails instead
// of substr throwing.
std::string line_with(const std::string& text, const std::string& start) {
  const auto pos = text.find(start);
  if (pos == std::string::npos) return "";
  return text.substr(pos, text.find('\n', pos) - pos);
}

TEST(OutputStatistics, TenRowsWithSumOfSquaresTwo) {
  // Fitted line y = x; residuals 1 and -1 in rows 1 and 2, 0 elsewhere.
  std::vector<double> x{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<double> y{2, 1, 3, 4, 5, 6, 7, 8, 9, 10};
  const Statistics s = statistics_of(x, y, {0, 1});
  // Mean 5.5, SST 82.5: R-squared 1 - 2/82.5 = 0.975758; standard error
  // sqrt(2/8) = 0.5; AICc = 10 ln(0.2) + 4 + 12/7 = -10.380.
  EXPECT_EQ(s.out,
            "\n"
            " Statistics:\n"
            "   R-squared:   0.975758\n"
            "   Standard error:  0.50000E+00\n"
            "   Sum of squares:  0.20000E+01\n"
            "   Corrected AIC:  -0.10380E+02\n"
            "\n"
            " Data comparison:\n"
            "      X              Y_obs          Y_calc         Residual\n"
            "      1.000000       2.000000       1.000000       1.000000\n"
            "      2.000000       1.000000       2.000000      -1.000000\n"
            "      3.000000       3.000000       3.000000       0.000000\n"
            "      4.000000       4.000000       4.000000       0.000000\n"
            "      5.000000       5.000000       5.000000       0.000000\n"
            "      6.000000       6.000000       6.000000       0.000000\n"
            "      7.000000       7.000000       7.000000       0.000000\n"
            "      8.000000       8.000000       8.000000       0.000000\n"
            "      9.000000       9.000000       9.000000       0.000000\n"
            "     10.000000      10.000000      10.000000       0.000000\n");
  // Exact equality holds because 0 + 1 * x has no rounding for these whole numbers.
  EXPECT_EQ(s.ycalc, x);
}

TEST(OutputStatistics, EdgeCasesOfTheFigures) {
  struct Case {
    const char* what;
    std::vector<double> x, y, p;
    const char* start;
    const char* line;
  };
  // In the first row the parameters give 4.5, 5, 5.5 and 6 against a constant 5: the residual sum
  // of squares is 1.5 but the total is 0, and R-squared must print as 0 rather than the result of
  // a division by zero. In the last row a residual of 1 meets n - k = 0, hence Infinity.
  const Case cases[] = {
      {"all observations equal", {1, 2, 3, 4}, {5, 5, 5, 5}, {4, 0.5}, "   R-squared:", "   R-squared:   0.000000"},
      {"perfect fit: R-squared",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {0, 1},
       "   R-squared:",
       "   R-squared:   1.000000"},
      {"perfect fit: standard error 0",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {0, 1},
       "   Standard error:",
       "   Standard error:  0.00000E+00"},
      // 10 ln(1.0E-30 / 10) + 4 + 12/7 = -708.087
      {"perfect fit: AICc from the floor",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {0, 1},
       "   Corrected AIC:",
       "   Corrected AIC:  -0.70809E+03"},
      {"n - k = 1: the largest double",
       {1, 2, 3},
       {1, 2, 4},
       {0, 1},
       "   Corrected AIC:",
       "   Corrected AIC:   0.17977+309"},
      {"n = k: infinite standard error",
       {1, 2},
       {1, 3},
       {0, 1},
       "   Standard error:",
       "   Standard error:     Infinity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(line_with(statistics_of(c.x, c.y, c.p).out, c.start), c.line);
  }
}

TEST(OutputStatistics, ResidualColumnIsTheFitsResid) {
  ModelFixture f("Y=P1+P2*X1", 2, 1, {1, 2, 3}, {1, 2, 4});
  std::vector<double> var = f.var({0, 1});
  // Deliberately not the true residuals, which would be 0, 0 and 1: a 9 in row 3 can only come
  // from the vector passed in.
  std::vector<double> resid{7, 8, 9};
  print_statistics(f.screen, f.x1, f.y1, compute_statistics(f.data(), var), resid);
  // The search text must not occur earlier: rows 1 and 2 hold no 3.000000, so the first match is
  // the start of row 3.
  EXPECT_EQ(line_with(f.out(), "      3.000000"), "      3.000000       4.000000       3.000000       9.000000");
}

TEST(Aicc, Values) {
  // A zero sum of squares has no logarithm, so 1.0E-30 stands in for it; divided by 10 rows that
  // gives the 1.0e-31 here.
  EXPECT_NEAR(aicc(0.0, 10, 2), 10 * std::log(1.0e-31) + 4 + 12.0 / 7, 1e-12);
  EXPECT_NEAR(aicc(0.0, 10, 2), -708.09, 0.005);
  EXPECT_NEAR(aicc(2.0, 10, 2), -10.38, 0.005);
  // The correction divides by n - k - 1, which is 0 for three rows and -1 for two; both must give
  // the largest double.
  EXPECT_EQ(aicc(5.0, 3, 2), std::numeric_limits<double>::max());
  EXPECT_EQ(aicc(5.0, 2, 2), std::numeric_limits<double>::max());
}

}  // namespace
}  // namespace orvelant::testing
