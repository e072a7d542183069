#pragma once
// A read or map file's bytes as rows of cells: the table reader splits them
// (byte-order mark, quoting, CRLF, LF or CR line ends, the delimiter found
// from the first line or given), so reads, maps and tables share one reader.

#include <optional>
#include <string_view>
#include <variant>

#include "plate/cell_rows.hpp"

namespace orvelant {

struct PlateTextOptions {
  std::optional<char> delimiter;  // none: the one the first line uses most
  bool decimal_comma = false;     // forced; otherwise on with a semicolon delimiter, as for tables
};

// Refused, with the file and the line, where the table reader stops (a
// quote left open, a field or record too long).
std::variant<CellText, PlateInputError> read_cell_text(std::string_view file, std::string_view bytes,
                                                       const PlateTextOptions& options);

}  // namespace orvelant
