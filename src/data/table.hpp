#pragma once
// A lab's table of rates: the header, the substrate, inhibitor and rate
// columns found in it, and its rows in groups, each group a data set of
// its own. Long tables (one row per measurement) and wide sheets (the
// substrate first, one column per inhibitor level or replicate).

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "io/csv_reader.hpp"

namespace orvelant {

// Whether the fit wants an inhibitor column.
enum class InhibitorUse {
  Needed,     // a model with X2
  Unused,     // a model of X1 alone: an inhibitor column is not looked for
  IfPresent,  // the comparison: the columns decide the candidates
};

struct TableOptions {
  std::optional<char> delimiter;  // none: from the header line
  bool decimal_comma = false;     // forced; otherwise on with a semicolon delimiter
  std::optional<std::string> substrate, inhibitor, rate;  // headers named by the user
  std::vector<std::string> by;                            // group columns
  std::optional<std::string> sd;                          // a column of the rates' standard deviations
  bool wide = false;
  InhibitorUse inhibitor_use = InhibitorUse::Needed;
  // The substrate's column holds an inhibitor's concentrations (a model of
  // the inhibitor alone): it is found by the inhibitor's header words.
  bool x1_is_inhibitor = false;
  CsvLimits limits;
};

struct TableGroup {
  std::vector<std::string> key;      // the by columns' values
  std::vector<double> s, i, v;       // rows in table order (i empty without an inhibitor)
  std::vector<double> sd;            // with an sd column: each row's, NaN where the cell is missing
  std::vector<long> lines;           // the line each row came from
  std::vector<long> left_out;        // lines of rows left out for a missing value
};

struct Table {
  std::vector<std::string> header;
  char delimiter = ',';
  std::vector<std::string> by;   // the group columns as headed
  std::string substrate, rate;   // the columns used, as headed
  std::optional<std::string> inhibitor;
  std::vector<TableGroup> groups;
};

// Why a table cannot be read: a usage error (a column that cannot be
// found) or a refusal of the table's contents.
struct TableProblem {
  enum class Kind { Usage, Refused };
  Kind kind = Kind::Refused;
  std::string message;
  long line = 0;  // 0 when no line is to blame
};

using TableRead = std::variant<Table, TableProblem>;

TableRead read_table(CsvReader& reader, const TableOptions& options);

// Header words compared without letter case, blanks and a trailing unit in
// parentheses or brackets: "[S] (uM)" is "[s]".
std::string header_word(std::string_view name);

// Whether a header names the substrate, the inhibitor or the rate as a
// table's header would be found without --s, --i or --v.
enum class ColumnRole { Substrate, Inhibitor, Rate };
bool names_role(std::string_view header, ColumnRole role);

// A cell's number: C-locale form read as the data files' numbers are, with
// a decimal comma where decimal_comma says; surrounding blanks ignored.
std::optional<double> cell_number(std::string_view cell, bool decimal_comma);

// Cells that mark a missing value: empty, NA, NaN, nan, N/A, #N/A, - or ?????.
bool is_missing_cell(std::string_view cell);

}  // namespace orvelant
