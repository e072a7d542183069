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
#include "record/run_record.hpp"

namespace orvelant {

struct SourceRead {
  RunRecord rec;                   // the read buffers and counts filled
  ReadReport report;               // what the reading found, in order
  std::vector<std::string> lines;  // the source's text lines, for messages that quote one
};

class DataSource {
 public:
  virtual ~DataSource() = default;
  // The name the results give.
  virtual std::string name() const = 0;
  virtual SourceRead read() const = 0;
};

// The text of a data file, already read.
class DataFileText : public DataSource {
 public:
  DataFileText(std::string name, std::string_view bytes);
  std::string name() const override { return name_; }
  SourceRead read() const override;

 private:
  std::string name_;
  std::vector<std::string> lines_;
};

}  // namespace orvelant
