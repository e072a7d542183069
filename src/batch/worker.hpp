#pragma once
// The work on one operand file, done side by side with the others: the fit
// (and the profile or the comparison when asked for), its figure, and its
// bytes in the run's format.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_fit.hpp"
#include "batch/config.hpp"
#include "batch/result_writer.hpp"
#include "batch/table_fit.hpp"

namespace orvelant::batch {

// One file an operand stands for; a folder without data files, or standard
// input named twice, is a refusal of its own.
struct Job {
  DataSource source;
  std::optional<std::string> refusal;
  std::shared_ptr<const TableGroupJob> group;  // a table's group, read already
  std::string figure_name;                      // as the figure folder names it
};

// The files of the operands in their order, a table's groups in theirs;
// standard input is read here, and so are the tables. usage is set when a
// table's columns cannot be found.
struct Operands {
  std::vector<Job> jobs;
  std::optional<std::string> usage;
};
Operands expand_operands(const std::vector<std::string>& operands, std::istream& in, const TableConfig& tables = {});

// The figure name of a table's group: the table's name without .csv or
// .tsv, then "-column=value" for each group column.
std::string group_figure_name(const std::string& table, const TableGroupJob& g);

// What the run writes of one file.
struct FileWork {
  std::string bytes;  // in the run's format
  bool fitted = false;
  std::string name;
  std::string message;  // why the file was refused
  std::string figure;   // the SVG document, when figures are asked for
  std::string figure_name;
};

class Worker {
 public:
  Worker(const BatchConfig& config, const ResultWriter& writer) : config_(config), writer_(writer) {}

  // Thread-safe: changes nothing but what it returns.
  FileWork operator()(const Job& job) const;

 private:
  FileResult result_of(const Job& job) const;

  const BatchConfig& config_;
  const ResultWriter& writer_;
};

}  // namespace orvelant::batch
