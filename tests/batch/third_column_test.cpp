// A table's third column read as an equation's X3 (--x3): a user's
// equation of X1, X2 and X3 fitted against R's nls
// (third_column_reference.R), and the refusals of a missing or misnamed
// column.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch_support.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

double cell(const std::vector<std::vector<std::string>>& csv, const std::string& name) {
  return std::stod(csv.at(1).at(column(csv.at(0), name)));
}

// Competitive inhibition scaled by the enzyme amount E (X3 first: the
// engine groups a/b*c to the right); the columns are
// given out of order so that X3 is found by its header, not its place.
std::string enzyme_table() {
  // A folder of this test process's own, removed when it ends: the tests
  // run side by side, and one would read the table while another rewrote it.
  static const TempDir dir;
  const fs::path p = dir.path() / "enzyme.csv";
  std::ofstream out(p, std::ios::binary);
  const std::vector<double> s{0.5, 1, 2, 4, 8, 16};
  const std::vector<double> i{0, 2, 6};
  const std::vector<double> e{1, 0.5, 2};
  const std::vector<std::string> v{"2.0328", "1.7162", "10.0418", "6.6802", "3.9786", "17.7320",
                                   "1.2567", "1.1278", "7.5084",  "5.4932", "3.5794", "16.5884",
                                   "0.7745", "0.6856", "4.9515",  "3.9555", "2.8386", "14.5620"};
  out << "amount,S,I,v\n";
  for (std::size_t k = 0; k < v.size(); ++k) {
    out << e[k % 3] << "," << s[k % 6] << "," << i[k / 6] << "," << v[k] << "\n";
  }
  out << "NA,4,6,3.0\n";  // no amount: the row is left out
  return p.string();
}

const std::vector<std::string> kEquation{"--equation", "v = X3*P2*X1/(P1*(1 + X2/P3) + X1)", "--names",
                                         "Km,Vmax,Ki", "--start", "P1=1,P2=8,P3=2"};

TEST(ThirdColumn, AnEquationOfThreeColumnsFitsAsRsNls) {
  std::vector<std::string> args{"-q", "-f", "csv"};
  args.insert(args.end(), kEquation.begin(), kEquation.end());
  args.insert(args.end(), {"--x3", "amount", enzyme_table()});
  const BatchRunResult r = run_batch_args(args);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const auto csv = read_csv(r.out);
  const std::vector<double> p{1.9814549607, 9.99590783809, 2.94531832913};
  const std::vector<double> se{0.015345911873, 0.0194035392743, 0.0357228927139};
  for (std::size_t k = 0; k < p.size(); ++k) {
    const std::string name = "p" + std::to_string(k + 1);
    EXPECT_NEAR(cell(csv, name), p[k], 1e-6 * p[k]) << name;
    EXPECT_NEAR(cell(csv, name + "_se"), se[k], 1e-6 * se[k]) << name;
  }
  EXPECT_NEAR(cell(csv, "ssr"), 0.0189505600926, 1e-6 * 0.0189505600926);
  EXPECT_DOUBLE_EQ(cell(csv, "rows"), 18.0);
}

TEST(ThirdColumn, AMissingOrUnknownThirdColumnIsAUsageError) {
  const std::string table = enzyme_table();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases{
      {kEquation, "the equation reads X3: name the table's column for it with --x3"},
      {{kEquation[0], kEquation[1], kEquation[4], kEquation[5], "--x3", "enzyme"},
       "--x3 \"enzyme\": the header has no column of that name"},
      {{kEquation[0], kEquation[1], kEquation[4], kEquation[5], "--x3", "S"}, "cannot be two of"},
      {{"--model", "3", "--x3", "amount"}, "only an equation reading X3 uses"},
      {{"--wide", kEquation[0], kEquation[1], kEquation[4], kEquation[5], "--x3", "amount"}, "no --by, --s"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(table);
    const BatchRunResult r = run_batch_args(args);
    EXPECT_EQ(r.status, 2) << c.message << "\n" << r.out;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace orvelant::testing
