#include "batch/batch_fit.hpp"

#include <algorithm>

#include "batch/polish.hpp"
#include "data/data_source.hpp"
#include "report/analyse.hpp"
#include "report/fit_lines.hpp"
#include "io/line_writer.hpp"
#include "io/text_file.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {
namespace {

constexpr std::size_t kQuotedText = 40;  // how much of a bad line a message quotes

// A line as a message quotes it: control characters shown as escapes, long lines cut.
std::string quote_line(std::string_view line) {
  std::string s;
  for (char c : line.substr(0, std::min(line.size(), kQuotedText))) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r') {
      s += "\\r";
    } else if (c == '\t') {
      s += "\\t";
    } else if (u < 32 || u == 127) {
      s += "\\x";
      s += "0123456789abcdef"[u >> 4];
      s += "0123456789abcdef"[u & 15];
    } else {
      s += c;
    }
  }
  if (line.size() > kQuotedText) s += "...";
  return "\"" + s + "\"";
}

std::string line_error(const std::string& text, int line) {
  std::string why = "line " + std::to_string(line) + " holds " + quote_line(text) + " where a number belongs";
  if (text.find('\r') != std::string::npos) why += " (its line ends are lone CRs: save it with LF or CRLF line ends)";
  return why;
}

std::vector<double> first(const std::vector<double>& v, int n) {
  return {v.begin(), v.begin() + std::min<std::ptrdiff_t>(std::max(n, 0), static_cast<std::ptrdiff_t>(v.size()))};
}

ReadFile read_file_of(const RunRecord& rec) {
  ReadFile r{rec.modelno, rec.nparam, rec.nxvar, first(rec.pinit, rec.nparam), first(rec.pboundlo_in, rec.nparam),
             first(rec.pboundhi_in, rec.nparam), {}};
  r.rows.x1 = first(rec.x1buf, rec.ndata);
  if (rec.nxvar >= 2) r.rows.x2 = first(rec.x2buf, rec.ndata);
  if (rec.nxvar >= 3) r.rows.x3 = first(rec.x3buf, rec.ndata);
  r.rows.y = first(rec.ybuf, rec.ndata);
  return r;
}

}  // namespace

std::string refusal_reason(const Refusal& r) {
  switch (r.kind) {
    case RefusalKind::BlankLines: return "it holds only blank lines";
    case RefusalKind::ModelNumber: return "the model number " + std::to_string(r.number) + " is not 1 to " + std::to_string(kModelCount);
    case RefusalKind::EstimateCount:
      return "line 2 holds " + std::to_string(r.count) + " estimates where the model has " +
             std::to_string(r.number) + " parameters";
    case RefusalKind::EstimateNotFinite: return "an initial estimate on line 2 is infinite or not a number";
    case RefusalKind::LowerNotFinite: return "a lower bound on line 3 is infinite or not a number";
    case RefusalKind::UpperNotFinite: return "an upper bound on line 4 is infinite or not a number";
    case RefusalKind::NoRows: return "it has no data rows";
    case RefusalKind::TooManyRows: return "it has " + std::to_string(r.count) + " data rows, more than 1004";
    case RefusalKind::TooFewRows:
      return "it has " + std::to_string(r.count) + " data rows, fewer than the model's " + std::to_string(r.number) +
             " parameters";
    case RefusalKind::RowNotFinite:
      return "data row " + std::to_string(r.number) + " holds a value that is infinite or not a number";
    case RefusalKind::NotANumber: return line_error(r.text, r.number);
    case RefusalKind::Equation: return "the model equation could not be prepared";
    case RefusalKind::Stopped: return r.detail;
  }
  return r.detail;
}

std::optional<std::string> fit_read_record(RunRecord& rec, const MaskBounds& mb, FileFit& result) {
  AnalysisObserver silent;
  if (auto refusal = analyse_record(rec, mb, silent, result)) return refusal_reason(*refusal);
  polish_file_fit(rec, mb, result);
  return std::nullopt;
}

std::string shown_name(const FileOutcome& o) {
  if (o.group.empty()) return o.name;
  std::string s = o.name + " [";
  for (std::size_t k = 0; k < o.group.size(); ++k) s += (k ? ", " : "") + o.group[k].first + "=" + o.group[k].second;
  return s + "]";
}

void fit_read(RunRecord& rec, bool want_text, FileOutcome& o) {
  o.mb.reset(rec.nparam, rec.pboundlo_in, rec.pboundhi_in);
  TextCollector lines_text;
  LineWriter out(lines_text);
  ScreenFitObserver lines(out);
  AnalysisObserver silent;
  if (auto refusal = analyse_record(rec, o.mb, want_text ? static_cast<AnalysisObserver&>(lines) : silent, o.result)) {
    o.message = refusal_reason(*refusal);
    return;
  }
  o.fitted = true;
  o.read = read_file_of(rec);
  o.fitted_rows = fitted_rows_of(rec);
  if (want_text) {
    print_report(out, rec, o.result);
    o.text = lines_text.text();
  }
}

FileOutcome fit_source(const DataSource& source, bool want_text) {
  FileOutcome o;
  o.name = source.name;
  const FileBytes read = source.text ? FileBytes{source.text, {}} : read_file_bytes(source.path);
  const std::optional<std::string>& bytes = read.bytes;
  if (!bytes) {
    o.message = read.why;
    return o;
  }
  if (bytes->empty()) {
    o.message = "the file is empty";
    return o;
  }
  const DataFileText text(source.name, *bytes);
  // The text format keeps the interactive lines from the model name through
  // the plot's legend.
  TextCollector lines_text;
  LineWriter out(lines_text);
  ScreenFitObserver lines(out);
  AnalysisObserver silent;
  FileReport report = analyse(text, want_text ? static_cast<AnalysisObserver&>(lines) : silent);
  if (report.refusal) {
    o.message = refusal_reason(*report.refusal);
    return o;
  }
  RunRecord& o_rec = report.rec;
  o.mb = std::move(report.mb);
  o.result = std::move(report.result);
  o.fitted = true;
  o.read = read_file_of(o_rec);
  o.fitted_rows = fitted_rows_of(o_rec);
  if (want_text) {
    print_report(out, o_rec, o.result);
    o.text = lines_text.text();
  }
  // The interactive report above is the fit as it ended; what the batch reports is finished at its bounds.
  polish_file_fit(o_rec, o.mb, o.result);
  return o;
}

}  // namespace orvelant::batch
