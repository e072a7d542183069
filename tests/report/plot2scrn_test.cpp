// The screen plot and its label texts: the worked example cell for cell,
// cut X labels, an empty scale, and real2str's compact numbers.

#include "report/plot2scrn.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/console.hpp"
#include "io/screen.hpp"

namespace orvelant {
namespace {

TEST(Real2str, CompactLabelTexts) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {105.0, "105"},       {52.5, "52.5"}, {0.525, ".525"},    {-52.5, "-52.5"},     {-0.5, "-0.5"},
      {12345.6, "12346"},   {0.1, ".1"},    {0.05, ".5E-1"},    {0.00105, ".105E-2"}, {1050000, ".105E7"},
      {1.05E12, ".105E13"}, {0, "0"},       {1.2957, "1.2957"}, {1.0e-12, ".1E-11"},
  };
  for (const Case& c : cases) {
    const std::string s = real2str(c.v);
    EXPECT_EQ(s, std::string(c.text) + std::string(25 - std::string(c.text).size(), ' ')) << c.v;
  }
}

std::string plot_of(const std::vector<double>& x1, const std::vector<double>& y1, const std::vector<double>& ycalc,
                    const std::string& title = "ONE SITE MICHAELIS-MENTEN MODEL") {
  MemoryConsole console(".", {});
  Screen screen(console);
  plot2scrn(screen, title, x1, y1, ycalc);
  return console.out();
}

// The plot text from the layout rules: a frame on a 31 x 69 grid, the
// marked cells, labels beside rows 30, 16 and 0, and the X labels.
struct ExpectedPlot {
  std::vector<std::string> grid = std::vector<std::string>(31, std::string(69, ' '));

  ExpectedPlot() {
    for (int r : {0, 16, 30}) {
      for (int c = 0; c <= 66; ++c) grid[r][c] = '.';
    }
    for (int r = 0; r <= 30; ++r) {
      grid[r][0] = '|';
      grid[r][66] = '|';
      if (r >= 1 && r <= 29) grid[r][34] = '|';
    }
  }

  void mark(int column, int row, char c) { grid[row][column] = c; }

  std::string text(const std::string& title, const std::string& ytop, const std::string& ymid, const std::string& xmid,
                   const std::string& xright) const {
    auto label10 = [](const std::string& s) { return (" " + s + std::string(25, ' ')).substr(0, 10); };
    auto a5 = [](const std::string& s) { return s.size() >= 5 ? s.substr(0, 5) : std::string(5 - s.size(), ' ') + s; };
    std::string t = " \n\n" + std::string(17, ' ') + title + std::string(56 - title.size(), ' ') + "\n" +
                    std::string(68, ' ') + "Y-VALUE\n";
    for (int r = 30; r >= 0; --r) {
      if (r == 30 || r == 16) {
        t += " " + grid[r].substr(0, 67) + label10(r == 30 ? ytop : ymid) + "\n";
      } else if (r == 0) {
        t += " " + grid[r] + label10("0") + "\n";
      } else {
        t += " " + grid[r] + "\n";
      }
    }
    t += " " + a5("0") + std::string(28, ' ') + a5(xmid) + std::string(27, ' ') + a5(xright) + "\n";
    t += "\n" + std::string(32, ' ') + "X-VALUE\n";
    t += "\n  Legend: o = observed    x = fitted    * = overlap\n";
    return t;
  }
};

TEST(Plot2scrn, WorkedExampleCellForCell) {
  ExpectedPlot e;
  e.mark(0, 0, '*');    // X1 0: observed and fitted 0 on the corner
  e.mark(6, 8, 'o');    // X1 10: observed 30
  e.mark(6, 9, 'x');    //        fitted 33
  e.mark(13, 14, '*');  // X1 20: both 50
  e.mark(31, 19, '*');  // X1 50: 70 and 71 share a row
  e.mark(62, 27, 'o');  // X1 100: observed 100
  e.mark(62, 25, 'x');  //         fitted 90
  EXPECT_EQ(plot_of({0, 10, 20, 50, 100}, {0, 30, 50, 70, 100}, {0, 33, 50, 71, 90}),
            e.text("ONE SITE MICHAELIS-MENTEN MODEL", "105", "52.5", "52.5", "105"));
}

TEST(Plot2scrn, TwoObservedPointsInOneCellOverlap) {
  ExpectedPlot e;
  e.mark(62, 27, '*');  // two observed 100 at X1 100
  e.mark(62, 25, '*');  // two fitted 90
  EXPECT_EQ(plot_of({100, 100}, {100, 100}, {90, 90}, "T"), e.text("T", "105", "52.5", "52.5", "105"));
}

TEST(Plot2scrn, LongXLabelsAreCutToFiveCharacters) {
  // Largest X1 10^6: the right label .105E7 is printed as .105E.
  ExpectedPlot e;
  e.mark(62, 27, '*');
  EXPECT_EQ(plot_of({1.0e6}, {100}, {100}, "T"), e.text("T", "105", "52.5", ".525E6", ".105E7"));
}

TEST(Plot2scrn, ZeroScaleDrawsNoPointAndLabelsZero) {
  // Largest X1 0: every column is out of range.
  ExpectedPlot e;
  EXPECT_EQ(plot_of({0, 0}, {1, 2}, {1, 2}, "T"), e.text("T", "2.1", "1.05", "0", "0"));
}

}  // namespace
}  // namespace orvelant
