/*
 * Runs a file's bytes through the table reader and collects its records as numbered rows, giving
 * up the rows already read when the reader reports an error.
 */
#include "plate/plate_text.hpp"

#include <string>
#include <vector>

#include "io/csv_reader.hpp"

namespace orvelant {

std::variant<CellText, PlateInputError> read_cell_text(std::string_view file, std::string_view bytes,
                                                       const PlateTextOptions& options) {
  CsvReader reader(text_source(bytes));
  const char delimiter = options.delimiter ? *options.delimiter : reader.detect_delimiter();
  reader.set_delimiter(delimiter);
  CellText text;
  // A semicolon delimiter turns the decimal comma on whether it was given or detected; the option
  // can force it on, not off.
  text.decimal_comma = options.decimal_comma || delimiter == ';';
  std::vector<std::string> fields;
  while (true) {
    const CsvStatus status = reader.next(fields);
    if (status == CsvStatus::End) break;
    if (status == CsvStatus::Error) {
      return PlateInputError{std::string(file), static_cast<std::size_t>(reader.line()), reader.error()};
    }
    text.rows.push_back({static_cast<std::size_t>(reader.line()), fields});
  }
  return text;
}

}  // namespace orvelant
