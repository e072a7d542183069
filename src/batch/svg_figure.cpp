#include "batch/svg_figure.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>

#include "batch/figure_axis.hpp"
#include "batch/model_curve.hpp"
#include "batch/result_text.hpp"
#include "record/model_catalogue.hpp"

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

struct Box {
  double left, top, right, bottom;
};
constexpr Box kTopPanel{78, 62, 566, 372};
constexpr Box kResidualPanel{78, 402, 566, 530};
constexpr double kKeyLeft = 584;
constexpr double kKeyRight = 792;
constexpr double kKeyRow = 17;
constexpr std::size_t kMaxKeyLevels = 12;
constexpr std::size_t kMaxKeyRivals = 5;
// Characters that fit: a legend line in 10-unit capitals, the file name
// line across the figure.
constexpr std::size_t kKeyNameWidth = 24;
constexpr std::size_t kFileNameWidth = 110;
// Points far outside a panel are drawn at this distance: the clip hides them
// and no coordinate becomes huge.
constexpr double kFarAway = 1e5;

std::string_view colour(std::size_t series) { return kPalette[series % kPalette.size()]; }

// Data to pixels along one axis.
struct Scale {
  double lo, hi, from, to;
  double operator()(double v) const {
    const double px = from + (v - lo) * (to - from) / (hi - lo);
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

// Rows of one inhibitor level (all rows when the model has no X2).
struct Series {
  double level = 0;
  std::vector<std::size_t> rows;
};

// The fitted file as the figure draws it: its model and its rows in the fitted order.
struct Drawn {
  int modelno, nparam, nxvar, ndata;
  const std::vector<double>&x1, &x2, &y1;
};

Drawn drawn_of(const FileOutcome& o) {
  return {o.read.modelno, o.read.nparam, o.read.nxvar, o.fitted_rows.size(), o.fitted_rows.x1, o.fitted_rows.x2,
          o.fitted_rows.y};
}

std::vector<Series> series_of(const Drawn& r) {
  std::map<double, std::vector<std::size_t>> by_level;
  for (std::size_t i = 0; i < static_cast<std::size_t>(r.ndata); ++i) {
    by_level[r.nxvar >= 2 ? r.x2[i] : 0.0].push_back(i);
  }
  std::vector<Series> s;
  for (auto& [level, rows] : by_level) s.push_back({level, std::move(rows)});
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

void rotated_title(Svg& svg, double x, double y, std::string_view body) {
  svg.text(x, y, 13, body,
           "text-anchor=\"middle\" transform=\"rotate(-90 " + coordinate(x) + " " + coordinate(y) + ")\"");
}

// A rival and the curves drawn for it: one per inhibitor level when its model
// has X2, else one.
struct RivalDrawing {
  const RivalCurve* rival;
  std::size_t dash;
  bool per_level;
  std::vector<std::vector<double>> curves;
};

// The legend's rows; returns the bottom of its box.
double draw_legend(Svg& svg, const std::vector<Series>& series, bool levels, const std::vector<RivalDrawing>& rivals) {
  Svg rows;
  double y = kTopPanel.top + 16;
  const double mark = kKeyLeft + 20;
  const double label = kKeyLeft + 38;
  if (!levels) {
    rows.marker("key", 0, mark, y, 3.5);
    rows.text(label, y, 11, "observed", "dy=\"0.35em\"");
    y += kKeyRow;
    rows.line(kKeyLeft + 10, y, kKeyLeft + 30, y, colour(0), 2);
    rows.text(label, y, 11, "fitted", "dy=\"0.35em\"");
    y += kKeyRow;
  } else {
    for (std::size_t k = 0; k < series.size() && k < kMaxKeyLevels; ++k) {
      rows.line(kKeyLeft + 10, y, kKeyLeft + 30, y, colour(k), 2);
      rows.marker("key", k, mark, y, 3.5);
      rows.text(label, y, 11, "I = " + shortest(series[k].level), "dy=\"0.35em\"");
      y += kKeyRow;
    }
    if (series.size() > kMaxKeyLevels) {
      rows.text(label, y, 11, "\u2026 and " + std::to_string(series.size() - kMaxKeyLevels) + " more levels",
                "dy=\"0.35em\"");
      y += kKeyRow;
    }
  }
  for (std::size_t k = 0; k < rivals.size() && k < kMaxKeyRivals; ++k) {
    const RivalCurve& rc = *rivals[k].rival;
    rows.line(kKeyLeft + 8, y, kKeyLeft + 32, y, kRivalGrey, 1.3,
              "stroke-dasharray=\"" + std::string(kDashes[rivals[k].dash % kDashes.size()]) + "\"");
    for (const std::string& part : wrapped(rc.name, kKeyNameWidth, 2)) {
      rows.text(label, y, 10, part, "dy=\"0.35em\"");
      y += kKeyRow - 4;
    }
    rows.text(label, y, 10, "\u0394AICc = " + display_number(rc.delta_aicc, 4), "dy=\"0.35em\"");
    y += kKeyRow;
  }
  if (rivals.size() > kMaxKeyRivals) {
    rows.text(label, y, 10, "\u2026 and " + std::to_string(rivals.size() - kMaxKeyRivals) + " more models",
              "dy=\"0.35em\"");
    y += kKeyRow;
  }
  const Box box{kKeyLeft, kTopPanel.top, kKeyRight, y - kKeyRow / 2 + 6};
  svg.rect(box, "#fafafa", "#bbbbbb");
  svg.s() += rows.s();
  return box.bottom;
}

void draw_parameters(Svg& svg, const FileOutcome& o, double top) {
  const Drawn r = drawn_of(o);
  const FileFit& f = o.result;
  Svg rows;
  double y = top + 18;
  const double left = kKeyLeft + 10;
  rows.text(left, y, 11, "Parameters \u00b1 standard error", "font-weight=\"bold\"");
  y += 18;
  for (std::size_t k = 0; k < static_cast<std::size_t>(r.nparam) && k < f.fit.params.size(); ++k) {
    std::string line = "P" + std::to_string(k + 1) + " " +
                       std::string(parameter_meaning(r.modelno, static_cast<int>(k))) + " = " +
                       display_number(f.fit.params[k], 6);
    if (!f.errors.abandoned && k < f.errors.separ.size()) line += " \u00b1 " + display_number(f.errors.separ[k], 3);
    rows.text(left, y, 11, line, "class=\"parameter\"");
    y += 16;
  }
  if (f.errors.abandoned) {
    rows.text(left, y, 10, "(error analysis abandoned)");
    y += 16;
  }
  rows.text(left, y, 11, "R\u00b2 = " + display_number(f.stats.rsq, 6));
  y += 16;
  svg.rect({kKeyLeft, top, kKeyRight, y - 6}, "#fafafa", "#bbbbbb");
  svg.s() += rows.s();
}

}  // namespace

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

std::string svg_figure(const FileOutcome& o, std::span<const RivalCurve> rivals) {
  if (!o.fitted) return {};
  const Drawn r = drawn_of(o);
  const FileFit& f = o.result;
  const auto n = static_cast<std::size_t>(std::max(r.ndata, 0));
  const bool levels = r.nxvar >= 2;
  const std::vector<Series> series = series_of(r);

  Range xr;
  for (std::size_t i = 0; i < n; ++i) xr.add(r.x1[i]);
  const std::vector<double> grid = even_grid(xr.lo, xr.hi, kCurvePoints);

  ModelCurve fitted(r.modelno, f.fit.params);
  std::vector<std::vector<double>> curves;
  for (const Series& s : series) curves.push_back(fitted.values(grid, s.level));

  std::vector<RivalDrawing> drawn;
  for (const RivalCurve& rc : rivals) {
    if (rc.modelno < 1 || rc.modelno > kModelCount) continue;
    ModelCurve model(rc.modelno, rc.params);
    RivalDrawing d{&rc, drawn.size(), model.nxvar() >= 2, {}};
    if (d.per_level) {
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
    data.add(r.y1[i]);
    if (i < f.stats.ycalc.size()) data.add(f.stats.ycalc[i]);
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
  for (std::size_t i = 0; i < n && i < f.resid.size(); ++i) rr.add(f.resid[i]);

  const Axis ax = nice_axis(xr.lo, xr.hi, 8);
  const Axis ay = nice_axis(yr.lo, yr.hi, 8);
  const Axis ar = nice_axis(rr.lo, rr.hi, 4);
  const Scale sx{ax.lo, ax.hi, kTopPanel.left, kTopPanel.right};
  const Scale sy{ay.lo, ay.hi, kTopPanel.bottom, kTopPanel.top};
  const Scale sr{ar.lo, ar.hi, kResidualPanel.bottom, kResidualPanel.top};

  const std::string name = model_name(r.modelno);
  Svg svg;
  std::string& s = svg.s();
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + std::to_string(kFigureWidth) +
       "\" height=\"" + std::to_string(kFigureHeight) + "\" viewBox=\"0 0 " + std::to_string(kFigureWidth) + " " +
       std::to_string(kFigureHeight) + "\" font-family=\"sans-serif\" fill=\"" + std::string(kInk) + "\">\n";
  s += "<title>" + xml_text(name + ": " + o.name) + "</title>\n";
  s += "<desc>Observed rates and fitted curves against X1, residuals below.</desc>\n<defs>\n";
  clip_path(svg, "top-panel", kTopPanel);
  s += "</defs>\n";
  svg.rect({0, 0, kFigureWidth, kFigureHeight}, "#ffffff", "");
  svg.text(kFigureWidth / 2.0, 28, 17, name, "text-anchor=\"middle\" font-weight=\"bold\"");
  svg.text(kFigureWidth / 2.0, 47, 12, tail(o.name, kFileNameWidth), "class=\"file\" text-anchor=\"middle\"");

  draw_axes(svg, kTopPanel, ax, ay, sx, sy, "tick-y", false);
  s += "<g clip-path=\"url(#top-panel)\">\n";
  for (const RivalDrawing& d : drawn) {
    for (std::size_t k = 0; k < d.curves.size(); ++k) {
      svg.polyline("rival", grid, d.curves[k], sx, sy, d.per_level ? colour(k) : kRivalGrey, 1.3,
                   kDashes[d.dash % kDashes.size()]);
    }
  }
  for (std::size_t k = 0; k < curves.size(); ++k) svg.polyline("curve", grid, curves[k], sx, sy, colour(k), 2, {});
  s += "</g>\n";
  for (std::size_t k = 0; k < series.size(); ++k) {
    for (std::size_t i : series[k].rows) svg.marker("marker", k, sx(r.x1[i]), sy(r.y1[i]), 3.5);
  }

  draw_axes(svg, kResidualPanel, ax, ar, sx, sr, "tick-r", true);
  svg.line(kResidualPanel.left, sr(0), kResidualPanel.right, sr(0), "#777777", 1.2, "class=\"zero\"");
  for (std::size_t k = 0; k < series.size(); ++k) {
    for (std::size_t i : series[k].rows) {
      if (i < f.resid.size() && std::isfinite(f.resid[i])) {
        svg.marker("residual", k, sx(r.x1[i]), sr(f.resid[i]), 3);
      }
    }
  }

  const double mid_x = (kTopPanel.left + kTopPanel.right) / 2;
  svg.text(mid_x, kResidualPanel.bottom + 40, 13, "[S] (X1)", "text-anchor=\"middle\"");
  rotated_title(svg, 24, (kTopPanel.top + kTopPanel.bottom) / 2, "rate (Y)");
  rotated_title(svg, 24, (kResidualPanel.top + kResidualPanel.bottom) / 2, "residual");

  const double legend_bottom = draw_legend(svg, series, levels, drawn);
  draw_parameters(svg, o, legend_bottom + 12);
  s += "</svg>\n";
  return std::move(s);
}

}  // namespace orvelant::batch
