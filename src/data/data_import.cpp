#include "data/data_import.hpp"

#include <algorithm>
#include <array>
#include <variant>
#include <vector>

#include "data/data_arrays.hpp"
#include "io/list_input.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant {
namespace {

constexpr std::size_t kCountedWidth = 100;
constexpr std::size_t kColumnWidth = 160;
// The reader clears this many rows of the X buffers before it reads, 4
// fewer than they hold: a short file leaves the rest as the last file did.
constexpr std::size_t kClearedRows = 1000;

bool is_blank_text(std::string_view s) { return s_len_trim(s) == 0; }

}  // namespace

int s_col_count(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    auto u = static_cast<unsigned char>(c);
    if (u < 32 || u > 126 || ch_is_space(c)) c = ' ';
  }
  int words = 0;
  bool in_word = false;
  for (char c : line) {
    if (c == '!') break;
    if (c == ' ') {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      ++words;
    }
  }
  return words;
}

int count_file_rows(const std::vector<std::string>& lines) {
  LineList list(lines);
  return count_file_rows(list);
}

int count_file_rows(LineSource& lines) {
  lines.rewind();
  int counted = 0;
  while (const std::string* line = lines.next()) {
    // The first character other than a blank among the first 100.
    const std::string_view head = std::string_view(*line).substr(0, kCountedWidth);
    const std::size_t k = head.find_first_not_of(' ');
    if (k == std::string_view::npos || head[k] == '"' || head[k] == '#' || head[k] == '\'') break;
    ++counted;
  }
  return counted;
}

std::variant<int, ReadProblem> file_column_count(const std::optional<std::vector<std::string>>& lines,
                                                 EstimateCount count) {
  if (!lines) return ReadProblem::CouldNotOpen;
  LineList list(*lines);
  return file_column_count(list, count);
}

std::variant<int, ReadProblem> file_column_count(LineSource& lines, EstimateCount count) {
  lines.rewind();
  std::optional<std::string> found;
  // Look at the second line of each pair, passing over comment lines.
  // Each line as read into 160 characters; it is padded only once taken,
  // so that a file of many blank lines costs no text per line.
  auto blank_head = [](const std::string& line) { return is_blank_text(std::string_view(line).substr(0, kColumnWidth)); };
  while (lines.next()) {
    const std::string* line = lines.next();
    if (!line) break;
    const char c = line->empty() ? ' ' : (*line)[0];
    if (blank_head(*line) || c == '!' || c == '"' || c == '#' || c == '\'') continue;
    found = pad_to(*line, kColumnWidth);
    break;
  }
  if (!found) {
    lines.rewind();
    while (const std::string* line = lines.next()) {
      if (!blank_head(*line)) {
        found = pad_to(*line, kColumnWidth);
        break;
      }
    }
  }
  if (!found) return ReadProblem::NoData;
  return count == EstimateCount::Words ? s_col_count(*found) : count_list_values(*found);
}

ReadReport import_data_lines(const std::optional<std::vector<std::string>>& lines, RunRecord& rec, int max_model,
                             EstimateCount estimates) {
  if (!lines) {
    rec.readok = true;
    return ReadReport{{{ReadProblem::CouldNotOpen, 0, {}}}};
  }
  LineList list(*lines);
  return import_data_lines(list, rec, max_model, estimates);
}

ReadReport import_data_lines(LineSource& lines, RunRecord& rec, int max_model, EstimateCount estimates) {
  ReadReport report;
  // A line too long to be read refuses the file, whatever was found before
  // it; a failed read leaves the file as one that could not be opened.
  auto cut_short = [&] { return lines.long_line() > 0 || lines.failed(); };
  auto cut_short_report = [&] {
    return lines.long_line() > 0 ? ReadReport{{{ReadProblem::LongLine, lines.long_line(), {}}}}
                                 : ReadReport{{{ReadProblem::CouldNotOpen, 0, {}}}};
  };
  const int counted = count_file_rows(lines);
  rec.readok = true;
  if (cut_short()) return cut_short_report();
  const auto count = file_column_count(lines, estimates);
  if (cut_short()) return cut_short_report();
  if (const ReadProblem* p = std::get_if<ReadProblem>(&count)) {
    report.diagnostics.push_back({*p});
  } else {
    report.columns = std::get<int>(count);
  }
  const int columns = report.columns;
  lines.rewind();
  ListReader reader(lines);
  auto note = [&](ReadProblem p) { report.diagnostics.push_back({p}); };
  // A value that does not read ends the reading: the line and why.
  auto bad = [&](const ReadResult& r) {
    report.diagnostics.push_back({ReadProblem::NotANumber, r.line, r.message});
    return report;
  };

  std::array<int, 1> model{};
  ReadResult r = reader.read_integers(model);
  if (r.status == ReadStatus::EndOfFile) return cut_short() ? cut_short_report() : report;
  if (r.status == ReadStatus::Error) return bad(r);
  rec.modelno = model[0];
  if (rec.modelno < 1 || rec.modelno > max_model) {
    note(ReadProblem::ModelNumber);
    return report;
  }

  set_model(rec, rec.modelno);

  if (rec.nparam != columns) {
    rec.readok = false;
    note(ReadProblem::ParameterCount);
    return report;
  }

  const auto n = static_cast<std::size_t>(rec.nparam);
  if (rec.nparam >= 2 && rec.nparam <= 5) {
    r = reader.read_reals(std::span<double>(rec.pinit).first(n));
    if (r.status == ReadStatus::Error) return bad(r);
    if (r.status == ReadStatus::EndOfFile) return cut_short() ? cut_short_report() : report;
  } else {
    note(ReadProblem::TooManyParameters);
  }

  if (rec.nparam >= 2 && rec.nparam <= 5) {
    r = reader.read_reals(std::span<double>(rec.pboundlo_in).first(n));
    if (r.status == ReadStatus::Error) return bad(r);
    if (r.status == ReadStatus::Ok) {
      r = reader.read_reals(std::span<double>(rec.pboundhi_in).first(n));
      if (r.status == ReadStatus::Error) return bad(r);
    }
    if (cut_short()) return cut_short_report();
  } else {
    note(ReadProblem::TooManyBounds);
  }

  rec.ndata = counted - 4;
  // Rows the file does not reach are neither cleared nor read: the buffers
  // need hold only the rows it has.
  size_row_buffers(rec, static_cast<std::size_t>(std::clamp(rec.ndata, 0, kMaxRows)));
  const std::size_t cleared = std::min(kClearedRows, rec.x1buf.size());
  for (std::size_t i = 0; i < cleared; ++i) {
    rec.x1buf[i] = 0;
    rec.x2buf[i] = 0;
    rec.x3buf[i] = 0;
  }
  if (rec.ndata <= 0) return report;

  if (rec.nxvar < 1 || rec.nxvar > 3) {
    note(ReadProblem::TooManyXVariables);
    return report;
  }
  const auto width = static_cast<std::size_t>(rec.nxvar) + 1;
  for (int i = 0; i < rec.ndata; ++i) {
    // Rows past the buffers are read for their errors but never stored.
    const bool stored = i < kMaxRows;
    const auto k = static_cast<std::size_t>(stored ? i : 0);
    std::array<double, 4> row{};
    if (stored) {
      row[0] = rec.x1buf[k];
      if (rec.nxvar >= 2) row[1] = rec.x2buf[k];
      if (rec.nxvar >= 3) row[2] = rec.x3buf[k];
      row[width - 1] = rec.ybuf[k];
    }
    r = reader.read_reals(std::span<double>(row).first(width));
    if (r.status == ReadStatus::Error) return bad(r);
    if (stored) {
      rec.x1buf[k] = row[0];
      if (rec.nxvar >= 2) rec.x2buf[k] = row[1];
      if (rec.nxvar >= 3) rec.x3buf[k] = row[2];
      rec.ybuf[k] = row[width - 1];
    }
    if (r.status == ReadStatus::EndOfFile) {
      if (cut_short()) return cut_short_report();
      rec.incomplete_row = i + 1;
      break;
    }
  }
  return report;
}

}  // namespace orvelant
