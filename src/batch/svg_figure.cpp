#include "batch/svg_figure.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "batch/figure_axis.hpp"
#include "batch/model_curve.hpp"
#include "batch/result_text.hpp"
#include "record/run_record.hpp"

namespace orvelant::batch {
namespace {

// Okabe and Ito's palette, which readers with any common colour-vision
// deficiency can tell apart; yellow last, as it is faint on white.
constexpr std::array<std::string_view, 8> kPalette{"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                                   "#E69F00", "#56B4E9", "#000000", "#F0E442"};
constexpr int kShapes = 5;  // circle, square, triangle, diamond, inverted triangle
constexpr std::array<std::string_view, 5> kDashes{"7 4", "2 3", "9 3 2 3", "4 4", "12 4"};
constexpr std::string_view kRivalGrey = "#555555";
constexpr std::string_view kInk = "#222222";
constexpr std::string_view kGrid = "#e4e4e4";

// A model the figure can draw: one of the six by its number, or one given by its definition.
bool drawable(const FigureModel& m) { return m.law || (m.modelno >= 1 && m.modelno <= kMaxModelNumber); }

ModelCurve curve_of(const FigureModel& m, std::span<const double> params) {
  return m.law ? ModelCurve(*m.law, params) : ModelCurve(m.modelno, params);
}
ModelCurve curve_of(const FigureModel& m) { return curve_of(m, m.params); }

struct Box {
  double left, top, right, bottom;
};
// The panels take the left of the canvas; the legend and the parameter box
// share a column on the right that runs from the top panel's top to the
// residual panel's bottom, so no corner is left empty.
constexpr Box kTopPanel{74, 60, 556, 382};
constexpr Box kResidualPanel{74, 406, 556, 530};
constexpr double kKeyLeft = 572;
constexpr double kKeyRight = 792;
constexpr double kColumnBottom = 590;  // the most the column may take, below the residual panel
constexpr double kBoxGap = 10;
constexpr double kKeyRow = 17;
constexpr double kTextInset = 10;  // from a box's left and right edges to its text
constexpr std::size_t kMaxKeyLevels = 12;
// Characters that fit a legend line in 10-unit capitals; the file name's
// tail kept before it is fitted to the width.
constexpr std::size_t kKeyNameWidth = 26;
constexpr std::size_t kFileNameWidth = 110;
// The smallest text size a line is shrunk to so that it fits its box.
constexpr double kSmallestText = 6;
// Points far outside a panel are drawn at this distance: the clip hides them
// and no coordinate becomes huge.
constexpr double kFarAway = 1e5;
constexpr std::string_view kWarningInk = "#B03A00";  // a darker vermillion, readable on the box's grey

std::string_view colour(std::size_t series) { return kPalette[series % kPalette.size()]; }

// Data to pixels along one axis, by the values or by their logarithms.
struct Scale {
  double lo, hi, from, to;
  bool log = false;
  double operator()(double v) const {
    if (log && !(v > 0)) return -kFarAway;
    const double px = log ? from + (std::log10(v) - std::log10(lo)) * (to - from) / (std::log10(hi) - std::log10(lo))
                          : from + (v - lo) * (to - from) / (hi - lo);
    if (std::isnan(px)) return -kFarAway;
    return std::clamp(px, -kFarAway, kFarAway);
  }
};

std::string shortest(double v) { return v == 0 ? "0" : number_chars(v); }

// A cut at or before n that does not split a UTF-8 sequence.
std::size_t whole_characters(std::string_view t, std::size_t n) {
  if (n >= t.size()) return t.size();
  while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
  return n;
}

// Lines of at most width bytes, broken at blanks where there are any; at
// most `most` lines, the last one ending in an ellipsis when text is left.
std::vector<std::string> wrapped(std::string_view text, std::size_t width, std::size_t most) {
  std::vector<std::string> lines;
  std::string_view rest = text;
  auto skip_blanks = [&] {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  };
  for (skip_blanks(); !rest.empty() && lines.size() < most; skip_blanks()) {
    std::size_t cut = rest.size() <= width ? rest.size() : rest.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = std::max<std::size_t>(whole_characters(rest, width), 1);
    lines.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut);
  }
  if (!rest.empty() && !lines.empty()) lines.back() += "\u2026";
  return lines;
}

// The end of a long text, which holds the file's own name.
std::string tail(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  std::size_t from = text.size() - most;
  while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
  return "\u2026" + std::string(text.substr(from));
}

// Rows of one inhibitor level (all rows when the model has no X2), of one
// data set when the figure has several; key picks its colour and mark.
struct Series {
  double level = 0;
  std::vector<std::size_t> rows;
  std::size_t key = 0;
  std::size_t set = 0;
};

std::vector<Series> levels_of(const FigureInput& in, const std::vector<std::size_t>& rows, std::size_t set) {
  std::map<double, std::vector<std::size_t>> by_level;
  for (std::size_t i : rows) {
    if (i < in.x1.size() && i < in.y.size()) by_level[i < in.x2.size() ? in.x2[i] : 0.0].push_back(i);
  }
  std::vector<Series> s;
  for (auto& [level, r] : by_level) s.push_back({level, std::move(r), set, set});
  return s;
}

// A data set's levels share its colour; one data set's levels have one each.
std::vector<Series> series_of(const FigureInput& in) {
  if (in.sets.empty()) {
    std::vector<std::size_t> all(std::min(in.x1.size(), in.y.size()));
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    std::vector<Series> s = levels_of(in, all, 0);
    for (std::size_t k = 0; k < s.size(); ++k) s[k].key = k;
    return s;
  }
  std::vector<Series> s;
  for (std::size_t d = 0; d < in.sets.size(); ++d) {
    for (Series& one : levels_of(in, in.sets[d].rows, d)) s.push_back(std::move(one));
  }
  return s;
}

struct Range {
  double lo = 0, hi = 0;  // 0 always inside: the axes start from the origin
  void add(double v) {
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
};

// The pieces of text the document is made of.
class Svg {
 public:
  std::string& s() { return s_; }

  void text(double x, double y, double size, std::string_view body, std::string_view extra = {}) {
    s_ += "<text x=\"" + coordinate(x) + "\" y=\"" + coordinate(y) + "\" font-size=\"" + shortest(size) + "\"";
    if (!extra.empty()) s_ += " " + std::string(extra);
    s_ += ">" + xml_text(body) + "</text>\n";
  }

  // A line that must stay within width: its size shrunk until it does.
  void fitted_text(double x, double y, double size, double width, std::string_view body, std::string_view extra = {},
                   bool bold = false) {
    const double need = text_width(body, size, bold);
    if (need > width) size = std::max(kSmallestText, std::floor(size * width / need * 10) / 10);
    text(x, y, size, body, extra);
  }

  void line(double x1, double y1, double x2, double y2, std::string_view stroke, double width,
            std::string_view extra = {}) {
    s_ += "<line x1=\"" + coordinate(x1) + "\" y1=\"" + coordinate(y1) + "\" x2=\"" + coordinate(x2) + "\" y2=\"" +
          coordinate(y2) + "\" stroke=\"" + std::string(stroke) + "\" stroke-width=\"" + shortest(width) + "\"";
    if (!extra.empty()) s_ += " " + std::string(extra);
    s_ += "/>\n";
  }

  void rect(const Box& b, std::string_view fill, std::string_view stroke) {
    s_ += "<rect x=\"" + coordinate(b.left) + "\" y=\"" + coordinate(b.top) + "\" width=\"" +
          coordinate(b.right - b.left) + "\" height=\"" + coordinate(b.bottom - b.top) + "\" fill=\"" +
          std::string(fill) + "\"";
    if (!stroke.empty()) s_ += " stroke=\"" + std::string(stroke) + "\" stroke-width=\"1\"";
    s_ += "/>\n";
  }

  // A point marker of the series' shape, centred on (x, y).
  void marker(std::string_view cls, std::size_t series, double x, double y, double size) {
    const auto shape = static_cast<int>(series % kShapes);
    const std::string head = "<" +
                             std::string(shape == 0   ? "circle"
                                         : shape == 1 ? "rect"
                                                      : "polygon") +
                             " class=\"" + std::string(cls) + "\"";
    const std::string paint =
        " fill=\"" + std::string(colour(series)) + "\" stroke=\"#ffffff\" stroke-width=\"0.75\"/>\n";
    if (shape == 0) {
      s_ += head + " cx=\"" + coordinate(x) + "\" cy=\"" + coordinate(y) + "\" r=\"" + coordinate(size) + "\"" + paint;
      return;
    }
    if (shape == 1) {
      const double h = size * 0.9;
      s_ += head + " x=\"" + coordinate(x - h) + "\" y=\"" + coordinate(y - h) + "\" width=\"" + coordinate(2 * h) +
            "\" height=\"" + coordinate(2 * h) + "\"" + paint;
      return;
    }
    std::vector<std::pair<double, double>> corners;
    if (shape == 2) corners = {{0, -1.25}, {1.1, 0.7}, {-1.1, 0.7}};
    if (shape == 3) corners = {{0, -1.3}, {1.3, 0}, {0, 1.3}, {-1.3, 0}};
    if (shape == 4) corners = {{0, 1.25}, {1.1, -0.7}, {-1.1, -0.7}};
    s_ += head + " points=\"";
    for (std::size_t k = 0; k < corners.size(); ++k) {
      s_ += (k ? " " : "") + coordinate(x + corners[k].first * size) + "," + coordinate(y + corners[k].second * size);
    }
    s_ += "\"" + paint;
  }

  void polyline(std::string_view cls, std::span<const double> x, std::span<const double> y, const Scale& sx,
                const Scale& sy, std::string_view stroke, double width, std::string_view dashes) {
    s_ += "<polyline class=\"" + std::string(cls) + "\" fill=\"none\" stroke=\"" + std::string(stroke) +
          "\" stroke-width=\"" + shortest(width) + "\" stroke-linejoin=\"round\"";
    if (!dashes.empty()) s_ += " stroke-dasharray=\"" + std::string(dashes) + "\"";
    s_ += " points=\"";
    bool first = true;
    for (std::size_t k = 0; k < x.size() && k < y.size(); ++k) {
      // A point where the model has no value is left out; the line joins its neighbours.
      if (!std::isfinite(y[k])) continue;
      if (!first) s_ += ' ';
      append_coordinate(s_, sx(x[k]));
      s_ += ',';
      append_coordinate(s_, sy(y[k]));
      first = false;
    }
    s_ += "\"/>\n";
  }

 private:
  std::string s_;
};

// Frame, grid, tick marks and the Y labels of one panel; the X labels only
// where asked (under the lowest panel).
void draw_axes(Svg& svg, const Box& b, const Axis& ax, const Axis& ay, const Scale& sx, const Scale& sy,
               std::string_view ytick_class, bool xlabels) {
  svg.rect(b, "#ffffff", "");
  for (const AxisTick& t : ay.ticks) {
    const double y = sy(t.value);
    svg.line(b.left, y, b.right, y, kGrid, 1);
    svg.line(b.left - 5, y, b.left, y, kInk, 1);
    svg.text(b.left - 8, y, 11, t.label,
             "class=\"" + std::string(ytick_class) + "\" dy=\"0.35em\" text-anchor=\"end\"");
  }
  for (const AxisTick& t : ax.ticks) {
    const double x = sx(t.value);
    svg.line(x, b.bottom, x, b.bottom + 5, kInk, 1);
    if (xlabels) svg.text(x, b.bottom + 18, 11, t.label, "class=\"tick-x\" text-anchor=\"middle\"");
  }
  svg.s() += "<rect x=\"" + coordinate(b.left) + "\" y=\"" + coordinate(b.top) + "\" width=\"" +
             coordinate(b.right - b.left) + "\" height=\"" + coordinate(b.bottom - b.top) +
             "\" fill=\"none\" stroke=\"" + std::string(kInk) + "\" stroke-width=\"1\"/>\n";
}

void clip_path(Svg& svg, std::string_view id, const Box& b) {
  svg.s() += "<clipPath id=\"" + std::string(id) + "\"><rect x=\"" + coordinate(b.left) + "\" y=\"" +
             coordinate(b.top) + "\" width=\"" + coordinate(b.right - b.left) + "\" height=\"" +
             coordinate(b.bottom - b.top) + "\"/></clipPath>\n";
}

void rotated_title(Svg& svg, double x, double y, double length, std::string_view body, std::string_view cls) {
  svg.fitted_text(x, y, 13, length, body,
                  "class=\"" + std::string(cls) + "\" text-anchor=\"middle\" transform=\"rotate(-90 " + coordinate(x) +
                      " " + coordinate(y) + ")\"");
}

// A rival and the curves drawn for it: one per series (each in its colour)
// when its model has X2 or the figure has several data sets, else one.
struct RivalDrawing {
  const FigureModel* rival;
  std::size_t dash;
  bool per_level;
  std::vector<std::vector<double>> curves;
};

constexpr double kKeyText = kKeyRight - kKeyLeft - 38 - kTextInset;  // width beside a key's sample
constexpr double kBoxText = kKeyRight - kKeyLeft - 2 * kTextInset;

std::string delta_text(const FigureModel& m) {
  std::string t = "\u0394AICc = " + display_number(m.delta_aicc.value_or(0), 4);
  return m.own ? t + ", the file's model" : t;
}

// The legend's rows with at most `most_levels` inhibitor levels named, its
// box drawn with its top at top; returns the bottom of the box.
double draw_legend(Svg& svg, const FigureInput& in, const std::vector<Series>& series,
                   const std::vector<RivalDrawing>& rivals, std::size_t most_levels, double top) {
  Svg rows;
  double y = top + 16;
  const double mark = kKeyLeft + 20;
  const double label = kKeyLeft + 38;
  const bool levels = !in.x2.empty();
  if (in.fitted.delta_aicc) {
    // A comparison: the solid curves are the verdict's model, named first.
    for (const std::string& part : wrapped(in.fitted.name, kKeyNameWidth, 2)) {
      rows.fitted_text(kKeyLeft + kTextInset, y, 10, kBoxText, part, "dy=\"0.35em\" font-weight=\"bold\" class=\"solid-model\"", true);
      y += kKeyRow - 4;
    }
    rows.fitted_text(kKeyLeft + kTextInset, y, 10, kBoxText, "solid, " + delta_text(in.fitted), "dy=\"0.35em\"");
    y += kKeyRow;
  }
  if (!in.sets.empty()) {
    for (std::size_t d = 0; d < in.sets.size() && d < most_levels; ++d) {
      rows.line(kKeyLeft + 10, y, kKeyLeft + 30, y, colour(d), 2);
      rows.marker("key", d, mark, y, 3.5);
      rows.fitted_text(label, y, 11, kKeyText, tail(in.sets[d].name, kKeyNameWidth), "dy=\"0.35em\" class=\"data-set\"");
      y += kKeyRow;
    }
    if (in.sets.size() > most_levels) {
      rows.fitted_text(label, y, 11, kKeyText,
                       "\u2026 and " + std::to_string(in.sets.size() - most_levels) + " more data sets", "dy=\"0.35em\"");
      y += kKeyRow;
    }
    if (levels) {
      rows.fitted_text(kKeyLeft + kTextInset, y, 10, kBoxText, "a curve per inhibitor level", "dy=\"0.35em\"");
      y += kKeyRow;
    }
  } else if (!levels) {
    rows.marker("key", 0, mark, y, 3.5);
    rows.text(label, y, 11, "observed", "dy=\"0.35em\"");
    y += kKeyRow;
    rows.line(kKeyLeft + 10, y, kKeyLeft + 30, y, colour(0), 2);
    rows.text(label, y, 11, "fitted", "dy=\"0.35em\"");
    y += kKeyRow;
  } else {
    for (std::size_t k = 0; k < series.size() && k < most_levels; ++k) {
      rows.line(kKeyLeft + 10, y, kKeyLeft + 30, y, colour(k), 2);
      rows.marker("key", k, mark, y, 3.5);
      rows.fitted_text(label, y, 11, kKeyText, "I = " + shortest(series[k].level), "dy=\"0.35em\"");
      y += kKeyRow;
    }
    if (series.size() > most_levels) {
      rows.fitted_text(label, y, 11, kKeyText, "\u2026 and " + std::to_string(series.size() - most_levels) + " more levels",
                       "dy=\"0.35em\"");
      y += kKeyRow;
    }
  }
  for (const RivalDrawing& d : rivals) {
    const FigureModel& rc = *d.rival;
    rows.line(kKeyLeft + 8, y, kKeyLeft + 32, y, kRivalGrey, 1.3,
              "stroke-dasharray=\"" + std::string(kDashes[d.dash % kDashes.size()]) + "\"");
    for (const std::string& part : wrapped(rc.name, kKeyNameWidth, 2)) {
      rows.fitted_text(label, y, 10, kKeyText, part, "dy=\"0.35em\"");
      y += kKeyRow - 4;
    }
    if (rc.delta_aicc) {
      rows.fitted_text(label, y, 10, kKeyText, delta_text(rc), "dy=\"0.35em\"");
      y += kKeyRow;
    } else {
      y += 4;
    }
  }
  if (in.rivals_left_out > 0) {
    rows.fitted_text(label, y, 10, kKeyText,
                     "\u2026 and " + std::to_string(in.rivals_left_out) +
                         (in.rivals_left_out == 1 ? " more model" : " more models") + " not drawn", "dy=\"0.35em\"");
    y += kKeyRow;
  }
  const Box box{kKeyLeft, top, kKeyRight, y - kKeyRow / 2 + 6};
  svg.rect(box, "#fafafa", "#bbbbbb");
  svg.s() += rows.s();
  return box.bottom;
}

std::string side_text(const LimitSide& side) {
  switch (side.kind) {
    case LimitSide::Value: return display_number(side.value, 4);
    case LimitSide::Bound: return "bound";
    default: return "?";
  }
}

std::string_view mark_text(ParameterMark m) {
  switch (m) {
    case ParameterMark::AtLowerBound: return "\u25b2 at its lower bound";
    case ParameterMark::AtUpperBound: return "\u25b2 at its upper bound";
    case ParameterMark::Fixed: return "\u25b2 held fixed";
    case ParameterMark::Insensitive: return "\u25b2 masked as insensitive";
    default: return "";
  }
}

// The box of the fitted parameters with its top at top, at least down to
// at_least; returns its bottom.
double draw_parameters(Svg& svg, const FigureInput& in, double top, double at_least) {
  Svg rows;
  double y = top + 18;
  const double left = kKeyLeft + kTextInset;
  const std::string warning = "class=\"warning\" font-weight=\"bold\" fill=\"" + std::string(kWarningInk) + "\"";
  if (in.unconverged) {
    rows.fitted_text(left, y, 11, kBoxText, "\u25b2 not converged (" + *in.unconverged + ")", warning, true);
    y += 18;
  }
  const bool profile = std::any_of(in.parameters.begin(), in.parameters.end(),
                                   [](const FigureParameter& p) { return p.profile; });
  rows.fitted_text(left, y, 11, kBoxText,
                   profile ? "Value \u00b1 SE, 95 % profile limits" : "Value \u00b1 SE, 95 % limits",
                   "font-weight=\"bold\"", true);
  y += 18;
  for (const FigureParameter& p : in.parameters) {
    std::string line = p.name + " = " + display_number(p.value, 6);
    if (p.se) line += " \u00b1 " + display_number(*p.se, 3);
    rows.fitted_text(left, y, 11, kBoxText, line, "class=\"parameter\"");
    y += 14;
    if (p.limits) {
      rows.fitted_text(left + 8, y, 10, kBoxText - 8,
                       side_text(p.limits->first) + " to " + side_text(p.limits->second), "class=\"limits\"");
      y += 14;
    }
    if (p.mark != ParameterMark::None) {
      rows.fitted_text(left + 8, y, 10, kBoxText - 8, mark_text(p.mark), "class=\"mark\" font-weight=\"bold\" fill=\"" +
                       std::string(kWarningInk) + "\"", true);
      y += 14;
    }
    y += 3;
  }
  if (in.errors_abandoned) {
    rows.fitted_text(left, y, 10, kBoxText, "(error analysis abandoned)", "class=\"warning\"");
    y += 16;
  }
  const std::string weighted = in.weighted ? "weighted " : "";
  rows.fitted_text(left, y, 11, kBoxText, weighted + "R\u00b2 = " + display_number(in.rsq, 6), "class=\"rsq\"");
  y += 16;
  const std::size_t fitted = std::max(in.parameters_fitted, in.parameters.size());
  const std::vector<std::string> statistics{
      weighted + "SSR = " + display_number(in.ssr, 6),
      "SE of the rates = " + display_number(in.stderror, 4),
      "AICc = " + display_number(in.aicc, 6),
      std::to_string(in.y.size()) + " rows, " + std::to_string(fitted) + " parameters",
      "ending: " + in.ending,
  };
  for (const std::string& line : statistics) {
    rows.fitted_text(left, y, 10, kBoxText, line, "class=\"statistic\"");
    y += 14;
  }
  y += 2;
  const Box box{kKeyLeft, top, kKeyRight, std::max(y - 6, at_least)};
  svg.s() += "<rect class=\"parameters\"";
  svg.s() += " x=\"" + coordinate(box.left) + "\" y=\"" + coordinate(box.top) + "\" width=\"" +
             coordinate(box.right - box.left) + "\" height=\"" + coordinate(box.bottom - box.top) +
             "\" fill=\"#fafafa\" stroke=\"#bbbbbb\" stroke-width=\"1\"/>\n";
  svg.s() += rows.s();
  return box.bottom;
}

// Text widths of DejaVu Sans (the sans-serif of most Linux systems, close to
// Verdana's), in thousandths of the size, rounded up; a bold line is a tenth wider.
double advance(unsigned char c) {
  if (c >= '0' && c <= '9') return 0.64;
  switch (c) {
    case ' ': return 0.32;
    case '.': case ',': case ':': case ';': case '\'': case '!': case '|': return 0.34;
    case 'i': case 'j': case 'l': return 0.28;
    case 'f': case 't': case 'r': return 0.42;
    case 'm': return 0.98;
    case 'w': return 0.82;
    case 'I': case 'J': return 0.32;
    case 'M': return 0.87;
    case 'W': return 0.99;
    case '(': case ')': case '[': case ']': case '{': case '}': return 0.40;
    case '-': return 0.37;
    case '%': return 0.95;
    case '@': return 1.0;
    case '+': case '=': case '<': case '>': case '~': return 0.84;
    default: break;
  }
  if (c >= 'A' && c <= 'Z') return 0.78;
  if (c >= 'a' && c <= 'z') return 0.63;
  return 0.7;
}

}  // namespace

double text_width(std::string_view text, double size, bool bold) {
  double em = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      em += advance(c);
    } else if ((c & 0xC0) != 0x80) {
      em += 0.9;  // a character beyond ASCII: its lead byte counts, as wide as the widest signs
    }
  }
  return em * size * (bold ? 1.1 : 1.0);
}

std::string xml_text(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string s;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': s += "&amp;"; break;
        case '<': s += "&lt;"; break;
        case '>': s += "&gt;"; break;
        case '"': s += "&quot;"; break;
        case '\'': s += "&apos;"; break;
        default: s += c < 0x20 || c == 0x7f ? kReplacement : std::string_view(&text[i], 1);
      }
      ++i;
      continue;
    }
    // The length a lead byte announces, and the range its first follower
    // must be in (no overlong forms, no surrogates, nothing past U+10FFFF).
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    if (c >= 0xE0 && c <= 0xEF) len = 3;
    if (c >= 0xF0 && c <= 0xF4) len = 4;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
    bool ok = len > 0 && i + len <= text.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto f = static_cast<unsigned char>(text[i + k]);
      ok = k == 1 ? f >= lo && f <= hi : f >= 0x80 && f <= 0xBF;
    }
    if (!ok) {
      s += kReplacement;
      ++i;
      continue;
    }
    // U+FFFE and U+FFFF are well-formed UTF-8 but not characters in XML.
    const bool nonchar =
        c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF && static_cast<unsigned char>(text[i + 2]) >= 0xBE;
    s += nonchar ? kReplacement : text.substr(i, len);
    i += len;
  }
  return s;
}

std::string svg_figure(const FigureInput& in, const FigureOptions& options) {
  const std::size_t n = std::min(in.x1.size(), in.y.size());
  const std::vector<Series> series = series_of(in);
  const bool log_x = options.log_x;
  auto shown = [&](std::size_t i) { return !log_x || in.x1[i] > 0; };

  // The X axis: from the origin to the largest X1, or on a logarithmic
  // axis over the positive X1 values.
  Range xr;
  double lowest_positive = std::numeric_limits<double>::infinity();
  std::size_t hidden = 0;
  for (std::size_t i = 0; i < n; ++i) {
    xr.add(in.x1[i]);
    if (in.x1[i] > 0 && std::isfinite(in.x1[i])) lowest_positive = std::min(lowest_positive, in.x1[i]);
    if (!shown(i)) ++hidden;
  }
  const Axis ax = log_x ? log_axis(lowest_positive, xr.hi, 8) : nice_axis(xr.lo, xr.hi, 8);
  const std::vector<double> grid = log_x ? log_grid(ax.lo, std::max(xr.hi, ax.lo), kCurvePoints)
                                         : even_grid(xr.lo, xr.hi, kCurvePoints);

  std::vector<std::vector<double>> curves;
  if (drawable(in.fitted)) {
    const ModelCurve fitted = curve_of(in.fitted);
    const bool per_level = fitted.nxvar() >= 2;
    for (const Series& s : series) {
      if (in.sets.empty()) {
        curves.push_back(fitted.values(grid, per_level ? s.level : 0.0));
      } else {
        curves.push_back(curve_of(in.fitted, in.sets[s.set].params).values(grid, per_level ? s.level : 0.0));
      }
    }
  }

  std::vector<RivalDrawing> drawn;
  for (const FigureModel& rc : in.rivals) {
    if (!drawable(rc)) continue;
    const ModelCurve model = curve_of(rc);
    RivalDrawing d{&rc, drawn.size(), model.nxvar() >= 2, {}};
    if (!in.sets.empty() && rc.set_params.size() == in.sets.size()) {
      d.per_level = true;
      for (const Series& s : series) {
        d.curves.push_back(curve_of(rc, rc.set_params[s.set]).values(grid, model.nxvar() >= 2 ? s.level : 0.0));
      }
    } else if (d.per_level) {
      for (const Series& s : series) d.curves.push_back(model.values(grid, s.level));
    } else {
      d.curves.push_back(model.values(grid, 0.0));
    }
    drawn.push_back(std::move(d));
  }

  // The rate axis covers the points and their fitted values; a curve may
  // widen it by at most the data's own span, beyond that it is clipped.
  Range data;
  for (std::size_t i = 0; i < n; ++i) {
    if (!shown(i)) continue;
    data.add(in.y[i]);
    if (i < in.resid.size()) data.add(in.y[i] - in.resid[i]);
  }
  Range yr = data;
  const double span = data.hi - data.lo;
  auto widen = [&](const std::vector<double>& c) {
    for (double v : c) {
      if (std::isfinite(v)) yr.add(std::clamp(v, data.lo - span, data.hi + span));
    }
  };
  for (const auto& c : curves) widen(c);
  for (const RivalDrawing& d : drawn) {
    for (const auto& c : d.curves) widen(c);
  }
  Range rr;
  for (std::size_t i = 0; i < n && i < in.resid.size(); ++i) {
    if (shown(i)) rr.add(in.resid[i]);
  }

  const Axis ay = nice_axis(yr.lo, yr.hi, 8);
  const Axis ar = nice_axis(rr.lo, rr.hi, 4);
  const Scale sx{ax.lo, ax.hi, kTopPanel.left, kTopPanel.right, log_x};
  const Scale sy{ay.lo, ay.hi, kTopPanel.bottom, kTopPanel.top};
  const Scale sr{ar.lo, ar.hi, kResidualPanel.bottom, kResidualPanel.top};

  Svg svg;
  std::string& s = svg.s();
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + std::to_string(kFigureWidth) +
       "\" height=\"" + std::to_string(kFigureHeight) + "\" viewBox=\"0 0 " + std::to_string(kFigureWidth) + " " +
       std::to_string(kFigureHeight) + "\" font-family=\"sans-serif\" fill=\"" + std::string(kInk) + "\">\n";
  s += "<title>" + xml_text(in.heading + ": " + in.file_name) + "</title>\n";
  s += "<desc>Observed rates and fitted curves against X1" + std::string(log_x ? " on a logarithmic axis" : "") +
       ", residuals below.</desc>\n<defs>\n";
  clip_path(svg, "top-panel", kTopPanel);
  s += "</defs>\n";
  svg.rect({0, 0, kFigureWidth, kFigureHeight}, "#ffffff", "");
  svg.fitted_text(kFigureWidth / 2.0, 26, 16, kFigureWidth - 20, in.heading,
                  "class=\"heading\" text-anchor=\"middle\" font-weight=\"bold\"", true);
  svg.fitted_text(kFigureWidth / 2.0, 45, 12, kFigureWidth - 20, tail(in.file_name, kFileNameWidth),
                  "class=\"file\" text-anchor=\"middle\"");

  draw_axes(svg, kTopPanel, ax, ay, sx, sy, "tick-y", false);
  s += "<g clip-path=\"url(#top-panel)\">\n";
  for (const RivalDrawing& d : drawn) {
    for (std::size_t k = 0; k < d.curves.size(); ++k) {
      svg.polyline("rival", grid, d.curves[k], sx, sy, d.per_level ? colour(series[k].key) : kRivalGrey, 1.3,
                   kDashes[d.dash % kDashes.size()]);
    }
  }
  for (std::size_t k = 0; k < curves.size(); ++k) svg.polyline("curve", grid, curves[k], sx, sy, colour(series[k].key), 2, {});
  s += "</g>\n";
  for (std::size_t k = 0; k < series.size(); ++k) {
    for (std::size_t i : series[k].rows) {
      if (shown(i)) svg.marker("marker", series[k].key, sx(in.x1[i]), sy(in.y[i]), 3.5);
    }
  }
  if (hidden > 0) {
    svg.text(kTopPanel.left + 6, kTopPanel.top + 14, 10,
             std::to_string(hidden) + (hidden == 1 ? " row" : " rows") + " with X1 \u2264 0 not shown",
             "class=\"hidden-rows\"");
  }

  draw_axes(svg, kResidualPanel, ax, ar, sx, sr, "tick-r", true);
  svg.line(kResidualPanel.left, sr(0), kResidualPanel.right, sr(0), "#777777", 1.2, "class=\"zero\"");
  for (std::size_t k = 0; k < series.size(); ++k) {
    for (std::size_t i : series[k].rows) {
      if (shown(i) && i < in.resid.size() && std::isfinite(in.resid[i])) {
        svg.marker("residual", series[k].key, sx(in.x1[i]), sr(in.resid[i]), 3);
      }
    }
  }

  const double mid_x = (kTopPanel.left + kTopPanel.right) / 2;
  const double panel_width = kTopPanel.right - kTopPanel.left;
  svg.fitted_text(mid_x, kResidualPanel.bottom + 40, 13, panel_width, in.titles.x,
                  "class=\"title-x\" text-anchor=\"middle\"");
  rotated_title(svg, 22, (kTopPanel.top + kTopPanel.bottom) / 2, kTopPanel.bottom - kTopPanel.top, in.titles.y,
                "title-y");
  rotated_title(svg, 22, (kResidualPanel.top + kResidualPanel.bottom) / 2,
                kResidualPanel.bottom - kResidualPanel.top, in.titles.residual, "title-r");

  // The parameter box keeps all its lines; the legend names fewer levels
  // when both would not fit the column.
  Svg trial;
  const double box_height = draw_parameters(trial, in, 0, 0);
  std::size_t most_levels = kMaxKeyLevels;
  for (;;) {
    Svg key;
    const double bottom = draw_legend(key, in, series, drawn, most_levels, kTopPanel.top);
    if (bottom + kBoxGap + box_height <= kColumnBottom || most_levels <= 1) break;
    --most_levels;
  }
  const double legend_bottom = draw_legend(svg, in, series, drawn, most_levels, kTopPanel.top);
  draw_parameters(svg, in, legend_bottom + kBoxGap, kResidualPanel.bottom);
  s += "</svg>\n";
  return std::move(s);
}

std::string svg_figure(const FileOutcome& o, const FigureOptions& options) {
  const std::optional<FigureInput> in = figure_input(o);
  return in ? svg_figure(*in, options) : std::string();
}

std::string comparison_figure(const FileOutcome& o, const Comparison& cmp, std::size_t most_rivals,
                              const FigureOptions& options) {
  if (std::optional<FigureInput> in = comparison_figure_input(o, cmp, most_rivals)) return svg_figure(*in, options);
  return svg_figure(o, options);
}

}  // namespace orvelant::batch
