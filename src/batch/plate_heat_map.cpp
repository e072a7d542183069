/*
 * Builds one plate's figure as a string of HTML and SVG, which the caller places in the page.
 * plate_heat_map first gathers the wells and the warnings into one map of cells keyed by well
 * name, taking the lowest and highest rate on the way, then walks the grid and looks each position
 * up. Wells and legend share one colour scale, and wells and key share one set of marks, so a
 * change to either shows in both places. The table of flagged wells comes last, straight from the
 * plate's wells.
 */
#include "batch/plate_heat_map.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "batch/html_report.hpp"
#include "batch/result_text.hpp"

namespace orvelant::batch {
namespace {

// Viridis at five points: sequential, readable in every common colour-vision
// deficiency and in grey.
constexpr std::array<std::array<int, 3>, 5> kStops{{{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}}};
constexpr int kLegendSteps = 20;

std::string num(double v) { return std::isfinite(v) ? number_chars(v, std::chars_format::general, 4) : "\u2014"; }

// t runs from 0 to 1 over the stops, with a straight line between neighbours. For t = 0.3, at is
// 1.2, so k = 1 and f = 0.2, and the colour lies a fifth of the way from the second stop to the
// third: 54, 95, 139, or #365f8b.
std::string colour(double t) {
  // The finite test comes first because clamp hands a NaN back unchanged, and the cast below needs
  // a number in range.
  t = std::clamp(std::isfinite(t) ? t : 0.5, 0.0, 1.0);
  const double at = t * static_cast<double>(kStops.size() - 1);
  // At t = 1 the cast gives 4, the last stop; holding k at 3 keeps kStops[k + 1] inside the array,
  // and f = 1 then yields that last stop exactly.
  const std::size_t k = std::min(static_cast<std::size_t>(at), kStops.size() - 2);
  const double f = at - static_cast<double>(k);
  // Room for seven characters and the closing null: each channel lies between two stops, so it
  // takes two hex digits.
  char s[8];
  int c[3];
  for (int i = 0; i < 3; ++i) {
    c[i] = static_cast<int>(std::lround(kStops[k][i] + f * (kStops[k + 1][i] - kStops[k][i])));
  }
  std::snprintf(s, sizeof s, "#%02x%02x%02x", c[0], c[1], c[2]);
  return s;
}

std::string flags_text(RateFlags flags) {
  std::string s;
  for (std::string_view name : flag_names(flags)) s += (s.empty() ? "" : ", ") + std::string(name);
  return s;
}

enum class WellState { Rated, Blank, NoRate, NotMapped, NotRead, Absent };

// well points into the plate's own list, which must outlive the cell. It stays null for a position
// known from a warning alone or not at all; Rated and Blank are set together with it, so
// cell_title may follow it unchecked for those two.
struct Cell {
  WellState state = WellState::Absent;
  const PlateWell* well = nullptr;
};

std::string cell_title(WellName name, const Cell& c) {
  std::string s = well_text(name) + ": ";
  switch (c.state) {
    case WellState::Rated: s += "rate " + num(c.well->rate.rate); break;
    case WellState::Blank: s += "blank, rate " + num(c.well->rate.rate) + " (not corrected)"; break;
    case WellState::NoRate: s += "no rate"; break;
    case WellState::NotMapped: s += "read but not in the map"; break;
    case WellState::NotRead: s += "in the map but not read"; break;
    case WellState::Absent: s += "no well"; break;
  }
  if (c.well && c.well->rate.flags.any()) s += "; flags " + flags_text(c.well->rate.flags);
  return s;
}

std::string rect(int x, int y, int w, int h, std::string_view fill) {
  return "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(w) +
         "\" height=\"" + std::to_string(h) + "\" fill=\"" + std::string(fill) + "\" stroke=\"#8c8c8c\"/>";
}

// content goes in unescaped, so callers pass numbers, row letters or fixed words; text from a file
// would need html_text first.
std::string text(double x, double y, std::string_view anchor, int size, std::string_view content) {
  return "<text x=\"" + number_chars(x) + "\" y=\"" + number_chars(y) + "\" text-anchor=\"" + std::string(anchor) +
         "\" font-size=\"" + std::to_string(size) + "\">" + std::string(content) + "</text>";
}

// The mark of a state that colour does not tell, inside the square at x, y of side c.
std::string mark(WellState state, int x, int y, int c, std::string_view hatch) {
  const std::string x0 = std::to_string(x + c / 4), x1 = std::to_string(x + c - c / 4);
  const std::string y0 = std::to_string(y + c / 4), y1 = std::to_string(y + c - c / 4);
  switch (state) {
    case WellState::Blank:
      return rect(x, y, c, c, "#ffffff") + text(x + c / 2.0, y + c * 0.7, "middle", c / 2, "B");
    case WellState::NoRate:
      return rect(x, y, c, c, "#dddddd") + "<line x1=\"" + x0 + "\" y1=\"" + std::to_string(y + c / 2) + "\" x2=\"" +
             x1 + "\" y2=\"" + std::to_string(y + c / 2) + "\" stroke=\"#333333\" stroke-width=\"2\"/>";
    case WellState::NotMapped: return rect(x, y, c, c, "url(#" + std::string(hatch) + ")");
    case WellState::NotRead:
      return rect(x, y, c, c, "#ffffff") + "<path d=\"M" + x0 + " " + y0 + "L" + x1 + " " + y1 + "M" + x1 + " " + y0 +
             "L" + x0 + " " + y1 + "\" stroke=\"#333333\" stroke-width=\"1.5\"/>";
    case WellState::Absent: return rect(x, y, c, c, "#f4f4f4");
    case WellState::Rated: break;
  }
  return "";
}

// A black triangle edged in white in the top right corner: seen on every colour of the scale.
std::string flag_mark(int x, int y, int c) {
  // With c = 28 the legs are 14 long and the corners fall at (x + 13, y + 1), (x + 27, y + 1) and
  // (x + 27, y + 15), one unit inside the square's edge.
  const int r = x + c - 1, t = y + 1, l = std::max(2, c / 2);
  return "<path class=\"flag\" d=\"M" + std::to_string(r - l) + " " + std::to_string(t) + "L" + std::to_string(r) + " " +
         std::to_string(t) + "L" + std::to_string(r) + " " + std::to_string(t + l) +
         "Z\" fill=\"#000000\" stroke=\"#ffffff\" stroke-width=\"1\"/>";
}

}  // namespace

std::string plate_heat_map(const PlateRates& plate, std::size_t index) {
  const int rows = plate_rows(plate.size), cols = plate_columns(plate.size);
  const int c = plate.size == PlateSize::Wells96 ? 28 : 18;
  const int font = plate.size == PlateSize::Wells96 ? 11 : 9;
  const int gx = 30, gy = 24;
  const std::string id = "plate-" + std::to_string(index + 1);
  const std::string hatch = id + "-hatch";

  std::map<WellName, Cell> cells;
  // The range starts inside out, so the first rate sets both ends; with no rate at all lo stays
  // above hi, which the legend tests for.
  double lo = INFINITY, hi = -INFINITY;
  for (const PlateWell& w : plate.wells) {
    const bool rated = std::isfinite(w.rate.rate);
    // blank is tested before the rate, so a blank without a rate still shows as a blank.
    cells[w.well] = {w.blank ? WellState::Blank : rated ? WellState::Rated : WellState::NoRate, &w};
    if (!w.blank && rated) {
      lo = std::min(lo, w.rate.rate);
      hi = std::max(hi, w.rate.rate);
    }
  }
  for (const PlateWarning& w : plate.warnings) {
    // A well not listed above gets a new cell with a null well; one that is listed keeps its
    // pointer and takes the warning's state.
    cells[w.well].state = w.kind == PlateWarning::Kind::ReadNotMapped ? WellState::NotMapped : WellState::NotRead;
  }
  // A single rate, or equal ones, would divide by zero here, so they take the middle of the scale.
  const auto scaled = [&](double v) { return hi > lo ? (v - lo) / (hi - lo) : 0.5; };

  const int gw = cols * c, gh = rows * c;
  const int lx = gx + gw + 24, lw = 16;
  const int key_y = gy + gh + 18, key_w = 150;
  // The first width leaves 86 units for the scale's numbers, the second fits three key columns. A
  // 96-well plate has lx = 390, so the width is max(492, 480) = 492 and the height 266 + 44 + 4 =
  // 314.
  const int width = std::max(lx + lw + 86, gx + 3 * key_w), height = key_y + 2 * 22 + 4;
  const std::string name = html_text(plate.plate);

  std::string s = "<figure class=\"plate\" id=\"" + id + "\">\n<svg role=\"img\" class=\"heat-map\" viewBox=\"0 0 " +
                  std::to_string(width) + " " + std::to_string(height) + "\" width=\"" + std::to_string(width) +
                  "\" height=\"" + std::to_string(height) + "\" font-family=\"sans-serif\" aria-labelledby=\"" + id +
                  "-title\">\n<title id=\"" + id + "-title\">Rates of plate " + name + ", " +
                  std::to_string(rows * cols) + " wells</title>\n";
  // Ids are shared by the whole page, so each plate names its own hatch; under one common id,
  // url(#...) could find another plate's pattern.
  s += "<defs><pattern id=\"" + hatch +
       "\" patternUnits=\"userSpaceOnUse\" width=\"6\" height=\"6\" patternTransform=\"rotate(45)\">"
       "<rect width=\"6\" height=\"6\" fill=\"#ffffff\"/><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#555555\" "
       "stroke-width=\"2\"/></pattern></defs>\n";
  for (int col = 1; col <= cols; ++col) {
    s += text(gx + (col - 0.5) * c, gy - 6, "middle", font, std::to_string(col));
  }
  for (int row = 0; row < rows; ++row) {
    s += text(gx - 6, gy + (row + 0.5) * c + font * 0.35, "end", font, std::string(1, static_cast<char>('A' + row)));
  }
  s += "\n";
  for (int row = 0; row < rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const WellName wn{row, col};
      const auto found = cells.find(wn);
      const Cell cell = found == cells.end() ? Cell{} : found->second;
      const int x = gx + (col - 1) * c, y = gy + row * c;
      s += "<g class=\"well\"><title>" + html_text(cell_title(wn, cell)) + "</title>";
      s += cell.state == WellState::Rated ? rect(x, y, c, c, colour(scaled(cell.well->rate.rate)))
                                          : mark(cell.state, x, y, c, hatch);
      if (cell.well && cell.well->rate.flags.any()) s += flag_mark(x, y, c);
      s += "</g>\n";
    }
  }
  // The scale, largest at the top.
  s += "<g class=\"legend\"><title>Scale: rate from " + num(lo) + " to " + num(hi) + "</title>";
  // Each bar takes the colour at its middle, so t goes from 0.975 at the top down to 0.025. The
  // extra half unit of height makes neighbours overlap, which keeps seams from showing between
  // them.
  const double step = static_cast<double>(gh) / kLegendSteps;
  for (int k = 0; k < kLegendSteps; ++k) {
    const double t = 1.0 - (k + 0.5) / kLegendSteps;
    s += "<rect x=\"" + std::to_string(lx) + "\" y=\"" + number_chars(gy + k * step) + "\" width=\"" +
         std::to_string(lw) + "\" height=\"" + number_chars(step + 0.5) + "\" fill=\"" + colour(t) + "\"/>";
  }
  s += "<rect x=\"" + std::to_string(lx) + "\" y=\"" + std::to_string(gy) + "\" width=\"" + std::to_string(lw) +
       "\" height=\"" + std::to_string(gh) + "\" fill=\"none\" stroke=\"#8c8c8c\"/>";
  const bool any = lo <= hi;
  s += text(lx + lw + 4, gy + font * 0.7, "start", font, any ? num(hi) : "no rates");
  if (any) {
    s += text(lx + lw + 4, gy + gh / 2.0 + font * 0.35, "start", font, num((lo + hi) / 2));
    s += text(lx + lw + 4, gy + gh, "start", font, num(lo));
  }
  s += text(lx, gy - 6, "start", font, "rate") + "</g>\n";
  // What colour does not tell.
  const std::pair<WellState, std::string_view> keys[] = {{WellState::Blank, "blank"},
                                                         {WellState::NotMapped, "not in the map"},
                                                         {WellState::NotRead, "not read"},
                                                         {WellState::NoRate, "no rate"},
                                                         {WellState::Absent, "no well"},
                                                         {WellState::Rated, "flagged"}};
  s += "<g class=\"key\">";
  for (std::size_t k = 0; k < std::size(keys); ++k) {
    const int x = gx + static_cast<int>(k % 3) * key_w, y = key_y + static_cast<int>(k / 3) * 22;
    // Rated stands for a flagged well here: a square in the middle colour with the corner mark,
    // drawn apart because mark returns nothing for Rated.
    s += keys[k].first == WellState::Rated ? rect(x, y, 16, 16, colour(0.5)) + flag_mark(x, y, 16)
                                           : mark(keys[k].first, x, y, 16, hatch);
    s += text(x + 22, y + 12, "start", font, keys[k].second);
  }
  s += "</g>\n</svg>\n<figcaption>Plate " + name + ": each well's rate";
  if (plate.blanks > 0) {
    s += " less the mean of " + std::to_string(plate.blanks) + (plate.blanks == 1 ? " blank" : " blanks") + " (" +
         num(plate.blank_slope) + ")";
  }
  s += "; flagged wells carry a black corner</figcaption>\n</figure>\n";

  std::string table;
  for (const PlateWell& w : plate.wells) {
    // Flagged blanks and flagged wells without a rate are listed too, the latter with a dash for
    // the rate.
    if (!w.rate.flags.any()) continue;
    table += "<tr><th scope=\"row\">" + well_text(w.well) + "</th><td>" + html_text(flags_text(w.rate.flags)) +
             "</td><td class=\"num\">" + num(w.rate.rate) + "</td></tr>\n";
  }
  if (table.empty()) return s + "<p>No well of plate " + name + " is flagged.</p>\n";
  return s + "<div class=\"wide\"><table class=\"flagged\"><caption>Flagged wells of plate " + name +
         "</caption>\n<thead><tr><th scope=\"col\">Well</th><th scope=\"col\">Flags</th><th scope=\"col\">Rate</th>"
         "</tr></thead>\n<tbody>\n" +
         table + "</tbody></table></div>\n";
}

}  // namespace orvelant::batch
