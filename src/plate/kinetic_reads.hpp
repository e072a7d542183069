#pragma once
// A kinetic read: one plate's signals over time, in the layout plate readers
// export (a header row; the time column; perhaps a temperature column; one
// column per well, headed by its name), read from rows of cells.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plate/cell_rows.hpp"
#include "plate/cell_values.hpp"
#include "plate/well_names.hpp"

namespace orvelant {

struct WellTrace {
  WellName well;
  std::vector<Reading> readings;  // one per time point
};

struct KineticReads {
  std::string plate;
  std::vector<double> times;         // seconds, increasing
  std::vector<std::size_t> lines;    // the line of each time point
  std::vector<double> temperatures;  // empty without the column; NaN where a cell is empty
  std::vector<WellTrace> wells;      // in the header's order
  PlateSize size = PlateSize::Wells96;
};

// The first row that is not empty is the header. Refused, with the file and
// the line: no time column or two of them, a header cell that is no well name
// (or a well twice), a time that is not a time or not after the one before, a
// well's cell that is neither a number nor a missing or out-of-range token, a
// value beyond the header's columns, a read without rows. Empty rows are
// skipped; a short row leaves its last wells missing.
std::variant<KineticReads, PlateInputError> read_kinetic_reads(std::string_view file, std::string_view plate,
                                                               const CellText& text);

}  // namespace orvelant
