#pragma once
// Where the rows of one analysis come from. A source reads itself into a
// record and says what it found wrong as values; the analysis does not ask
// whether the rows were a file, a group of a table's rows or data sets
// joined for one fit: each of those is a source of its own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_import.hpp"
#include "io/line_source.hpp"
#include "record/run_record.hpp"

namespace orvelant {

struct SourceRead {
  RunRecord rec;      // the read buffers and counts filled
  ReadReport report;  // what the reading found, in order
  // For the messages: the line a value that is not a number stands on, and
  // whether no line holds more than blanks (looked at only when the model
  // number is not one).
  std::string quoted_line;
  bool blank = false;
};

class DataSource {
 public:
  virtual ~DataSource() = default;
  // The name the results give.
  virtual std::string name() const = 0;
  virtual SourceRead read() const = 0;
};

// The lines of a data file, as a stream from the file or split from its text
// in memory: read as far as the reader looks, and again from the top by
// each of its scans.
class DataFileLines : public DataSource {
 public:
  DataFileLines(std::string name, LineSource& lines) : name_(std::move(name)), lines_(lines) {}
  std::string name() const override { return name_; }
  SourceRead read() const override;

 private:
  std::string name_;
  LineSource& lines_;
};

}  // namespace orvelant
