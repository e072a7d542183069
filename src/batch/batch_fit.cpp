/*
 * Fits one data source, or one record already read, and gives back either the filled outcome or a
 * plain sentence saying why there is no fit. fit_source goes the whole way: SourceLines opens the
 * text or file, analyse reads and fits it, then the outcome is filled, its data lines are checked
 * for extra values and the fit is finished at its bounds. fit_read and finish_at_bounds split the
 * fitting of a record read elsewhere and run in that order on the same record. Refusals travel as
 * sentences, but a shortage of memory leaves fit_source as std::bad_alloc, so that the caller can
 * try again.
 */
#include "batch/batch_fit.hpp"

#include <algorithm>
#include <istream>
#include <limits>
#include <string_view>
#include <new>

#include "batch/polish.hpp"
#include "data/data_source.hpp"
#include "io/line_source.hpp"
#include "io/line_writer.hpp"
#include "io/list_input.hpp"
#include "io/text_file.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"
#include "report/analyse.hpp"
#include "report/fit_lines.hpp"

namespace orvelant::batch {
namespace {

// A carriage return anywhere in the offending text adds the hint about line ends to the message.
std::string line_error(const std::string& text, int line) {
  std::string why = "line " + std::to_string(line) + " holds " + quoted_text(text) + " where a number belongs";
  if (text.find('\r') != std::string::npos) why += " (its line ends are lone CRs: save it with LF or CRLF line ends)";
  return why;
}

// The count is clamped to what the vector holds: -1 gives an empty vector, and 5 asked of three
// values gives those three.
std::vector<double> first(const std::vector<double>& v, int n) {
  return {v.begin(), v.begin() + std::min<std::ptrdiff_t>(std::max(n, 0), static_cast<std::ptrdiff_t>(v.size()))};
}

// Copies just the parts of the record in use, cut to nparam or ndata. x2 and x3 stay empty when
// the model has fewer X variables, so their size tells whether they apply.
ReadFile read_file_of(const RunRecord& rec) {
  ReadFile r{rec.modelno,
             rec.nparam,
             rec.nxvar,
             first(rec.pinit, rec.nparam),
             first(rec.pboundlo_in, rec.nparam),
             first(rec.pboundhi_in, rec.nparam),
             {}};
  r.rows.x1 = first(rec.x1buf, rec.ndata);
  if (rec.nxvar >= 2) r.rows.x2 = first(rec.x2buf, rec.ndata);
  if (rec.nxvar >= 3) r.rows.x3 = first(rec.x3buf, rec.ndata);
  r.rows.y = first(rec.ybuf, rec.ndata);
  return r;
}

}  // namespace

// What number and count mean depends on the kind: number is a line for NotANumber, a data row for
// RowNotFinite, a parameter for CrossedBounds, and the model's parameter count for EstimateCount,
// where count is what the file held.
std::string refusal_reason(const Refusal& r) {
  switch (r.kind) {
    case RefusalKind::BlankLines: return "it holds only blank lines";
    case RefusalKind::ModelNumber:
      return "the model number " + std::to_string(r.number) + " is not 1 to " + std::to_string(kModelCount);
    case RefusalKind::EstimateCount:
      return "line 2 holds " + std::to_string(r.count) + " estimates where the model has " + std::to_string(r.number) +
             " parameters";
    case RefusalKind::EstimateNotFinite: return "an initial estimate on line 2 is infinite or not a number";
    case RefusalKind::LowerNotFinite: return "a lower bound on line 3 is infinite or not a number";
    case RefusalKind::UpperNotFinite: return "an upper bound on line 4 is infinite or not a number";
    case RefusalKind::NoRows: return "it has no data rows";
    case RefusalKind::TooManyRows: return "it has " + std::to_string(r.count) + " data rows, more than 1004";
    case RefusalKind::TooFewRows:
      return "it has " + std::to_string(r.count) + " data rows, fewer than the model's " + std::to_string(r.number) +
             " parameters";
    case RefusalKind::CrossedBounds:
      return "the lower bound of P" + std::to_string(r.number) + " on line 3 is above its upper bound on line 4";
    case RefusalKind::IncompleteRow:
      return "the file ends before data row " + std::to_string(r.number) + " is complete";
    case RefusalKind::OutOfMemory: return "out of memory reading or fitting it";
    case RefusalKind::RowNotFinite:
      return "data row " + std::to_string(r.number) + " holds a value that is infinite or not a number";
    case RefusalKind::NotANumber: return line_error(r.text, r.number);
    case RefusalKind::Equation: return "the model equation could not be prepared";
    case RefusalKind::Stopped: return r.detail;
  }
  return r.detail;
}

namespace {

// Equal bounds held a parameter where they are: it was not fitted, so it has
// no standard error and no limits, whatever the error analysis computed.
void blank_held_errors(const MaskBounds& mb, FileFit& result) {
  // The comparison is exact: bounds 2 and 2 blank the parameter, 0.001 and 1 leave it alone. The
  // two error vectors are guarded separately because either may be shorter than the bounds.
  for (std::size_t k = 0; k < mb.pboundlo.size() && k < mb.pboundhi.size(); ++k) {
    if (mb.pboundlo[k] != mb.pboundhi[k]) continue;
    if (k < result.errors.separ.size()) result.errors.separ[k] = std::nan("");
    if (k < result.errors.clpar.size()) result.errors.clpar[k] = std::nan("");
  }
}

}  // namespace

// The "1 MiB" is fixed text while the byte count follows kLongestLine, so the two must be changed
// together.
std::string long_line_reason(int line) {
  return "line " + std::to_string(line) + " is longer than 1 MiB (" + std::to_string(kLongestLine) +
         " bytes): no data file holds such a line";
}

// A line feed is put back just where the stream had one, so a last line without it stays that way.
// On failure the partial bytes are dropped and why is set; on success why is left untouched.
std::optional<std::string> read_data_stream(std::istream& in, std::string& why) {
  std::string bytes;
  const EntriesRead read = read_entries(in, '\n', kLongestLine, [&](std::string_view line, bool ended) {
    bytes.append(line);
    if (ended) bytes += '\n';
  });
  if (read.long_entry > 0) {
    why = long_line_reason(read.long_entry);
    return std::nullopt;
  }
  if (read.failed) {
    why = "cannot be read";
    return std::nullopt;
  }
  return bytes;
}

// Returns nothing on success and the reason on refusal, in which case neither later step runs.
// Blanking comes last, so the NaNs of held parameters stand whatever polishing wrote.
std::optional<std::string> fit_read_record(RunRecord& rec, const MaskBounds& mb, FileFit& result) {
  AnalysisObserver silent;
  if (auto refusal = analyse_record(rec, mb, silent, result)) return refusal_reason(*refusal);
  polish_file_fit(rec, mb, result);
  blank_held_errors(mb, result);
  return std::nullopt;
}

std::optional<std::string> fit_definition_record(RunRecord& rec, const ModelDefinition& model, const MaskBounds& mb,
                                                 FileFit& result) {
  AnalysisObserver silent;
  if (auto refusal = analyse_definition(rec, model, mb, silent, result)) return refusal_reason(*refusal);
  polish_file_fit(rec, mb, result);
  blank_held_errors(mb, result);
  return std::nullopt;
}

namespace {

// No more values than this can be read from the line: one a word, one for
// each comma's empty value, unless a repeat count ("3*0.5") makes more.
int at_most_values(std::string_view line) {
  // A repeat count can stand for a great many values, so the largest int makes the caller go on to
  // the real count.
  if (line.find('*') != std::string_view::npos) return std::numeric_limits<int>::max();
  int words = 0;
  bool in_word = false;
  for (const char c : line) {
    if (c == '!' || c == '/') break;
    const bool separator = c == ',' || c == ' ' || c == '\t' || c == '\r';
    // The count may run high but is cheap. In "0,02 76" the comma adds one and the words 0, 02 and
    // 76 add three, giving 4; with 2 wanted, the line goes on to count_list_values.
    if (c == ',') ++words;
    if (!separator && !in_word) ++words;
    in_word = !separator;
  }
  return words;
}

// Data lines that hold more numbers than the model reads: the rest of such a
// line is passed over, and a decimal comma ("0,02 76") reads as two numbers.
std::vector<std::string> extra_value_warnings(LineSource& lines, const RunRecord& rec) {
  // A row holds the X values and then y.
  const int wanted = rec.nxvar + 1;
  int first = 0, held = 0, more = 0;
  // The analysis has already read these lines, so they are gone through again from the start.
  lines.rewind();
  int number = 0;
  while (const std::string* line = lines.next()) {
    if (++number > 4 + rec.ndata) break;
    if (number <= 4) continue;
    if (at_most_values(*line) <= wanted) continue;
    const int n = count_list_values(*line);
    if (n <= wanted) continue;
    if (first == 0) {
      first = number;
      held = n;
    } else {
      ++more;
    }
  }
  if (first == 0) return {};
  // One warning covers the whole file: the first such line is described in full and later ones are
  // just counted.
  std::string w = "line " + std::to_string(first) + " holds " + std::to_string(held) +
                  " numbers where the model reads " + std::to_string(wanted) +
                  ": the rest are passed over (a decimal comma?)";
  if (more > 0) w += "; so do " + std::to_string(more) + " more data lines";
  return {w};
}

}  // namespace

// A name "a.csv" with the pairs g=1 and h=2 becomes "a.csv [g=1, h=2]".
std::string shown_name(const std::string& name, const std::vector<std::pair<std::string, std::string>>& group) {
  if (group.empty()) return name;
  std::string s = name + " [";
  for (std::size_t k = 0; k < group.size(); ++k) s += (k ? ", " : "") + group[k].first + "=" + group[k].second;
  return s + "]";
}

// A null law chooses the record's built-in model. On refusal just the message is added to the
// bounds and whatever the analysis left in the result; fitted is not set.
void fit_read(RunRecord& rec, bool want_text, FileOutcome& o, std::shared_ptr<const ModelDefinition> law) {
  o.mb.reset(rec.nparam, rec.pboundlo_in, rec.pboundhi_in);
  TextCollector lines_text;
  LineWriter out(lines_text);
  ScreenFitObserver lines(out);
  lines.describe(law.get());
  AnalysisObserver silent;
  AnalysisObserver& heard = want_text ? static_cast<AnalysisObserver&>(lines) : silent;
  const auto refusal =
      law ? analyse_definition(rec, *law, o.mb, heard, o.result) : analyse_record(rec, o.mb, heard, o.result);
  if (refusal) {
    o.message = refusal_reason(*refusal);
    return;
  }
  o.fitted = true;
  o.read = read_file_of(rec);
  // read_file_of replaces the whole of o.read, so the law must be stored after it. The move is the
  // last use of law here.
  o.read.law = std::move(law);
  o.fitted_rows = fitted_rows_of(rec);
  if (want_text) {
    print_report(out, rec, o.result);
    o.text = lines_text.text();
  }
}

// Call after a fit_read that succeeded, since it works on the bounds and result left there. Text
// already collected keeps the figures from before polishing.
void finish_at_bounds(RunRecord& rec, FileOutcome& o) {
  polish_file_fit(rec, o.mb, o.result);
  blank_held_errors(o.mb, o.result);
}

// Exactly one of text_ and file_ is filled, and the other methods choose by that. Empty text is
// refused at once, an empty file is reported by cut_short.
SourceLines::SourceLines(const DataSource& source) {
  if (source.text) {
    if (source.text->empty()) refused_ = "the file is empty";
    text_.emplace(*source.text);
  } else {
    file_.emplace(source.path, kLongestLine);
    // Memory ran short, not the file: the pool makes it again alone.
    if (file_->short_of_memory()) throw std::bad_alloc();
    if (!file_->is_open()) refused_ = file_->why();
  }
}

// Has an answer once the lines have been read. A line over the limit is named first, ahead of the
// general reading failure.
std::optional<std::string> SourceLines::cut_short() const {
  const LineSource& lines = file_ ? static_cast<const LineSource&>(*file_) : *text_;
  if (lines.long_line() > 0) return long_line_reason(lines.long_line());
  if (lines.failed()) return std::string("cannot be read");
  if (file_ && file_->empty()) return std::string("the file is empty");
  return std::nullopt;
}

FileOutcome fit_source(const DataSource& source, bool want_text, const ReadyModels* ready) {
  FileOutcome o;
  o.name = source.name;
  SourceLines source_lines(source);
  if (source_lines.refused()) {
    o.message = *source_lines.refused();
    return o;
  }
  LineSource& lines = source_lines.lines();
  const DataFileLines text(source.name, lines);
  // The text format keeps the interactive lines from the model name through
  // the plot's legend.
  TextCollector lines_text;
  LineWriter out(lines_text);
  ScreenFitObserver screen_lines(out);
  AnalysisObserver silent;
  FileReport report = analyse(text, want_text ? static_cast<AnalysisObserver&>(screen_lines) : silent, ready);
  // Asked before the refusal is looked at: lines that stop early can look like a file with missing
  // rows, and the real cause should be the one reported.
  if (auto why = source_lines.cut_short()) {
    o.message = *why;
    return o;
  }
  // The worker refuses a file for want of memory, and the pool may try it again alone.
  if (report.refusal && report.refusal->kind == RefusalKind::OutOfMemory) throw std::bad_alloc();
  if (report.refusal) {
    o.message = refusal_reason(*report.refusal);
    return o;
  }
  RunRecord& o_rec = report.rec;
  // Bounds and result are moved out of the report, but the record stays there and is still needed
  // for the warnings, the printed report and polishing.
  o.mb = std::move(report.mb);
  o.result = std::move(report.result);
  o.fitted = true;
  o.read = read_file_of(o_rec);
  o.fitted_rows = fitted_rows_of(o_rec);
  o.read_warnings = extra_value_warnings(lines, o_rec);
  if (want_text) {
    print_report(out, o_rec, o.result);
    o.text = lines_text.text();
  }
  // The interactive report above is the fit as it ended; what the batch reports is finished at its bounds.
  polish_file_fit(o_rec, o.mb, o.result);
  blank_held_errors(o.mb, o.result);
  return o;
}

}  // namespace orvelant::batch
