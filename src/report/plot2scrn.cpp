/*
 * Draws observed and fitted points into a fixed grid of characters and writes it out with title,
 * axis labels and legend. The scales come from the largest values alone, so both axes start near
 * zero at the lower left. Grid row 0 is the bottom line, which is why the rows are written from
 * the highest index down. Points outside the grid are dropped without notice.
 */
#include "report/plot2scrn.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "io/text_helpers.hpp"

namespace orvelant {
namespace {

constexpr int kRows = 31;
constexpr int kCols = 69;
constexpr int kFrameRight = 66;
constexpr int kFrameMiddle = 34;

using Grid = std::array<std::array<char, kCols>, kRows>;

// m carries the maximum so far, and NaN means none yet. Passing one column's maximum as m for the
// next gives the maximum over both.
double max_ignoring_nan(std::span<const double> a, double m) {
  for (double v : a) {
    if (std::isnan(v)) continue;
    if (std::isnan(m) || v > m) m = v;
  }
  return m;
}

// The cell of a value, or -1 when the product is NaN or out of int range.
int cell(double value, double offset, double scale) {
  const double c = (value + offset) * scale;
  // The test must precede the cast, because converting such a double to int is undefined.
  // Truncation goes toward zero, so a product between -1 and 0 still lands in cell 0.
  if (std::isnan(c) || c >= 2147483648.0 || c <= -2147483649.0) return -1;
  return static_cast<int>(std::trunc(c));
}

void mark(Grid& g, int c, int r, char symbol) {
  if (c < 0 || c >= kCols || r < 0 || r >= kRows) return;
  char& cellc = g[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  // Frame characters count as empty and give way to a point. Anything else turns into '*',
  // including two observed points that share a cell.
  cellc = (cellc != ' ' && cellc != '.' && cellc != '|') ? '*' : symbol;
}

}  // namespace

std::string real2str(double v) {
  if (v == 0) return pad_to("0", 25);
  // Written with (g12.5) into 25 characters, then trimmed on both sides.
  std::string text = format_general(v, 12, 5);
  const std::size_t start = text.find_first_not_of(' ');
  text = start == std::string::npos ? std::string() : std::string(trim_right(text.substr(start)));
  // A negative number starts with its sign and is not shortened here.
  if (!text.empty() && text[0] == '0') text.erase(0, 1);

  std::string mantissa = text;
  std::string exponent;
  if (auto e = text.find('E'); e != std::string::npos) {
    mantissa = text.substr(0, e);
    exponent = text.substr(e);
    // E+07 becomes E7, E+12 becomes E12, and below E-01 becomes E-1.
    if (auto p = exponent.find("E+0"); p != std::string::npos) {
      exponent = "E" + exponent.substr(p + 3);
    } else if (auto q = exponent.find("E+"); q != std::string::npos) {
      exponent = "E" + exponent.substr(q + 2);
    }
    if (auto p = exponent.find("E-0"); p != std::string::npos) exponent = "E-" + exponent.substr(p + 3);
  }
  // Zeros are dropped only when there is a point; otherwise 100 would shrink to 1.
  if (mantissa.find('.') != std::string::npos) {
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
  }
  return pad_to(mantissa + exponent, 25);
}

void plot2scrn(LineWriter& out, std::string_view title, std::span<const double> x1, std::span<const double> y1,
               std::span<const double> ycalc) {
  const std::size_t n = x1.size();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double xmax = 1.05 * max_ignoring_nan(x1, nan);
  // Both y1 and ycalc must hold at least as many values as x1.
  const double ymax = 1.05 * max_ignoring_nan(ycalc.first(n), max_ignoring_nan(y1.first(n), nan));
  // With a largest x of 100, xmax is 105 and the point falls at 101.05 * 65 / 105 = 62.55, column
  // 62, inside the frame. A maximum of 0 makes the scale infinite, and cell then returns -1 for
  // every point.
  const double xscale = 65.0 / xmax;
  const double yscale = 29.0 / ymax;
  const double xoffset = 0.01 * xmax;
  const double yoffset = 0.01 * ymax;

  Grid g;
  for (auto& row : g) row.fill(' ');
  // The frame goes in before the points, since drawing it later would erase them.
  for (int r : {0, 16, 30}) {
    for (int c = 0; c <= kFrameRight; ++c) g[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = '.';
  }
  for (int r = 0; r < kRows; ++r) {
    g[static_cast<std::size_t>(r)][0] = '|';
    g[static_cast<std::size_t>(r)][kFrameRight] = '|';
    if (r >= 1 && r <= 29) g[static_cast<std::size_t>(r)][kFrameMiddle] = '|';
  }
  for (std::size_t i = 0; i < n; ++i) mark(g, cell(x1[i], xoffset, xscale), cell(y1[i], yoffset, yscale), 'o');
  for (std::size_t i = 0; i < n; ++i) mark(g, cell(x1[i], xoffset, xscale), cell(ycalc[i], yoffset, yscale), 'x');

  auto label = [](double v) { return v == 0 ? pad_to("0", 25) : real2str(v); };
  const std::string ytop = " " + label(ymax);
  const std::string ymid = " " + label(0.5 * ymax);
  const std::string ybottom = " " + pad_to("0", 25);

  out.write("(a)", {" "});
  out.write("(/tr17, a56)", {pad_to(title, 512)});
  out.write("(tr68, a)", {"Y-VALUE"});
  // Each row as its "(1x, 100a1)" record (labelled rows "(1x, 100a1, a10)")
  // writes it: a blank, the cells, then ten characters of the label. Laid
  // out here directly, the rows need no item per cell.
  std::string rows;
  rows.reserve(static_cast<std::size_t>(kRows) * (kCols + 2));
  for (int r = kRows - 1; r >= 0; --r) {
    const auto& row = g[static_cast<std::size_t>(r)];
    const bool labelled = r == 30 || r == 16 || r == 0;
    // The top and middle rows stop at the right frame, so their labels follow it directly. The
    // bottom row keeps all 69 cells, which sets its label two columns further right.
    const int cells = (labelled && r != 0) ? kFrameRight + 1 : kCols;
    rows += ' ';
    rows.append(row.data(), static_cast<std::size_t>(cells));
    if (labelled) rows.append(r == 30 ? ytop : r == 16 ? ymid : ybottom, 0, 10);
    rows += '\n';
  }
  out.text(rows);
  out.write("(1x, a5, 28x, a5, 27x, a5)",
            {"0", std::string(trim_right(label(0.5 * xmax))), std::string(trim_right(label(xmax)))});
  out.write("(/tr32, a)", {"X-VALUE"});
  out.write("(/a)", {"  Legend: o = observed    x = fitted    * = overlap"});
}

}  // namespace orvelant
