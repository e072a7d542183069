// The figures of fitted files: one marker per row, one curve per inhibitor
// level, curves that are the model's values, rivals drawn dashed, text that
// stays well-formed XML whatever the file is called, and documents that a
// real SVG renderer accepts at the figure's size.

#include "batch/svg_figure.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_fit.hpp"
#include "batch/compare.hpp"
#include "batch/figure_axis.hpp"
#include "support/png_pixels.hpp"
#include "support/test_support.hpp"

namespace orvelant::batch {
namespace {

namespace fs = std::filesystem;
using orvelant::testing::read_file;
using orvelant::testing::TempDir;

// Draws figures of fitted data and reads the SVG text back to see that it says what the fit says.
// Outcomes come from the shipped examples or from inline text; svg_figure turns them into a
// string, regular expressions pull out ticks, curves and labels, and the tick labels give the
// scale on which curve points are compared with an independently coded model. The expressions
// depend on the order of attributes in each element, so a change in how the figure writes them has
// to be followed here. The rendering tests pass the same strings to rsvg-convert and skip when it
// is absent.
const fs::path kExamples = fs::path(ORVELANT_SOURCE_DIR) / "examples";

// The source carries a path and no bytes, so the data is read from the examples folder; fit_text
// below does the reverse, with the bytes given and the path empty.
FileOutcome fit_example(const std::string& name) {
  const fs::path path = kExamples / (name + ".dat");
  return fit_source({name + ".dat", path.string(), std::nullopt}, false);
}

FileOutcome fit_text(const std::string& name, const std::string& bytes) { return fit_source({name, "", bytes}, false); }

// The search resumes one character after each hit, so overlapping hits would count too. Callers
// pass the class with its closing quote, which keeps a longer class name with the same beginning
// out of the count.
std::size_t count(const std::string& svg, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t pos = svg.find(what); pos != std::string::npos; pos = svg.find(what, pos + 1)) ++n;
  return n;
}

// from_chars ignores the locale and leaves v untouched when it can read no number, so unreadable
// text comes back as NaN and fails the comparison it is used in. Trailing text is ignored.
double number(const std::string& text) {
  double v = std::numeric_limits<double>::quiet_NaN();
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// The model as the catalogue writes it, evaluated here without the engine.
double closed_form(int modelno, const std::vector<double>& p, double s, double i) {
  // p[0] is the half-saturation constant and p[1] the limiting rate in each case; p[2] is the
  // exponent in case 2 and an inhibition constant from case 3 on. For model 3 with {0.8, 45, 1.9},
  // s = 4 and i = 1, the constant grows to 0.8 * (1 + 1 / 1.9) = 1.221 and the rate is 180 / 5.221
  // = 34.48.
  switch (modelno) {
    case 1: return p[1] * s / (s + p[0]);
    case 2: return p[1] * std::pow(s, p[2]) / (std::pow(s, p[2]) + std::pow(p[0], p[2]));
    case 3: return p[1] * s / (p[0] * (1 + i / p[2]) + s);
    case 4: return (p[1] * s / (1 + i / p[2])) / (s + p[0]);
    case 5: return p[1] * s / (p[0] + s * (1 + i / p[2]));
    case 6: return p[1] * s / (p[0] * (1 + i / p[2]) + s * (1 + i / p[3]));
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

// Data to pixels as the figure's own tick labels say: the first and the
// last labelled tick of an axis.
struct Mapping {
  // The defaults make the identity mapping, which is what tick_mapping hands back when it finds
  // too few ticks. The two values must differ, since the scale divides by v1 - v0.
  double v0 = 0, p0 = 0, v1 = 1, p1 = 1;
  // A straight line through the two ticks: with 0 at pixel 60 and 10 at pixel 260, the value 5
  // lies at 60 + 5 * 200 / 10 = 160. An axis whose pixels fall as values rise, as y does in SVG,
  // needs no special case.
  double pixel(double v) const { return p0 + (v - v0) * (p1 - p0) / (v1 - v0); }
  double value(double p) const { return v0 + (p - p0) * (v1 - v0) / (p1 - p0); }
};

Mapping tick_mapping(const std::string& svg, const std::string& cls, const std::string& attribute) {
  // Group 1 is the pixel coordinate along the wanted axis and group 2 the label. The other
  // coordinate is matched without being captured, so the group numbers are the same for both axes.
  const std::regex tick(
      "<text " + std::string(attribute == "x" ? "x=\"([-0-9.]+)\" y=\"[-0-9.]+\"" : "x=\"[-0-9.]+\" y=\"([-0-9.]+)\"") +
      "[^>]*class=\"" + cls + "\"[^>]*>([^<]*)</text>");
  std::vector<std::pair<double, double>> ticks;  // value, pixel
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tick); it != std::sregex_iterator(); ++it) {
    ticks.emplace_back(number((*it)[2].str()), number((*it)[1].str()));
  }
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
  // and the next line leaves before front and back are read from an empty list.
  EXPECT_GE(ticks.size(), 2u) << cls;
  if (ticks.size() < 2) return {};
  // The two outermost ticks are taken because a coordinate rounded to two decimals then disturbs
  // the scale least.
  return {ticks.front().first, ticks.front().second, ticks.back().first, ticks.back().second};
}

std::vector<std::vector<std::pair<double, double>>> polylines(const std::string& svg, const std::string& cls) {
  std::vector<std::vector<std::pair<double, double>>> lines;
  const std::regex line("<polyline class=\"" + cls + "\"[^>]* points=\"([^\"]*)\"");
  const std::regex point("([-0-9.]+),([-0-9.]+)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), line); it != std::sregex_iterator(); ++it) {
    // The string needs a name of its own: the regex iterators below keep pointing into it, and a
    // temporary would be gone after the first step.
    const std::string points = (*it)[1].str();
    std::vector<std::pair<double, double>> pts;
    for (auto p = std::sregex_iterator(points.begin(), points.end(), point); p != std::sregex_iterator(); ++p) {
      pts.emplace_back(number((*p)[1].str()), number((*p)[2].str()));
    }
    lines.push_back(std::move(pts));
  }
  return lines;
}

// Every polyline point of the class, read back through the tick labels, lies
// on the model at its X2 level; the points run evenly from 0 to the largest X1.
void expect_curves_on_model(const std::string& svg, const std::string& cls, int modelno,
                            const std::vector<double>& params, const std::vector<double>& levels, double max_x1) {
  const Mapping mx = tick_mapping(svg, "tick-x", "x");
  const Mapping my = tick_mapping(svg, "tick-y", "y");
  const auto lines = polylines(svg, cls);
  // The loop indexes levels by curve number, so the counts must agree first, and the curves must
  // stand in the document in the order of the levels, ascending. A curve for a level out of order
  // would be held against the wrong inhibitor value.
  ASSERT_EQ(lines.size(), levels.size()) << cls;
  for (std::size_t c = 0; c < lines.size(); ++c) {
    const auto& pts = lines[c];
    ASSERT_GE(pts.size(), 200u);
    // Each seventh point is enough to catch a wrong curve: 200 points give 29 samples, from k = 0
    // to k = 196.
    for (std::size_t k = 0; k < pts.size(); k += 7) {
      // The expected X1 comes from the point's index alone, not from its pixel, so uneven spacing
      // shows up as an error in x before y is looked at. With 201 points up to 16, point 7 stands
      // for 0.56.
      const double s = max_x1 * static_cast<double>(k) / static_cast<double>(pts.size() - 1);
      // Two decimals in every coordinate, tick positions included.
      EXPECT_NEAR(pts[k].first, mx.pixel(s), 0.011) << cls << " curve " << c << " point " << k;
      // The rate is worked out from the exact X1, not from the rounded pixel, so a steep stretch
      // of the curve does not add its slope to the error.
      const double y = closed_form(modelno, params, s, levels[c]);
      EXPECT_NEAR(pts[k].second, my.pixel(y), 0.02) << cls << " curve " << c << " point " << k << " X1 " << s;
    }
  }
}

struct Example {
  const char* name;
  int rows;
  std::vector<double> levels;  // the distinct X2 values, ascending; one series without X2
};

// Row counts and levels are written out by hand instead of being taken from the fit, so that a
// reader that dropped rows or merged levels would not agree with itself here.
const std::vector<Example> kShipped{
    {"treated_enzyme_model1", 12, {0}},      {"hill_model2", 12, {0}},
    {"competitive_model3", 18, {0, 1, 3}},   {"noncompetitive_model4", 35, {0, 100, 200, 300, 400}},
    {"uncompetitive_model5", 18, {0, 2, 6}}, {"mixed_model6", 24, {0, 2, 5, 10}},
};

// Starting at 0 means data with no positive X1 gives 0, not a negative end.
double largest_x1(const FileOutcome& o) {
  double m = 0;
  for (double x : o.fitted_rows.x1) m = std::max(m, x);
  return m;
}

TEST(SvgFigure, ShippedExamplesHaveAMarkerPerRowAndACurvePerLevel) {
  for (const Example& e : kShipped) {
    const FileOutcome o = fit_example(e.name);
    ASSERT_TRUE(o.fitted) << e.name << ": " << o.message;
    const std::string svg = svg_figure(o);
    EXPECT_EQ(count(svg, "class=\"marker\""), static_cast<std::size_t>(e.rows)) << e.name;
    EXPECT_EQ(count(svg, "class=\"residual\""), static_cast<std::size_t>(e.rows)) << e.name;
    EXPECT_EQ(count(svg, "class=\"curve\""), e.levels.size()) << e.name;
    EXPECT_EQ(count(svg, "class=\"rival\""), 0u) << e.name;
    EXPECT_EQ(count(svg, "class=\"zero\""), 1u) << e.name;
    EXPECT_EQ(count(svg, "class=\"parameter\""), static_cast<std::size_t>(o.read.nparam)) << e.name;
    // The leading > and the closing tag pin the whole text of the element, so a shortened or
    // extended title does not match.
    EXPECT_NE(svg.find(">" + std::string(e.name) + ".dat</text>"), std::string::npos) << e.name;
    EXPECT_NE(svg.find(">[S] (X1)</text>"), std::string::npos) << e.name;
    EXPECT_NE(svg.find(">rate (Y)</text>"), std::string::npos) << e.name;
    // Labels are looked for where there is more than one level; an example with one series has no
    // inhibitor value to name. The cast to int fits because the levels in the table are whole
    // numbers.
    if (e.levels.size() > 1) {
      for (double level : e.levels) {
        EXPECT_NE(svg.find(">I = " + std::to_string(static_cast<int>(level)) + "</text>"), std::string::npos)
            << e.name << " level " << level;
      }
    }
    // SVG 1.1 without scripts or references outside the document.
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                        "version=\"1.1\" width=\"800\" height=\"600\"",
                        0),
              0u)
        << e.name;
    EXPECT_EQ(svg.find("<script"), std::string::npos);
    EXPECT_EQ(svg.find("href"), std::string::npos);
    EXPECT_EQ(svg.find("url(http"), std::string::npos);
  }
}

TEST(SvgFigure, CurvePointsAreTheFittedModelAtEachLevel) {
  for (const Example& e : kShipped) {
    const FileOutcome o = fit_example(e.name);
    ASSERT_TRUE(o.fitted) << e.name;
    // The parameters come from the fit and the rates from closed_form, so an error in the curve
    // drawing cannot cancel itself out.
    expect_curves_on_model(svg_figure(o), "curve", o.read.modelno, o.result.fit.params, e.levels, largest_x1(o));
  }
}

TEST(SvgFigure, MixedModelFitHasItsParametersInTheBox) {
  const FileOutcome o = fit_example("mixed_model6");
  const std::string svg = svg_figure(o);
  // Six significant digits for the value, three for the standard error, as
  // the interactive report prints them (0.218634E+01 +/- 0.495...E-01).
  EXPECT_NE(svg.find(">Km = 2.18634 \u00b1 0.0495</text>"), std::string::npos);
  EXPECT_NE(svg.find(">Ki2 = 6.80714 \u00b1 0.21</text>"), std::string::npos);
  EXPECT_NE(svg.find(">MIXED NONCOMPETITIVE MODEL</text>"), std::string::npos);
  EXPECT_NE(svg.find(">Value \u00b1 SE, 95 % limits</text>"), std::string::npos);
  // The 95 % limits: value -+ t SE with the t of 24 - 4 = 20 degrees of
  // freedom (2.086, from a t table).
  const std::regex limits("class=\"limits\">([-0-9.e]+) to ([-0-9.e]+)</text>");
  std::vector<std::pair<double, double>> read;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), limits); it != std::sregex_iterator(); ++it) {
    read.emplace_back(number((*it)[1].str()), number((*it)[2].str()));
  }
  ASSERT_EQ(read.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    const double p = o.result.fit.params[k], se = o.result.errors.separ[k];
    // The allowance covers both the rounding of the printed limit and that of the table's t. For
    // Km it is 5e-4 * 2.186 = 0.0011, around a lower limit of 2.18634 - 2.086 * 0.0495 = 2.083.
    EXPECT_NEAR(read[k].first, p - 2.086 * se, 5e-4 * std::fabs(p)) << k;
    EXPECT_NEAR(read[k].second, p + 2.086 * se, 5e-4 * std::fabs(p)) << k;
  }
  EXPECT_NE(svg.find(">R\u00b2 = 0.999411</text>"), std::string::npos);
  EXPECT_NE(svg.find(">24 rows, 4 parameters</text>"), std::string::npos);
  EXPECT_NE(svg.find(">ending: converged</text>"), std::string::npos);
}

// The file's figure with these rivals beside it.
FigureInput with_rivals(const FileOutcome& o, std::vector<FigureModel> rivals) {
  // The optional is dereferenced without a test, so o has to be a fitted outcome.
  FigureInput in = *figure_input(o);
  in.rivals = std::move(rivals);
  return in;
}

TEST(SvgFigure, RivalsAreDashedCurvesWithTheirDeltaAiccInTheLegend) {
  const FileOutcome o = fit_example("mixed_model6");
  ASSERT_TRUE(o.fitted);
  // Each entry is the model number, its name, its parameters and its difference in AICc. Model 9
  // does not exist: it must vanish from curves and legend without disturbing the other two.
  const std::vector<FigureModel> rivals{
      {3, "#3 COMPETITIVE INHIBITION MODEL", {0.8, 45, 1.9}, 12.5},
      {1, "#1 ONE SITE MICHAELIS-MENTEN MODEL", {2, 80}, 30.25},
      {9, "no such model", {1, 2}, 1},
  };
  const std::string svg = svg_figure(with_rivals(o, rivals));
  // Model 3 has X2: a curve per level; model 1 has none: one curve.
  EXPECT_EQ(count(svg, "class=\"rival\""), 5u);
  // The four solid curves are the levels 0, 2, 5 and 10 of the file's own model; rivals have a
  // class of their own and do not add to them.
  EXPECT_EQ(count(svg, "class=\"curve\""), 4u);
  const std::regex rival("<polyline class=\"rival\"[^>]*stroke-dasharray=\"[0-9 ]+\"");
  EXPECT_EQ(static_cast<std::size_t>(
                std::distance(std::sregex_iterator(svg.begin(), svg.end(), rival), std::sregex_iterator())),
            5u);
  // Names too long for a legend line go on two.
  EXPECT_NE(svg.find(">#3 COMPETITIVE INHIBITION</text>"), std::string::npos);
  EXPECT_NE(svg.find(">MODEL</text>"), std::string::npos);
  EXPECT_NE(svg.find(">\u0394AICc = 12.5</text>"), std::string::npos);
  EXPECT_NE(svg.find(">\u0394AICc = 30.25</text>"), std::string::npos);
  EXPECT_EQ(svg.find("no such model"), std::string::npos);

  // One rival at a time, because expect_curves_on_model takes all polylines of a class as curves
  // of a single model, one for each level it is given.
  const std::string model3_only = svg_figure(with_rivals(o, {rivals[0]}));
  expect_curves_on_model(model3_only, "rival", 3, rivals[0].params, {0, 2, 5, 10}, 16);
  const std::string model1_only = svg_figure(with_rivals(o, {rivals[1]}));
  // Model 1 has no inhibitor term, so the level 0 merely fills the list: closed_form ignores it
  // for this model.
  expect_curves_on_model(model1_only, "rival", 1, rivals[1].params, {0}, 16);
  // The fitted curves stay where they were.
  expect_curves_on_model(model3_only, "curve", 6, o.result.fit.params, {0, 2, 5, 10}, 16);
}

TEST(SvgFigure, TheSameFitGivesTheSameBytes) {
  const FileOutcome a = fit_example("noncompetitive_model4");
  const FileOutcome b = fit_example("noncompetitive_model4");
  const std::string svg = svg_figure(a);
  // a and b are two separate fits, so this covers the fitting as well as the drawing; the next
  // line draws one outcome twice.
  EXPECT_EQ(svg, svg_figure(b));
  EXPECT_EQ(svg, svg_figure(a));
}

// Decimal comma and digit grouping, as some users' locales have them.
struct CommaNumbers : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The string holds group sizes as character codes: \3 means groups of three digits, so 1234.5
  // would be written 1.234,5 by a stream that follows this locale.
  std::string do_grouping() const override { return "\3"; }
};

TEST(SvgFigure, NoLocaleChangesTheDocument) {
  const FileOutcome o = fit_example("mixed_model6");
  const std::string plain = svg_figure(o);
  // The locale owns the facet it is given.
  const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
  const std::string under_commas = svg_figure(o);
  // The global locale belongs to the whole process, so it is put back before the check and later
  // tests run under the old one.
  std::locale::global(before);
  EXPECT_EQ(plain, under_commas);
}

TEST(XmlText, MarkupIsEscapedAndWhatIsNotUtf8IsReplaced) {
  const std::string r = "\xEF\xBF\xBD";
  // Malformed UTF-8 costs one replacement for each byte: the cut E2 80 gives two, the surrogate ED
  // A0 80 three and F4 90 80 80 four. EF BF BF is well formed but stands for U+FFFF, which XML
  // does not allow, so its three bytes give one. The case with a NUL states its length of 5, since
  // a plain literal would end at the NUL.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"a&b<c>\"d'e", "a&amp;b&lt;c&gt;&quot;d&apos;e"},
      {"plain_name-1.dat", "plain_name-1.dat"},
      {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80"},
      {"tab\there\x01", "tab" + r + "here" + r},
      {"latin1 \xE9t\xE9", "latin1 " + r + "t" + r},
      {"cut \xE2\x80", "cut " + r + r},
      {"overlong \xC0\xAF", "overlong " + r + r},
      {"surrogate \xED\xA0\x80", "surrogate " + r + r + r},
      {"beyond \xF4\x90\x80\x80", "beyond " + r + r + r + r},
      {"nonchar \xEF\xBF\xBF", "nonchar " + r},
      {std::string("nul\0x", 5), "nul" + r + "x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(xml_text(in), out) << in;
}

TEST(SvgFigure, FileNamesAreEscaped) {
  const std::string bytes = read_file(kExamples / "treated_enzyme_model1.dat");
  // The bytes are a good example's, so the name is the sole oddity and the file still fits.
  const FileOutcome o = fit_text("<b>&\"x'\xFF.dat", bytes);
  ASSERT_TRUE(o.fitted);
  const std::string svg = svg_figure(o);
  EXPECT_EQ(svg.find("<b>"), std::string::npos);
  EXPECT_NE(svg.find(">&lt;b&gt;&amp;&quot;x&apos;\xEF\xBF\xBD.dat</text>"), std::string::npos);
}

TEST(SvgFigure, LongNamesAreShortenedToFit) {
  const std::string bytes = read_file(kExamples / "treated_enzyme_model1.dat");
  std::string accents;
  for (int k = 0; k < 100; ++k) accents += "\xC3\xA9";
  // 205 bytes: the last 110 begin inside a character, which is left out whole.
  const FileOutcome o = fit_text(accents + "x.dat", bytes);
  ASSERT_TRUE(o.fitted);
  const std::string svg =
      svg_figure(with_rivals(o, {{1, "A VERY LONG NAME THAT GOES ON AND ON AND ON AND ON FOREVER", {1, 2}, 0}}));
  // 205 - 110 = 95, and since each accent takes two bytes from an even offset, byte 95 is the
  // second half of one. The text therefore starts at 96, which keeps 104 bytes or 52 accents, then
  // x.dat, behind an ellipsis that marks the lost front.
  EXPECT_NE(svg.find(">\u2026" + accents.substr(96) + "x.dat</text>"), std::string::npos);
  // Lines break at spaces. The first takes 26 characters, since one more word would be too long;
  // the second is the last one allowed, so it ends in an ellipsis and the rest is dropped.
  EXPECT_NE(svg.find(">A VERY LONG NAME THAT GOES</text>"), std::string::npos);
  EXPECT_NE(svg.find(">ON AND ON AND ON AND ON\u2026</text>"), std::string::npos);
  EXPECT_EQ(svg.find("FOREVER"), std::string::npos);
}

TEST(SvgFigure, RefusedFileHasNoFigure) {
  const FileOutcome o = fit_text("empty.dat", "7\n1, 2\n");
  ASSERT_FALSE(o.fitted);
  // A refused source gives the empty string, not an SVG document with nothing in it, so a caller
  // can tell the two apart.
  EXPECT_EQ(svg_figure(o), "");
}

// Files a figure must survive: every coordinate stays a finite number of
// the document's own size or a little beyond it.
std::vector<std::pair<std::string, FileOutcome>> awkward_fits() {
  // The texts below hold the model number, a line each of start values, lower bounds and upper
  // bounds, and then the data rows. Each case is named, and the names appear in failure messages
  // and select a case in the legend test.
  std::vector<std::pair<std::string, FileOutcome>> fits;
  // With a single X1 value the data has no width from which to derive a scale.
  fits.emplace_back("one X1 value only", fit_text("same.dat", "1\n1, 10\n0.01, 1\n100, 100\n2 5\n2 5.5\n2 4.5\n"));
  fits.emplace_back("negative X1 values",
                    fit_text("neg.dat", "1\n1, 10\n0.01, 1\n100, 100\n-2 -3\n-1 -1\n1 4\n2 5\n4 7\n"));
  // These rates are 10 * s / (1 + s), which gives 5, 6.67 and 8, so the start values are already
  // the solution and the residuals have next to no range to draw.
  fits.emplace_back("an exact fit", fit_text("exact.dat",
                                             "1\n1, 10\n0.01, 1\n100, 100\n1 5\n2 6.6666666666666667\n"
                                             "4 8\n"));
  fits.emplace_back("huge rates",
                    fit_text("huge.dat", "1\n1, 1e200\n0.01, 1\n100, 1e300\n1 1e199\n2 1.3e199\n4 1.6e199\n"));
  fits.emplace_back("forty inhibitor levels", [] {
    std::string text = "3\n1, 50, 2\n0.01, 1, 0.01\n100, 1000, 100\n";
    // Two rows for each of forty levels. The rates follow model 3 with Km 0.8, Vmax 45 and Ki 1.9,
    // so the fit has a clear solution and the sheer number of curves is what strains the figure.
    for (int level = 0; level < 40; ++level) {
      for (int s : {1, 4}) {
        text += std::to_string(s) + " " + std::to_string(level) + " " +
                std::to_string(45.0 * s / (0.8 * (1 + level / 1.9) + s)) + "\n";
      }
    }
    return fit_text("levels.dat", text);
  }());
  // A fit whose numbers all went wrong, as a NaN ending leaves them.
  FileOutcome broken = fit_example("competitive_model3");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The outcome stays marked as fitted while its numbers are overwritten, so the figure is still
  // drawn and has to cope with NaN in parameters, calculated rates and residuals.
  for (double& p : broken.result.fit.params) p = nan;
  for (double& y : broken.result.stats.ycalc) y = nan;
  for (double& e : broken.result.resid) e = nan;
  broken.result.errors.abandoned = true;
  fits.emplace_back("no finite values", std::move(broken));
  return fits;
}

void expect_sane_coordinates(const std::string& svg, const std::string& what) {
  EXPECT_EQ(svg.find("nan\""), std::string::npos) << what;
  EXPECT_EQ(svg.find("inf\""), std::string::npos) << what;
  // The space in front keeps attributes such as stroke-width out of the match, because there the
  // name is preceded by a hyphen.
  const std::regex number_attribute(" (?:x|y|x1|y1|x2|y2|cx|cy|r|width|height)=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), number_attribute); it != std::sregex_iterator(); ++it) {
    const double v = number((*it)[1].str());
    // number gives NaN for text it cannot read, so this refuses unreadable coordinates as well as
    // infinite ones.
    ASSERT_TRUE(std::isfinite(v)) << what << ": " << (*it)[0].str();
    EXPECT_LE(std::fabs(v), 1e5 + 10) << what << ": " << (*it)[0].str();
  }
}

TEST(SvgFigure, AwkwardFitsStillGiveSaneDocuments) {
  for (const auto& [what, o] : awkward_fits()) {
    ASSERT_TRUE(o.fitted) << what << ": " << o.message;
    const std::string svg = svg_figure(o);
    expect_sane_coordinates(svg, what);
    std::size_t levels = 1;
    if (o.read.nxvar >= 2) {
      // The set drops repeated X2 values, so its size is the number of curves to expect; without a
      // second variable there is a single series.
      std::set<double> distinct(o.fitted_rows.x2.begin(), o.fitted_rows.x2.end());
      levels = distinct.size();
    }
    EXPECT_EQ(count(svg, "class=\"marker\""), static_cast<std::size_t>(o.fitted_rows.size())) << what;
    // This holds for the fit without finite values too: its three levels still have their curve
    // elements.
    EXPECT_EQ(count(svg, "class=\"curve\""), levels) << what;
  }
}

TEST(SvgFigure, LegendOfManyLevelsStopsWithACount) {
  for (const auto& [what, o] : awkward_fits()) {
    // The name selects the case, so it has to stay the same as in awkward_fits.
    if (what != "forty inhibitor levels") continue;
    const std::string svg = svg_figure(o);
    // Levels run from 0 to 39. The legend lists 0 to 11, which is twelve, and counts the other 40
    // - 12 = 28 in its last line.
    EXPECT_NE(svg.find(">I = 11</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">I = 12</text>"), std::string::npos);
    EXPECT_NE(svg.find(">\u2026 and 28 more levels</text>"), std::string::npos);
  }
}

// rsvg-convert renders on the build host; CI installs it (librsvg2-bin).
bool have_renderer() {
#ifdef _WIN32
  return false;
#else
  return std::system("rsvg-convert --version >/dev/null 2>&1") == 0;
#endif
}

// Width and height from a PNG's header chunk.
std::pair<unsigned, unsigned> png_size(const std::string& png) {
  auto be32 = [&](std::size_t at) {
    unsigned v = 0;
    // PNG stores the most significant byte first: 00 00 03 20 gives 3 * 256 + 32 = 800. The cast
    // to unsigned char keeps bytes above 127 from being sign-extended where char is signed.
    for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(png[at + k]);
    return v;
  };
  // Eight bytes of signature, four of length and four of chunk type put the width at 16 and the
  // height at 20, ending at 24. The length test comes first because compare throws when its start
  // lies beyond the end. Anything else gives 0 by 0, which fails the size check.
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
  return {be32(16), be32(20)};
}

void expect_renders(const TempDir& dir, const std::string& stem, const std::string& svg) {
  dir.write(stem + ".svg", svg);
  const fs::path in = dir.path() / (stem + ".svg");
  const fs::path out = dir.path() / (stem + ".png");
  const std::string command = "rsvg-convert -o '" + out.string() + "' '" + in.string() + "' 2>'" +
                              (dir.path() / (stem + ".err")).string() + "'";
  // What the renderer wrote to its error stream went to a file, which is read back for the message
  // if the command fails.
  EXPECT_EQ(std::system(command.c_str()), 0) << stem << ": " << dir.read(stem + ".err");
  const auto [w, h] = png_size(read_file(out));
  EXPECT_EQ(w, static_cast<unsigned>(kFigureWidth)) << stem;
  EXPECT_EQ(h, static_cast<unsigned>(kFigureHeight)) << stem;
}

TEST(SvgRendering, ShippedExamplesRenderAtTheFigureSize) {
  if (!have_renderer()) GTEST_SKIP() << "rsvg-convert not found (Debian librsvg2-bin): figures not rendered";
  TempDir dir;
  for (const Example& e : kShipped) {
    const FileOutcome o = fit_example(e.name);
    ASSERT_TRUE(o.fitted) << e.name;
    expect_renders(dir, e.name, svg_figure(o));
  }
  const FileOutcome o = fit_example("mixed_model6");
  expect_renders(dir, "with_rivals",
                 svg_figure(with_rivals(o, {{3, "#3 COMPETITIVE INHIBITION MODEL", {0.8, 45, 1.9}, 12.5},
                                            {1, "#1 ONE SITE MICHAELIS-MENTEN MODEL", {2, 80}, 30.25}})));
}

TEST(SvgRendering, AwkwardFitsAndNamesRender) {
  if (!have_renderer()) GTEST_SKIP() << "rsvg-convert not found (Debian librsvg2-bin): figures not rendered";
  TempDir dir;
  // The case names contain spaces and serve as messages, so the files are numbered instead.
  int k = 0;
  for (const auto& [what, o] : awkward_fits()) {
    SCOPED_TRACE(what);
    expect_renders(dir, "awkward" + std::to_string(k++), svg_figure(o));
  }
  // The name holds a byte that is not UTF-8 and a control character; left as they are, either
  // would make the document ill-formed XML and the renderer would refuse it.
  const FileOutcome named = fit_text("<b>&\"x'\xFF\x01.dat", read_file(kExamples / "hill_model2.dat"));
  expect_renders(dir, "named", svg_figure(named));
}

// Texts of one class, in document order.
std::vector<std::string> texts_of(const std::string& svg, const std::string& cls) {
  // The texts come back as they stand in the document, with their escapes, so an apostrophe reads
  // as &apos; in the result.
  std::vector<std::string> out;
  const std::regex text("<text [^>]*class=\"" + cls + "\"[^>]*>([^<]*)</text>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1].str());
  }
  return out;
}

// The parameter box's rectangle, and the y of every text line inside it.
struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
};
Rect parameter_box(const std::string& svg) {
  const std::regex box("<rect class=\"parameters\" x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" width=\"([-0-9.]+)\" height=\"([-0-9.]+)\"");
  std::smatch m;
  // Without a box the rectangle is all zeros, and a caller's check on its size or on a position
  // inside it then fails.
  if (!std::regex_search(svg, m, box)) return {};
  return {number(m[1].str()), number(m[2].str()), number(m[3].str()), number(m[4].str())};
}

void expect_in_box(const std::string& svg, const std::string& cls, const std::string& body) {
  const Rect box = parameter_box(svg);
  // body is spliced into the expression as it is, so callers escape its special characters, as
  // with the parentheses around pass_limit.
  const std::regex text("<text x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]*class=\"" + cls + "\"[^>]*>" + body + "</text>");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(svg, m, text)) << cls << ": " << body;
  // The left, top and bottom edges can be checked from the text's anchor point. The right edge
  // depends on the width of the letters, which the document does not state; the rendering test
  // below measures that.
  EXPECT_GT(number(m[1].str()), box.x) << body;
  EXPECT_GT(number(m[2].str()), box.y) << body;
  EXPECT_LT(number(m[2].str()), box.y + box.h) << body;
}

// A parameter at a bound, held, masked as insensitive, and a fit that did
// not converge: each said in the box itself, beside the parameter.
TEST(FigureBox, MarksWhatIsNotAnOrdinaryEstimate) {
  const FileOutcome fitted = fit_example("mixed_model6");
  ASSERT_TRUE(fitted.fitted);
  // Work is done on copies, so that fitted stays as the fit left it for the cases further down and
  // for the check that an ordinary fit has no marks.
  FileOutcome o = fitted;
  // Ki1 on its upper bound, Km within the tolerance of its lower one.
  o.result.fit.params[2] = o.mb.pboundhi[2];
  // The shift is relative to the bound but never below 0.5e-6: a lower bound of 0.01 gives
  // 0.0100005, a bound of 50 gives 50.000025.
  o.result.fit.params[0] = o.mb.pboundlo[0] + 0.5e-6 * std::max(1.0, std::fabs(o.mb.pboundlo[0]));
  o.result.fit.frozen[3] = 1;
  o.result.fit.ending = FitEnding::PassLimit;
  std::string svg = svg_figure(o);
  // The marks come in parameter order: Km, then Ki1, then Ki2. Vmax has none, being neither near a
  // bound nor frozen.
  EXPECT_EQ(texts_of(svg, "mark"),
            (std::vector<std::string>{"\u25b2 at its lower bound", "\u25b2 at its upper bound", "\u25b2 masked as insensitive"}));
  expect_in_box(svg, "mark", "\u25b2 at its upper bound");
  expect_in_box(svg, "warning", "\u25b2 not converged \\(pass_limit\\)");
  // The mark follows its own parameter's line.
  const std::size_t ki1 = svg.find(">Ki1 = ");
  ASSERT_NE(ki1, std::string::npos);
  // The mark must lie between the start of Ki1's line and that of Ki2's.
  EXPECT_LT(svg.find("at its upper bound"), svg.find(">Ki2 = "));
  EXPECT_GT(svg.find("at its upper bound"), ki1);

  // Just outside the tolerance is an ordinary value.
  FileOutcome near = fitted;
  near.result.fit.params[2] = near.mb.pboundhi[2] * (1 - 3e-6);
  EXPECT_TRUE(texts_of(svg_figure(near), "mark").empty());

  // A held parameter has no error and no limits: the mark says why.
  FileOutcome held = fitted;
  // A mask of 0 holds the parameter. This leaves its value in the box without a standard error,
  // and three pairs of limits for the other parameters.
  held.mb.pmask[1] = 0;
  svg = svg_figure(held);
  EXPECT_EQ(texts_of(svg, "mark"), std::vector<std::string>{"\u25b2 held fixed"});
  EXPECT_NE(svg.find(">Vmax = 104.446</text>"), std::string::npos);
  EXPECT_EQ(texts_of(svg, "limits").size(), 3u);
  EXPECT_TRUE(texts_of(svg_figure(fitted), "mark").empty());
  EXPECT_TRUE(texts_of(svg_figure(fitted), "warning").empty());
}

TEST(FigureBox, ProfileLimitsReplaceTheAsymptoticOnes) {
  FileOutcome o = fit_example("hill_model2");
  ASSERT_TRUE(o.fitted);
  // The profile has to be stored in the outcome before drawing: its presence is what makes the box
  // switch from the asymptotic limits to these.
  o.profile = profile_limits(o.read, o.mb, o.result);
  ASSERT_TRUE(o.profile->applicable);
  const std::string svg = svg_figure(o);
  EXPECT_NE(svg.find(">Value \u00b1 SE, 95 % profile limits</text>"), std::string::npos);
  const std::vector<std::string> limits = texts_of(svg, "limits");
  ASSERT_EQ(limits.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    const ParameterProfile& p = o.profile->params[k];
    // Each side is judged alone: one that found its limit shows it to four digits, the other kind
    // shows the word bound, so a line may read as a number to bound.
    const std::string lo = p.lo.kind == SideKind::Limit ? display_number(p.lo.value, 4) : "bound";
    const std::string hi = p.hi.kind == SideKind::Limit ? display_number(p.hi.value, 4) : "bound";
    EXPECT_EQ(limits[k], lo + " to " + hi) << k;
  }
}

// Rates of a micromolar enzyme in molar units: a Vmax of 1.2e-6.
std::string tiny_rates() {
  std::string text = "1\n1, 1e-6\n0.01, 1e-9\n100, 1e-3\n";
  for (const double s : {0.5, 1.0, 2.0, 4.0, 8.0, 16.0}) {
    // The factor moves the point at 4 up by 3 % and the others down by 1 %, so the residuals are
    // not zero: at 4 the rate is 0.8e-6 * 1.03 = 8.24e-7.
    const double v = 1.2e-6 * s / (s + 2.0) * (1 + (s == 4.0 ? 0.03 : -0.01));
    std::array<char, 32> buf{};
    // to_chars writes the shortest text that reads back to the same value. std::to_string, used
    // for X1, keeps six decimals and would turn 8.24e-7 into 0.000001.
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    text += std::to_string(s) + " " + std::string(buf.data(), r.ptr) + "\n";
  }
  return text;
}

TEST(FigureAxes, EveryTickLabelOfAnAxisIsInOneNotation) {
  const FileOutcome o = fit_text("tiny.dat", tiny_rates());
  ASSERT_TRUE(o.fitted) << o.message;
  const std::string svg = svg_figure(o);
  for (const std::string cls : {"tick-y", "tick-r", "tick-x"}) {
    const std::vector<std::string> labels = texts_of(svg, cls);
    ASSERT_GE(labels.size(), 2u) << cls;
    std::size_t exponent = 0, nonzero = 0;
    for (const std::string& l : labels) {
      // Zero looks the same in both notations, so it says nothing about which one the axis uses.
      if (l == "0") continue;
      ++nonzero;
      exponent += l.find('e') != std::string::npos;
    }
    EXPECT_TRUE(exponent == 0 || exponent == nonzero) << cls << ": " << ::testing::PrintToString(labels);
  }
  // The top tick of the rates is near 1e-6, so here the common notation has to be the one with an
  // exponent; the loop alone would accept plain decimals.
  EXPECT_EQ(texts_of(svg, "tick-y").back().find('e') != std::string::npos, true);
}

TEST(FigureAxes, AxisTitlesAreInputs) {
  FigureInput in = *figure_input(fit_example("competitive_model3"));
  EXPECT_EQ(texts_of(svg_figure(in), "title-x"), std::vector<std::string>{"[S] (X1)"});
  in.titles = {"[S] (\u00b5M)", "rate (\u00b5M/min)", "residual (\u00b5M/min)"};
  const std::string svg = svg_figure(in);
  EXPECT_EQ(texts_of(svg, "title-x"), std::vector<std::string>{"[S] (\u00b5M)"});
  EXPECT_EQ(texts_of(svg, "title-y"), std::vector<std::string>{"rate (\u00b5M/min)"});
  EXPECT_EQ(texts_of(svg, "title-r"), std::vector<std::string>{"residual (\u00b5M/min)"});
  // Titles come from the caller, so they have to be escaped like file names: markup in one must
  // not become an element of the document.
  in.titles.x = "</text><script>alert(1)</script>";
  EXPECT_EQ(svg_figure(in).find("<script>"), std::string::npos);
}

// With --log-x the markers and the curve sit where log10 of X1 puts them
// between the decade ticks; rows at X1 <= 0 are left out and counted.
TEST(FigureAxes, LogXPlacesByTheLogarithm) {
  const FileOutcome o = fit_example("uncompetitive_model5");
  ASSERT_TRUE(o.fitted);
  const std::string svg = svg_figure(o, {true});
  // X1 from 0.5 to 16: within two decades, so 1, 2 and 5 of each.
  EXPECT_EQ(texts_of(svg, "tick-x"), (std::vector<std::string>{"0.5", "1", "2", "5", "10", "20"}));
  const Mapping mx = tick_mapping(svg, "tick-x", "x");
  // Mapping::pixel is linear in the value, so the interpolation is redone in log10 between the
  // same two ticks. X1 = 1 lies 0.301 / 1.602 = 0.188 of the way from 0.5 to 20.
  auto pixel = [&](double x1) {
    return mx.p0 + (std::log10(x1) - std::log10(mx.v0)) * (mx.p1 - mx.p0) / (std::log10(mx.v1) - std::log10(mx.v0));
  };
  EXPECT_EQ(count(svg, "class=\"marker\""), 18u);
  // The first level's markers are the circles.
  const std::regex marker("<circle class=\"marker\" cx=\"([-0-9.]+)\"");
  std::vector<double> xs;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), marker); it != std::sregex_iterator(); ++it) {
    xs.push_back(number((*it)[1].str()));
  }
  std::vector<double> x1_of_level0;
  for (std::size_t i = 0; i < o.fitted_rows.x1.size(); ++i) {
    // The rows are kept in file order, which is the order the circles must have in the document
    // for the comparison by index below.
    if (o.fitted_rows.x2[i] == 0) x1_of_level0.push_back(o.fitted_rows.x1[i]);
  }
  ASSERT_EQ(xs.size(), x1_of_level0.size());
  for (std::size_t k = 0; k < x1_of_level0.size(); ++k) EXPECT_NEAR(xs[k], pixel(x1_of_level0[k]), 0.011) << k;
  // The curve is log-spaced: equal steps in pixels.
  const auto curves = polylines(svg, "curve");
  ASSERT_EQ(curves.size(), 3u);
  const auto& c = curves[0];
  // The first step and one far along the curve are equally wide in pixels. Points evenly spaced in
  // X1 would crowd together towards the right.
  EXPECT_NEAR(c[1].first - c[0].first, c[200].first - c[199].first, 0.02);
  // The curve starts at the smallest X1 of the data, because zero, where the linear figure starts,
  // has no logarithm.
  EXPECT_NEAR(c.front().first, pixel(0.5), 0.011);
  EXPECT_TRUE(texts_of(svg, "hidden-rows").empty());

  const FileOutcome with_zero = fit_text("zero.dat", "1\n1, 10\n0.01, 1\n100, 100\n0 0\n1 3.3\n2 5\n4 6.6\n10 8.3\n");
  ASSERT_TRUE(with_zero.fitted) << with_zero.message;
  const std::string zsvg = svg_figure(with_zero, {true});
  EXPECT_EQ(texts_of(zsvg, "hidden-rows"), std::vector<std::string>{"1 row with X1 \u2264 0 not shown"});
  // Five rows are fitted and four drawn: the row at zero still takes part in the fit but loses
  // both its marker and its residual.
  EXPECT_EQ(count(zsvg, "class=\"marker\""), 4u);
  EXPECT_EQ(count(zsvg, "class=\"residual\""), 4u);
  expect_sane_coordinates(zsvg, "log with a zero");
}

// With --compare the figure is the verdict's: headed by it, its best model's
// curves solid at each level, the file's own model dashed and named with
// its difference in AICc.
TEST(ComparisonFigure, TheVerdictsModelIsSolid) {
  const FileOutcome o = fit_example("competitive_model3");
  ASSERT_TRUE(o.fitted);
  const Comparison cmp = compare_models(o);
  ASSERT_TRUE(cmp.verdict.best);
  ASSERT_EQ(*cmp.verdict.best, 6);  // 3 against 6 rejects the file's own model, as the text report says
  const CandidateFit* best = cmp.candidate(6);
  const CandidateFit* own = cmp.candidate(3);
  const std::string svg = comparison_figure(o, cmp);
  // The heading is compared in its escaped form, which equals the verdict's text as long as that
  // holds no markup characters.
  EXPECT_EQ(texts_of(svg, "heading"), std::vector<std::string>{"Verdict: " + cmp.verdict.text});
  // The solid curves follow model 6 with the candidate's own parameters, although the file asks
  // for model 3; its fit supplies the data and the largest X1.
  expect_curves_on_model(svg, "curve", 6, best->result.fit.params, {0, 1, 3}, largest_x1(o));
  EXPECT_NE(svg.find(">\u0394AICc = " + display_number(own->delta_aicc, 4) + ", the file&apos;s model</text>"),
            std::string::npos);
  // The box is the solid model's: four parameters, Ki2 among them.
  EXPECT_EQ(texts_of(svg, "parameter").size(), 4u);
  EXPECT_NE(svg.find(">Ki2 = " + display_number(best->result.fit.params[3], 6)), std::string::npos);
  // A refused file has no figure; with nothing ranked the file's own figure serves.
  EXPECT_EQ(comparison_figure(fit_text("empty.dat", "7\n1, 2\n"), Comparison{}), "");
  // A default Comparison has no best model, and the figure must then match the plain one byte for
  // byte.
  EXPECT_EQ(comparison_figure(o, Comparison{}), svg_figure(o));
}

// Ink of a rendered figure: the pixels where two renderings differ.
std::vector<std::pair<unsigned, unsigned>> differences(const testing::Pixels& a, const testing::Pixels& b) {
  std::vector<std::pair<unsigned, unsigned>> d;
  for (unsigned y = 0; y < a.height && y < b.height; ++y) {
    for (unsigned x = 0; x < a.width && x < b.width; ++x) {
      // A pixel is four consecutive samples, and a difference in one of them is enough to count it
      // as ink.
      if (!std::equal(a.at(x, y), a.at(x, y) + 4, b.at(x, y))) d.emplace_back(x, y);
    }
  }
  return d;
}

std::optional<testing::Pixels> render(const TempDir& dir, const std::string& stem, const std::string& svg) {
  dir.write(stem + ".svg", svg);
  const std::string command = "rsvg-convert -o '" + (dir.path() / (stem + ".png")).string() + "' '" +
                              (dir.path() / (stem + ".svg")).string() + "' 2>/dev/null";
  // A failed command gives no pixels, which the caller asserts on, so a rendering error is not
  // mistaken for a figure without ink.
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return testing::read_png(read_file(dir.path() / (stem + ".png")));
}

// The text lines of the parameter box stay inside it, whatever the size of
// the numbers: the figure is rendered with and without the box's texts, and
// every pixel the texts change lies within the box's border.
TEST(SvgRendering, TheBoxsTextStaysInsideItAtAnyMagnitude) {
  if (!have_renderer()) GTEST_SKIP() << "rsvg-convert not found (Debian librsvg2-bin): figures not rendered";
  if (!testing::can_read_png()) GTEST_SKIP() << "zlib not found: rendered figures cannot be read back";
  std::vector<std::pair<std::string, FileOutcome>> fits;
  fits.emplace_back("a Vmax of 1e-6", fit_text("tiny.dat", tiny_rates()));
  for (auto& [what, o] : awkward_fits()) fits.emplace_back(what, std::move(o));
  FileOutcome marked = fit_example("mixed_model6");
  for (std::size_t k = 0; k < 4; ++k) {
    // A sign, six digits and a three-digit exponent, as in -1.23457e-206, make about the widest
    // number the box can have to hold, and here each line carries several.
    marked.result.fit.params[k] = -1.23456789e-206;
    marked.result.errors.separ[k] = 9.87654e-207;
    marked.result.errors.clpar[k] = 2.5e-207;
  }
  marked.result.fit.frozen[2] = 1;
  marked.result.fit.ending = FitEnding::SingularAtLambdaLimit;
  marked.result.stats.aicc = -1.23456e-300;
  fits.emplace_back("signs, exponents and marks everywhere", std::move(marked));
  TempDir dir;
  int n = 0;
  for (const auto& [what, o] : fits) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(o.fitted);
    const std::string svg = svg_figure(o);
    const Rect box = parameter_box(svg);
    ASSERT_GT(box.w, 0);
    // The same document without the texts that follow the box's rectangle.
    const std::size_t from = svg.find("<rect class=\"parameters\"");
    // The document is cut after the line of the rectangle and closed again. This works as long as
    // the rectangle ends its own line, no group is open at that point and the box's texts all come
    // after it.
    const std::string bare = svg.substr(0, svg.find('\n', from) + 1) + "</svg>\n";
    const auto full = render(dir, "full" + std::to_string(n), svg);
    const auto empty = render(dir, "bare" + std::to_string(n), bare);
    ++n;
    ASSERT_TRUE(full && empty);
    const auto ink = differences(*full, *empty);
    // Guards the check below, which would pass with no ink at all if the two renderings came out
    // the same.
    EXPECT_GT(ink.size(), 100u);
    std::size_t outside = 0;
    // Pixels and SVG units coincide, as the figure is rendered at its own size. For a box from 600
    // with a width of 180, columns 602 to 778 count as inside.
    for (const auto& [x, y] : ink) {
      // The border's own pixel rows and columns count as outside.
      outside += !(x > box.x + 1 && x + 1 < box.x + box.w && y > box.y + 1 && y + 1 < box.y + box.h);
    }
    EXPECT_EQ(outside, 0u);
  }
}

}  // namespace
}  // namespace orvelant::batch
