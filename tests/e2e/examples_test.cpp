// Whole runs of the shipped examples: each is chosen from a folder of its
// own, confirmed and fitted, and the complete screen is compared.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(ORVELANT_SOURCE_DIR) / "examples";
const fs::path kExpected = fs::path(ORVELANT_SOURCE_DIR) / "tests" / "e2e" / "expected";

// File number 1, the listed name as default, "Y" to confirm, Enter to quit.
RunResult run_example(const std::string& name) {
  TempDir dir;
  dir.write(name + ".dat", read_file(kExamples / (name + ".dat")));
  RunResult r = run_dialogue(dir.path(), {"1", "", "Y", ""});
  r.out = with_dir_placeholder(r.out, dir.path());
  return r;
}

class Example : public ::testing::TestWithParam<std::string> {};

TEST_P(Example, FitsWithTheExpectedScreen) {
  const RunResult r = run_example(GetParam());
  EXPECT_EQ(r.out, startup_text() + read_file(kExpected / (GetParam() + ".txt")));
  EXPECT_NE(r.out.find("\n Convergence achieved!\n"), std::string::npos);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Shipped, Example,
                         ::testing::Values("treated_enzyme_model1", "hill_model2", "competitive_model3",
                                           "noncompetitive_model4", "uncompetitive_model5", "mixed_model6",
                                           "two_plates_a_model1", "two_plates_b_model1"));

TEST(Examples, EveryShippedExampleHasAnExpectedScreen) {
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    if (entry.path().extension() != ".dat") continue;
    EXPECT_TRUE(fs::exists(kExpected / (entry.path().stem().string() + ".txt"))) << entry.path();
  }
}

// The number after the text on the line that begins with it.
double figure_after(const std::string& out, const std::string& text, std::size_t skip = 0) {
  auto pos = out.find(text);
  if (pos == std::string::npos) return -1;
  return std::stod(out.substr(pos + text.size() + skip));
}

TEST(Examples, TreatedEnzymeGivesThePublishedFigures) {
  const RunResult r = run_example("treated_enzyme_model1");
  // "P(k) = value +/- error  [...": value at offset 0, error after "+/- ".
  EXPECT_NEAR(figure_after(r.out, "   P(1) = "), 0.06412, 0.000005);
  EXPECT_NEAR(figure_after(r.out, "   P(1) = ", 17), 0.008281, 0.0000005);
  EXPECT_NEAR(figure_after(r.out, "   P(2) = "), 212.68, 0.005);
  EXPECT_NEAR(figure_after(r.out, "   P(2) = ", 17), 6.947, 0.0005);
  EXPECT_NEAR(figure_after(r.out, "   Standard error: "), 10.93, 0.005);
}

}  // namespace
}  // namespace orvelant::testing
