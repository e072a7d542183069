/*
 * Words an input error for display and tells blank rows from filled ones.
 */
#include "plate/cell_rows.hpp"

namespace orvelant {

std::string describe(const PlateInputError& error) {
  if (error.line == 0) return error.file + ": " + error.message;
  return error.file + ", line " + std::to_string(error.line) + ": " + error.message;
}

bool is_empty_row(const CellRow& row) {
  for (const auto& cell : row.cells) {
    for (char c : cell) {
      if (c != ' ' && c != '\t') return false;
    }
  }
  // A row with no cells at all also ends here.
  return true;
}

}  // namespace orvelant
