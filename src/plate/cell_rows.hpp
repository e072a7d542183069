#pragma once
// What the plate readers take in and give back: the rows of a delimited text,
// each split into its cells and carrying its line number (the table reader
// makes them), and the error a bad file gets, naming the file and the line.

#include <cstddef>
#include <string>
#include <vector>

namespace orvelant {

struct CellRow {
  std::size_t line = 0;  // 1-based line of the text where the row starts
  std::vector<std::string> cells;
};

struct CellText {
  std::vector<CellRow> rows;
  bool decimal_comma = false;  // numbers written 0,25 (the table reader decides)
};

struct PlateInputError {
  std::string file;
  std::size_t line = 0;  // 0 when the problem is the whole file
  std::string message;
};

// "FILE, line N: message" (or "FILE: message" without a line).
std::string describe(const PlateInputError& error);

// True when every cell of the row is empty or blank.
bool is_empty_row(const CellRow& row);

}  // namespace orvelant
