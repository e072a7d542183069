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
#include "support/test_support.hpp"

namespace orvelant::batch {
namespace {

namespace fs = std::filesystem;
using orvelant::testing::read_file;
using orvelant::testing::TempDir;

const fs::path kExamples = fs::path(ORVELANT_SOURCE_DIR) / "examples";

FileOutcome fit_example(const std::string& name) {
  const fs::path path = kExamples / (name + ".dat");
  return fit_source({name + ".dat", path.string(), std::nullopt}, false);
}

FileOutcome fit_text(const std::string& name, const std::string& bytes) { return fit_source({name, "", bytes}, false); }

std::size_t count(const std::string& svg, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t pos = svg.find(what); pos != std::string::npos; pos = svg.find(what, pos + 1)) ++n;
  return n;
}

double number(const std::string& text) {
  double v = std::numeric_limits<double>::quiet_NaN();
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// The model as the catalogue writes it, evaluated here without the engine.
double closed_form(int modelno, const std::vector<double>& p, double s, double i) {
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
  double v0 = 0, p0 = 0, v1 = 1, p1 = 1;
  double pixel(double v) const { return p0 + (v - v0) * (p1 - p0) / (v1 - v0); }
  double value(double p) const { return v0 + (p - p0) * (v1 - v0) / (p1 - p0); }
};

Mapping tick_mapping(const std::string& svg, const std::string& cls, const std::string& attribute) {
  const std::regex tick(
      "<text " + std::string(attribute == "x" ? "x=\"([-0-9.]+)\" y=\"[-0-9.]+\"" : "x=\"[-0-9.]+\" y=\"([-0-9.]+)\"") +
      "[^>]*class=\"" + cls + "\"[^>]*>([^<]*)</text>");
  std::vector<std::pair<double, double>> ticks;  // value, pixel
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tick); it != std::sregex_iterator(); ++it) {
    ticks.emplace_back(number((*it)[2].str()), number((*it)[1].str()));
  }
  EXPECT_GE(ticks.size(), 2u) << cls;
  if (ticks.size() < 2) return {};
  return {ticks.front().first, ticks.front().second, ticks.back().first, ticks.back().second};
}

std::vector<std::vector<std::pair<double, double>>> polylines(const std::string& svg, const std::string& cls) {
  std::vector<std::vector<std::pair<double, double>>> lines;
  const std::regex line("<polyline class=\"" + cls + "\"[^>]* points=\"([^\"]*)\"");
  const std::regex point("([-0-9.]+),([-0-9.]+)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), line); it != std::sregex_iterator(); ++it) {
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
  ASSERT_EQ(lines.size(), levels.size()) << cls;
  for (std::size_t c = 0; c < lines.size(); ++c) {
    const auto& pts = lines[c];
    ASSERT_GE(pts.size(), 200u);
    for (std::size_t k = 0; k < pts.size(); k += 7) {
      const double s = max_x1 * static_cast<double>(k) / static_cast<double>(pts.size() - 1);
      // Two decimals in every coordinate, tick positions included.
      EXPECT_NEAR(pts[k].first, mx.pixel(s), 0.011) << cls << " curve " << c << " point " << k;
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

const std::vector<Example> kShipped{
    {"treated_enzyme_model1", 12, {0}},      {"hill_model2", 12, {0}},
    {"competitive_model3", 18, {0, 1, 3}},   {"noncompetitive_model4", 35, {0, 100, 200, 300, 400}},
    {"uncompetitive_model5", 18, {0, 2, 6}}, {"mixed_model6", 24, {0, 2, 5, 10}},
};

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
    EXPECT_NE(svg.find(">" + std::string(e.name) + ".dat</text>"), std::string::npos) << e.name;
    EXPECT_NE(svg.find(">[S] (X1)</text>"), std::string::npos) << e.name;
    EXPECT_NE(svg.find(">rate (Y)</text>"), std::string::npos) << e.name;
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
    expect_curves_on_model(svg_figure(o), "curve", o.read.modelno, o.result.fit.params, e.levels, largest_x1(o));
  }
}

TEST(SvgFigure, MixedModelFitHasItsParametersInTheBox) {
  const FileOutcome o = fit_example("mixed_model6");
  const std::string svg = svg_figure(o);
  // Six significant digits for the value, three for the standard error, as
  // the interactive report prints them (0.218634E+01 +/- 0.495...E-01).
  EXPECT_NE(svg.find(">P1 Km = 2.18634 \u00b1 0.0495</text>"), std::string::npos);
  EXPECT_NE(svg.find(">P4 Ki2 = 6.80714 \u00b1 0.21</text>"), std::string::npos);
  EXPECT_NE(svg.find(">MIXED NONCOMPETITIVE MODEL</text>"), std::string::npos);
}

TEST(SvgFigure, RivalsAreDashedCurvesWithTheirDeltaAiccInTheLegend) {
  const FileOutcome o = fit_example("mixed_model6");
  ASSERT_TRUE(o.fitted);
  const std::vector<RivalCurve> rivals{
      {3, "#3 COMPETITIVE INHIBITION MODEL", {0.8, 45, 1.9}, 12.5},
      {1, "#1 ONE SITE MICHAELIS-MENTEN MODEL", {2, 80}, 30.25},
      {9, "no such model", {1, 2}, 1},
  };
  const std::string svg = svg_figure(o, rivals);
  // Model 3 has X2: a curve per level; model 1 has none: one curve.
  EXPECT_EQ(count(svg, "class=\"rival\""), 5u);
  EXPECT_EQ(count(svg, "class=\"curve\""), 4u);
  const std::regex rival("<polyline class=\"rival\"[^>]*stroke-dasharray=\"[0-9 ]+\"");
  EXPECT_EQ(static_cast<std::size_t>(
                std::distance(std::sregex_iterator(svg.begin(), svg.end(), rival), std::sregex_iterator())),
            5u);
  // Names too long for a legend line go on two.
  EXPECT_NE(svg.find(">#3 COMPETITIVE</text>"), std::string::npos);
  EXPECT_NE(svg.find(">INHIBITION MODEL</text>"), std::string::npos);
  EXPECT_NE(svg.find(">\u0394AICc = 12.5</text>"), std::string::npos);
  EXPECT_NE(svg.find(">\u0394AICc = 30.25</text>"), std::string::npos);
  EXPECT_EQ(svg.find("no such model"), std::string::npos);

  const std::string model3_only = svg_figure(o, std::span(rivals).first(1));
  expect_curves_on_model(model3_only, "rival", 3, rivals[0].params, {0, 2, 5, 10}, 16);
  const std::string model1_only = svg_figure(o, std::span(rivals).subspan(1, 1));
  expect_curves_on_model(model1_only, "rival", 1, rivals[1].params, {0}, 16);
  // The fitted curves stay where they were.
  expect_curves_on_model(model3_only, "curve", 6, o.result.fit.params, {0, 2, 5, 10}, 16);
}

TEST(SvgFigure, TheSameFitGivesTheSameBytes) {
  const FileOutcome a = fit_example("noncompetitive_model4");
  const FileOutcome b = fit_example("noncompetitive_model4");
  const std::string svg = svg_figure(a);
  EXPECT_EQ(svg, svg_figure(b));
  EXPECT_EQ(svg, svg_figure(a));
}

// Decimal comma and digit grouping, as some users' locales have them.
struct CommaNumbers : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(SvgFigure, NoLocaleChangesTheDocument) {
  const FileOutcome o = fit_example("mixed_model6");
  const std::string plain = svg_figure(o);
  // The locale owns the facet it is given.
  const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
  const std::string under_commas = svg_figure(o);
  std::locale::global(before);
  EXPECT_EQ(plain, under_commas);
}

TEST(XmlText, MarkupIsEscapedAndWhatIsNotUtf8IsReplaced) {
  const std::string r = "\xEF\xBF\xBD";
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
  const std::vector<RivalCurve> rivals{{1, "A VERY LONG NAME THAT GOES ON AND ON AND ON FOREVER", {1, 2}, 0}};
  const std::string svg = svg_figure(o, rivals);
  EXPECT_NE(svg.find(">\u2026" + accents.substr(96) + "x.dat</text>"), std::string::npos);
  EXPECT_NE(svg.find(">A VERY LONG NAME THAT</text>"), std::string::npos);
  EXPECT_NE(svg.find(">GOES ON AND ON AND ON\u2026</text>"), std::string::npos);
  EXPECT_EQ(svg.find("FOREVER"), std::string::npos);
}

TEST(SvgFigure, RefusedFileHasNoFigure) {
  const FileOutcome o = fit_text("empty.dat", "7\n1, 2\n");
  ASSERT_FALSE(o.fitted);
  EXPECT_EQ(svg_figure(o), "");
}

// Files a figure must survive: every coordinate stays a finite number of
// the document's own size or a little beyond it.
std::vector<std::pair<std::string, FileOutcome>> awkward_fits() {
  std::vector<std::pair<std::string, FileOutcome>> fits;
  fits.emplace_back("one X1 value only", fit_text("same.dat", "1\n1, 10\n0.01, 1\n100, 100\n2 5\n2 5.5\n2 4.5\n"));
  fits.emplace_back("negative X1 values",
                    fit_text("neg.dat", "1\n1, 10\n0.01, 1\n100, 100\n-2 -3\n-1 -1\n1 4\n2 5\n4 7\n"));
  fits.emplace_back("an exact fit", fit_text("exact.dat",
                                             "1\n1, 10\n0.01, 1\n100, 100\n1 5\n2 6.6666666666666667\n"
                                             "4 8\n"));
  fits.emplace_back("huge rates",
                    fit_text("huge.dat", "1\n1, 1e200\n0.01, 1\n100, 1e300\n1 1e199\n2 1.3e199\n4 1.6e199\n"));
  fits.emplace_back("forty inhibitor levels", [] {
    std::string text = "3\n1, 50, 2\n0.01, 1, 0.01\n100, 1000, 100\n";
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
  const std::regex number_attribute(" (?:x|y|x1|y1|x2|y2|cx|cy|r|width|height)=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), number_attribute); it != std::sregex_iterator(); ++it) {
    const double v = number((*it)[1].str());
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
      std::set<double> distinct(o.fitted_rows.x2.begin(), o.fitted_rows.x2.end());
      levels = distinct.size();
    }
    EXPECT_EQ(count(svg, "class=\"marker\""), static_cast<std::size_t>(o.fitted_rows.size())) << what;
    EXPECT_EQ(count(svg, "class=\"curve\""), levels) << what;
  }
}

TEST(SvgFigure, LegendOfManyLevelsStopsWithACount) {
  for (const auto& [what, o] : awkward_fits()) {
    if (what != "forty inhibitor levels") continue;
    const std::string svg = svg_figure(o);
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
    for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(png[at + k]);
    return v;
  };
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
  return {be32(16), be32(20)};
}

void expect_renders(const TempDir& dir, const std::string& stem, const std::string& svg) {
  dir.write(stem + ".svg", svg);
  const fs::path in = dir.path() / (stem + ".svg");
  const fs::path out = dir.path() / (stem + ".png");
  const std::string command = "rsvg-convert -o '" + out.string() + "' '" + in.string() + "' 2>'" +
                              (dir.path() / (stem + ".err")).string() + "'";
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
  const std::vector<RivalCurve> rivals{{3, "#3 COMPETITIVE INHIBITION MODEL", {0.8, 45, 1.9}, 12.5},
                                       {1, "#1 ONE SITE MICHAELIS-MENTEN MODEL", {2, 80}, 30.25}};
  expect_renders(dir, "with_rivals", svg_figure(o, rivals));
}

TEST(SvgRendering, AwkwardFitsAndNamesRender) {
  if (!have_renderer()) GTEST_SKIP() << "rsvg-convert not found (Debian librsvg2-bin): figures not rendered";
  TempDir dir;
  int k = 0;
  for (const auto& [what, o] : awkward_fits()) {
    SCOPED_TRACE(what);
    expect_renders(dir, "awkward" + std::to_string(k++), svg_figure(o));
  }
  const FileOutcome named = fit_text("<b>&\"x'\xFF\x01.dat", read_file(kExamples / "hill_model2.dat"));
  expect_renders(dir, "named", svg_figure(named));
}

}  // namespace
}  // namespace orvelant::batch
