#pragma once
// One data file fitted without a dialogue: the checks that name what is
// wrong with a file, then the same reader, model, fit and report as the
// interactive run.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/derived_values.hpp"
#include "batch/profile.hpp"
#include "batch/read_file.hpp"
#include "fit/bounds.hpp"
#include "io/line_source.hpp"
#include "io/text_file.hpp"
#include "record/model_catalogue.hpp"
#include "record/run_record.hpp"
#include "report/analyse.hpp"
#include "report/fit_report.hpp"

namespace orvelant::batch {

// Where a data file comes from: a path, or the bytes read from standard input.
struct DataSource {
  std::string name;                 // as the results name it
  std::string path;                 // empty for standard input
  std::optional<std::string> text;  // standard input's bytes
};

struct FileOutcome {
  std::string name;
  bool fitted = false;
  std::string message;  // why the file was refused
  ReadFile read;        // when fitted
  DataRows fitted_rows;  // in the order the fit sorted them
  MaskBounds mb;
  FileFit result;
  std::string text;                      // the interactive lines from the model name through the plot's legend
  std::optional<ProfileLimits> profile;  // when asked for
  // A table's group: its --by columns and their values, in order.
  std::vector<std::pair<std::string, std::string>> group;
  std::vector<std::string> notes;  // what the results say of a table's rows and units
  // The fit's own warnings, found where the fit ran, when that was in other
  // units than the outcome's (a scaled table group): the at-bound and
  // exact-fit tests have absolute parts that a change of units would move.
  std::optional<std::vector<std::string>> fit_findings;
  std::vector<std::string> read_warnings;  // what the reading passed over
  std::vector<DerivedValue> derived;       // kcat, kcat/Km, Ki, when the assay's values give them
};

// "FILE [compound=A, plate=2]" for a table's group, the name alone otherwise.
std::string shown_name(const std::string& name, const std::vector<std::pair<std::string, std::string>>& group);
inline std::string shown_name(const FileOutcome& o) { return shown_name(o.name, o.group); }

// The stream's bytes to its end; nullopt when a line is longer than
// kLongestLine, why then naming the line, or the stream fails.
std::optional<std::string> read_data_stream(std::istream& in, std::string& why);

// Why a data file is refused, as the results say it; the reason a line too long gives.
std::string refusal_reason(const Refusal& r);
std::string long_line_reason(int line);

// A data source's lines for the reader: a file read as a stream, as far
// as the reader looks; standard input's bytes split as they are looked at.
class SourceLines {
 public:
  explicit SourceLines(const DataSource& source);
  // Why there are no lines to read (no such file, an empty one, ...).
  const std::optional<std::string>& refused() const { return refused_; }
  LineSource& lines() { return file_ ? static_cast<LineSource&>(*file_) : *text_; }
  // Once read: why what the reader made of the lines cannot stand (a line
  // too long, a failed read, an empty file), whatever it found besides.
  std::optional<std::string> cut_short() const;

 private:
  std::optional<FileLines> file_;
  std::optional<TextLines> text_;
  std::optional<std::string> refused_;
};

// Reads, checks and fits one file. With want_text the interactive report's
// lines are kept in text. The models in ready are not compiled again.
FileOutcome fit_source(const DataSource& source, bool want_text, const ReadyModels* ready = nullptr);

// The fit of a record as the reader leaves it (model, estimates, bounds and
// rows in its buffers) into o, as fit_source fits a file once read.
// With law, the record's model is that definition, not its model number.
void fit_read(RunRecord& rec, bool want_text, FileOutcome& o, std::shared_ptr<const ModelDefinition> law = {});

// The batch's finish of a data file's fit: polished at its bounds, a held
// parameter without errors (as fit_source finishes a file).
void finish_at_bounds(RunRecord& rec, FileOutcome& o);

// Builds and sorts the record's arrays from its read buffers, puts the
// constants, prepares the model and fits it from the record's estimates,
// silently. The reason when it cannot.
std::optional<std::string> fit_read_record(RunRecord& rec, const MaskBounds& mb, FileFit& result);

// The same for a model given by its definition: the record's counts,
// constants and equation are the definition's.
std::optional<std::string> fit_definition_record(RunRecord& rec, const ModelDefinition& model, const MaskBounds& mb,
                                                 FileFit& result);

}  // namespace orvelant::batch
