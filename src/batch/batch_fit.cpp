#include "batch/batch_fit.hpp"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "batch/polish.hpp"
#include "data/data_arrays.hpp"
#include "data/data_import.hpp"
#include "expr/model_function.hpp"
#include "fit/fit_lines.hpp"
#include "io/console.hpp"
#include "io/run_stop.hpp"
#include "io/screen.hpp"
#include "io/text_file.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {
namespace {

namespace fs = std::filesystem;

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

std::string kind_of(const fs::file_status& st) {
  switch (st.type()) {
    case fs::file_type::directory: return "a folder";
    case fs::file_type::fifo: return "a pipe";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    default: return "not a regular file";
  }
}

// The file's bytes, or why they cannot be had.
std::optional<std::string> read_bytes(const std::string& path, std::string& why) {
  std::error_code ec;
  const fs::path p(path);
  const fs::file_status st = fs::status(p, ec);
  if (ec || !fs::exists(st)) {
    why = ec && ec != std::errc::no_such_file_or_directory ? "cannot be opened: " + ec.message()
                                                           : "the file does not exist";
    return std::nullopt;
  }
  if (!fs::is_regular_file(st)) {
    const std::string kind = kind_of(st);
    why = kind == "not a regular file" ? "it is not a regular file" : "it is not a regular file but " + kind;
    return std::nullopt;
  }
  errno = 0;
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    const int err = errno;
    why = "cannot be opened: " + (err ? std::generic_category().message(err) : std::string("the system refused it"));
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    why = "cannot be read";
    return std::nullopt;
  }
  return bytes;
}

bool finite_all(const std::vector<double>& v, std::size_t n) {
  for (std::size_t i = 0; i < n && i < v.size(); ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

std::string line_error(const std::vector<std::string>& lines, int line) {
  const std::string text = line >= 1 && static_cast<std::size_t>(line) <= lines.size()
                               ? lines[static_cast<std::size_t>(line - 1)]
                               : std::string();
  std::string why = "line " + std::to_string(line) + " holds " + quote_line(text) + " where a number belongs";
  if (text.find('\r') != std::string::npos) why += " (its line ends are lone CRs: save it with LF or CRLF line ends)";
  return why;
}

}  // namespace

std::optional<std::string> refusal_after_reading(const std::vector<std::string>& lines, const RunRecord& rec,
                                                 int columns) {
  if (rec.modelno < 1 || rec.modelno > kModelCount) {
    bool blank = true;
    for (const std::string& l : lines) blank = blank && s_len_trim(l) == 0;
    if (blank) return "it holds only blank lines";
    return "the model number " + std::to_string(rec.modelno) + " is not 1 to " + std::to_string(kModelCount);
  }
  if (!rec.readok) {
    return "line 2 holds " + std::to_string(std::max(columns, 0)) + " estimates where the model has " +
           std::to_string(rec.nparam) + " parameters";
  }
  const auto np = static_cast<std::size_t>(rec.nparam);
  if (!finite_all(rec.pinit, np)) return "an initial estimate on line 2 is infinite or not a number";
  if (!finite_all(rec.pboundlo_in, np)) return "a lower bound on line 3 is infinite or not a number";
  if (!finite_all(rec.pboundhi_in, np)) return "an upper bound on line 4 is infinite or not a number";
  if (rec.ndata <= 0) return "it has no data rows";
  if (rec.ndata > kMaxRows) return "it has " + std::to_string(rec.ndata) + " data rows, more than 1004";
  if (rec.ndata < rec.nparam) {
    return "it has " + std::to_string(rec.ndata) + " data rows, fewer than the model's " + std::to_string(rec.nparam) +
           " parameters";
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(rec.ndata); ++i) {
    bool ok = std::isfinite(rec.x1buf[i]) && std::isfinite(rec.ybuf[i]);
    if (rec.nxvar >= 2) ok = ok && std::isfinite(rec.x2buf[i]);
    if (rec.nxvar >= 3) ok = ok && std::isfinite(rec.x3buf[i]);
    if (!ok) return "data row " + std::to_string(i + 1) + " holds a value that is infinite or not a number";
  }
  return std::nullopt;
}

std::optional<std::string> fit_read_record(RunRecord& rec, const MaskBounds& mb, Screen& out, bool print,
                                           FileFit& result) {
  try {
    build_data_arrays(rec);
    put_constants(rec);
    ModelFunction model(out);
    if (!prepare_model(out, model, rec)) return "the model equation could not be prepared";
    if (print) {
      ScreenFitObserver lines(out);
      result = fit_record(rec, model, mb, lines);
      print_report(out, rec, result);
    } else {
      FitObserver silent;
      result = fit_record(rec, model, mb, silent);
    }
    // The interactive report above is the fit as it ended; what the batch reports is finished at its bounds.
    polish_file_fit(rec, model, mb, result);
  } catch (const RunStop& stop) {
    return stop.message;
  }
  return std::nullopt;
}

namespace {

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

FileOutcome fit_source(const DataSource& source, bool want_text) {
  FileOutcome o;
  o.name = source.name;
  std::string why;
  const std::optional<std::string> bytes = source.text ? source.text : read_bytes(source.path, why);
  if (!bytes) {
    o.message = why;
    return o;
  }
  if (bytes->empty()) {
    o.message = "the file is empty";
    return o;
  }
  const std::vector<std::string> lines = split_text_lines(*bytes);

  // The reader's own lines are the dialogue's, not the report's.
  MemoryConsole reader_console(".", {});
  Screen reader_out(reader_console);
  RunRecord rec;
  try {
    create_read_buffers(rec);
    import_data_lines(reader_out, source.name, lines, rec, kModelCount);
  } catch (const RunStop& stop) {
    o.message = stop.line > 0 ? line_error(lines, stop.line) : stop.message;
    return o;
  }
  const int columns = file_column_count(reader_out, lines, source.name);
  if (auto refusal = refusal_after_reading(lines, rec, columns)) {
    o.message = *refusal;
    return o;
  }

  o.mb.reset(rec.nparam, rec.pboundlo_in, rec.pboundhi_in);
  MemoryConsole console(".", {});
  Screen out(console);
  if (auto why = fit_read_record(rec, o.mb, out, want_text, o.result)) {
    o.message = *why;
    return o;
  }
  o.fitted = true;
  o.read = read_file_of(rec);
  o.fitted_rows = fitted_rows_of(rec);
  if (want_text) o.text = console.out();
  return o;
}

}  // namespace orvelant::batch
