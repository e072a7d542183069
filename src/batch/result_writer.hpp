#pragma once
// One writer per result format, behind one interface: begin, one call per
// file in operand order, end. The format is chosen once from the
// configuration; nothing else looks at it.

#include <array>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_fit.hpp"
#include "batch/compare.hpp"
#include "batch/general_result.hpp"

namespace orvelant::batch {

// What one operand file gave: its own fit, and with --compare the ranking of
// the rival models in its place.
struct FileResult {
  FileOutcome outcome;
  std::optional<Comparison> comparison;
};

struct WriterOptions {
  bool compare = false;         // the results are comparisons
  bool no_header = false;       // CSV: no header line
  std::vector<std::string> by;  // a table's group columns: one CSV column each after the file's
  bool general = false;         // the results are weighted or joint fits
  std::size_t parameters = 0;   // CSV: parameter columns beyond the catalogue's most (a user's equation)
  bool derived = false;         // CSV: the kcat, kcat/Km and Ki columns
};

class ResultWriter {
 public:
  virtual ~ResultWriter() = default;

  // What comes before the first file (a header, an opening bracket).
  virtual void begin(std::ostream& out) = 0;
  // One file's bytes. The workers call it side by side: it changes nothing.
  virtual std::string render(const FileResult& result) const = 0;
  // A weighted or joint fit's bytes, in place of render's.
  virtual std::string render_general(const GeneralResult& result) const = 0;
  // Writes one file's rendered bytes, in operand order.
  virtual void write(std::ostream& out, std::string_view rendered);
  // What comes after the last file.
  virtual void end(std::ostream& out);
  // Whether render shows the interactive report's lines, which the fit then keeps.
  virtual bool wants_report_text() const { return false; }
};

std::unique_ptr<ResultWriter> make_text_writer(const WriterOptions& options);
std::unique_ptr<ResultWriter> make_csv_writer(const WriterOptions& options);
std::unique_ptr<ResultWriter> make_json_writer(const WriterOptions& options);
std::unique_ptr<ResultWriter> make_json_lines_writer(const WriterOptions& options);

enum class Format { Text, Csv, Json, JsonLines };

struct FormatEntry {
  std::string_view name;  // as -f takes it
  Format format;
  std::unique_ptr<ResultWriter> (*make)(const WriterOptions&);
};

// Every format, the default first.
inline constexpr std::array<FormatEntry, 4> kFormats{{
    {"text", Format::Text, make_text_writer},
    {"csv", Format::Csv, make_csv_writer},
    {"json", Format::Json, make_json_writer},
    {"jsonl", Format::JsonLines, make_json_lines_writer},
}};

std::unique_ptr<ResultWriter> make_writer(Format format, const WriterOptions& options);

}  // namespace orvelant::batch
