#pragma once
// Rows of cells from a small text for the plate tests: lines split at LF (a
// CR before it dropped), cells at the delimiter, no quoting. Only fixtures
// written for these tests go through it; files come through the table reader.

#include <string>
#include <string_view>

#include "plate/cell_rows.hpp"

namespace orvelant::testing {

inline CellText cells_of(std::string_view text, char delimiter = ',', bool decimal_comma = false) {
  CellText out;
  out.decimal_comma = decimal_comma;
  std::size_t line = 1;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(at, end - at);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    CellRow row{line, {}};
    std::size_t c = 0;
    while (true) {
      const std::size_t d = l.find(delimiter, c);
      row.cells.emplace_back(l.substr(c, d == std::string_view::npos ? std::string_view::npos : d - c));
      if (d == std::string_view::npos) break;
      c = d + 1;
    }
    out.rows.push_back(std::move(row));
    at = end + 1;
    ++line;
  }
  return out;
}

}  // namespace orvelant::testing
