#pragma once
// The work on one operand file, done side by side with the others: the fit
// (and the profile or the comparison when asked for), its figure, and its
// bytes in the run's format.

#include <cstddef>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_fit.hpp"
#include "batch/config.hpp"
#include "batch/figure_files.hpp"
#include "batch/html_report.hpp"
#include "batch/result_writer.hpp"
#include "batch/table_fit.hpp"
#include "io/directory_listing.hpp"

namespace orvelant::batch {

// One file an operand stands for; a folder without data files, or standard
// input named twice, is a refusal of its own.
struct Job {
  DataSource source;
  std::optional<std::string> refusal;
  std::shared_ptr<const TableGroupJob> group;  // a table's group, read already
  std::string figure_name;                     // as the figure folder names it
};

// The files the operands stand for, in their order, kept packed: a run over
// a million files holds their names and little else. A job that is more
// than a path (a refusal, standard input, a table's group) is kept whole.
class JobList {
 public:
  void add_path(std::string_view path);
  // Room for n more paths of `bytes` bytes in all.
  void reserve_paths(std::size_t n, std::size_t bytes) { paths_.reserve_more(n, bytes); }
  void add(Job job);
  // Keeps only part k (1-based) of n: the jobs from floor((k-1)T/n) up to
  // floor(kT/n) of the T there are, so the parts in order are the whole.
  void keep_part(int k, int n);

  std::size_t size() const { return last_ - first_; }
  Job operator[](std::size_t i) const;
  // The name job i's figure is named from.
  std::string_view figure_name(std::size_t i) const;

 private:
  NameList paths_;                    // every job's figure name; a plain path's is all it has
  std::map<std::size_t, Job> whole_;  // by index among all jobs
  std::size_t first_ = 0;
  std::size_t last_ = 0;
};

// The longest name a --files-from list may hold: the longest path Linux
// takes (PATH_MAX), so that a list without line ends is refused early.
inline constexpr std::size_t kLongestListedName = 4096;

// What the operands name, in order: each file, each folder's *.dat files, a
// table's groups in theirs, standard input once; the tables are read here.
class OperandExpansion {
 public:
  OperandExpansion(std::istream& in, const TableConfig& tables) : in_(in), tables_(tables) {}
  // The usage error when a table's columns cannot be found. folder: whether
  // the operand is a folder, where that was looked up already.
  std::optional<std::string> add(const std::string& operand, std::optional<bool> folder = std::nullopt);
  // The names of a --files-from list ("-": standard input), one an entry
  // ended by a line end (a CR before it dropped) or a NUL byte, empty ones
  // passed over; read as a stream. The reason when it cannot be read or a
  // name is longer than kLongestListedName.
  std::optional<std::string> read_list(const std::string& list, bool null_separated, std::vector<std::string>& names);
  // Those names, each taken as an operand; a long list has its folders
  // looked up on up to `threads` threads first.
  std::optional<std::string> add_listed(const std::vector<std::string>& names, unsigned threads = 1);
  JobList& jobs() { return jobs_; }

 private:
  std::istream& in_;
  const TableConfig& tables_;
  bool stdin_used_ = false;
  JobList jobs_;
};

// The jobs of the operands, in their order, or the usage error.
struct Operands {
  JobList jobs;
  std::optional<std::string> usage;
};
Operands expand_operands(const std::vector<std::string>& operands, std::istream& in, const TableConfig& tables = {});

// The figure name of a table's group: the table's name without .csv or
// .tsv, then "-column=value" for each group column.
std::string group_figure_name(const std::string& table, const TableGroupJob& g);

// A job's own fit: a refusal as it is, a table's group with the tables'
// model (profiled when asked, in the units it was fitted in), a data file
// with the model chosen for every file or else its own. ready: models
// compiled already.
FileOutcome fit_job(const Job& job, const BatchConfig& config, bool want_text, bool profile = false,
                    const ReadyModels* ready = nullptr);

// What the run writes of one file.
struct FileWork {
  std::string bytes;  // in the run's format
  bool fitted = false;
  std::string name;
  std::string message;  // why the file was refused
  std::string figure;   // the SVG document, when the run writes it
  std::string figure_name;
  std::optional<FigureOutcome> figure_written;  // when the worker wrote it
  std::optional<ReportPart> report;             // its part of the page, with --report
  bool out_of_memory = false;                   // refused for want of memory
};

class Worker {
 public:
  // figures: where the figures go, or null.
  Worker(const BatchConfig& config, const ResultWriter& writer, const FigureFolder* figures)
      : config_(config), writer_(writer), figures_(figures) {}

  // The file at position index in operand order. Thread-safe: changes
  // nothing but what it returns.
  FileWork operator()(const Job& job, std::size_t index) const;

 private:
  FileResult result_of(const Job& job) const;

  const BatchConfig& config_;
  const ResultWriter& writer_;
  const FigureFolder* figures_;
  const ReadyModels ready_;  // compiled before the first file, read by every worker
};

}  // namespace orvelant::batch
