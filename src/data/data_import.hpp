#pragma once
// The data file reader: model number, estimates, bounds and data rows. It
// returns what it found wrong as values; each front end says it its way.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "io/line_source.hpp"
#include "record/run_record.hpp"

namespace orvelant {

enum class ReadProblem {
  CouldNotOpen,       // the file's lines could not be had
  NoData,             // no line other than blanks
  ModelNumber,        // the model number is not one of the catalogue's (the reading ends)
  ParameterCount,     // the estimates line has not the model's number of words (the reading ends)
  TooManyParameters,  // the model has more than 5 parameters: no estimates read
  TooManyBounds,      // the same for the bounds
  TooManyXVariables,  // the model has no 1 to 3 X columns: no rows read
  NotANumber,         // a value that does not read as a number (the reading ends)
  LongLine,           // a line longer than the source allows (the reading ends; the only finding)
};

struct ReadDiagnostic {
  ReadProblem problem;
  int line = 0;         // for NotANumber and LongLine: the line, 1-based
  std::string message;  // for NotANumber: what the list reader says
};

// What a reading found, in the order it found it, and the words of the
// estimates line (-1 when the lines hold none).
struct ReadReport {
  std::vector<ReadDiagnostic> diagnostics;
  int columns = -1;
};

// How the estimates line is counted against the model's parameters: its
// blank-separated words (the dialogue's rule, under which "0.1,200" is one),
// or the values a free-form read finds on it (the batch program's).
enum class EstimateCount { Words, Values };

// Reads the file's lines (nullopt: the file could not be read) into the
// record's buffers and counts; leaves untouched what the lines do not reach.
ReadReport import_data_lines(const std::optional<std::vector<std::string>>& lines, RunRecord& rec, int max_model,
                             EstimateCount count = EstimateCount::Words);

// The same over a source of lines, each of the reader's scans from the top:
// the counting, the column count and the reading stop where they have what
// they use, so lines after that are never read.
ReadReport import_data_lines(LineSource& lines, RunRecord& rec, int max_model,
                             EstimateCount count = EstimateCount::Words);

// Lines of the file's text from the top up to the first one that is empty or
// begins with a double-quote mark, a number sign or an apostrophe (first 100
// characters).
int count_file_rows(const std::vector<std::string>& lines);
int count_file_rows(LineSource& lines);

// Words of the estimates line before any "!"; CouldNotOpen when there are
// no lines, NoData when none is other than blank.
std::variant<int, ReadProblem> file_column_count(const std::optional<std::vector<std::string>>& lines,
                                                 EstimateCount count = EstimateCount::Words);
std::variant<int, ReadProblem> file_column_count(LineSource& lines, EstimateCount count = EstimateCount::Words);

// Blank-separated words before the first "!"; tabs, unprintable characters
// and white space count as blanks.
int s_col_count(std::string_view text);

}  // namespace orvelant
