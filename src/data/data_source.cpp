#include "data/data_source.hpp"

#include "data/data_arrays.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant {

namespace {

// Line n (1-based) from the top; empty when the lines end before it.
std::string line_at(LineSource& lines, int n) {
  lines.rewind();
  const std::string* line = nullptr;
  for (int i = 0; i < n && (line = lines.next()); ++i) {
  }
  return line ? *line : std::string();
}

bool all_blank(LineSource& lines) {
  lines.rewind();
  while (const std::string* line = lines.next()) {
    if (s_len_trim(*line) != 0) return false;
  }
  return true;
}

}  // namespace

SourceRead DataFileLines::read() const {
  SourceRead r;
  create_read_buffers(r.rec);
  // A line 2 such as "0.1,200" ("Save as CSV" writes it so) holds two estimates here.
  r.report = import_data_lines(lines_, r.rec, kMaxModelNumber, EstimateCount::Values);
  for (const ReadDiagnostic& d : r.report.diagnostics) {
    if (d.problem == ReadProblem::NotANumber) r.quoted_line = line_at(lines_, d.line);
  }
  if (r.rec.modelno < 1 || r.rec.modelno > kMaxModelNumber) r.blank = all_blank(lines_);
  return r;
}

}  // namespace orvelant
