#include "data/data_import.hpp"

#include <array>
#include <system_error>
#include <vector>

#include "io/list_input.hpp"
#include "io/platform.hpp"
#include "io/run_stop.hpp"
#include "io/text_file.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant {
namespace {

constexpr std::size_t kNameUsed = 80;
constexpr std::size_t kCountedWidth = 100;
constexpr std::size_t kColumnWidth = 160;
constexpr std::size_t kClearedRows = 1000;
// Files are opened and closed within one call, so the unit that the open
// failure names is always the first one searched.
constexpr int kFileUnit = 20;

bool is_blank_text(std::string_view s) { return s_len_trim(s) == 0; }

[[noreturn]] void read_error(std::string_view file_name, const ReadResult& r) {
  throw RunStop{
      kInputFailureStatus,
      "Data file " + std::string(trim_right(file_name)) + ", line " + std::to_string(r.line) + ": " + r.message,
      r.line};
}

void model_number_message(Screen& out, int max_model) {
  out.free({"Data file model number error!"});
  out.write("(1X,A,1X,I2,1X,A)", {"Enter a model # from 1 to", max_model, "in line 1 of data file."});
  out.write("(/,1X,A)", {"Valid model numbers are:"});
  for (const Model& m : model_catalogue()) {
    out.free({std::to_string(m.number) + " - " + std::string(m.name)});
  }
}

void parameter_count_message(Screen& out) {
  out.free({"Data file number of parameters is not consistent with chosen model!"});
  out.free({"Moreover, confirm that the number of lower and upper bounds is the same as the number of parameters."});
  out.free({"Correct the error(s) in the data file and rerun the file or select another file."});
}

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
  int counted = 0;
  for (const std::string& line : lines) {
    // The first character other than a blank among the first 100.
    const std::string_view head = std::string_view(line).substr(0, kCountedWidth);
    const std::size_t k = head.find_first_not_of(' ');
    if (k == std::string_view::npos || head[k] == '"' || head[k] == '#' || head[k] == '\'') break;
    ++counted;
  }
  return counted;
}

int file_column_count(Screen& out, const std::optional<std::vector<std::string>>& lines, std::string_view file_name) {
  if (!lines) {
    out.write("(a)", {" "});
    out.write("(a)", {"FILE_COLUMN_COUNT - Fatal error #5!"});
    out.write("(a,i8)",
              {"  Could not open the input file \"" + std::string(trim_right(file_name)) + "\" on unit ", kFileUnit});
    return -1;
  }
  std::optional<std::string> found;
  // Look at the second line of each pair, passing over comment lines.
  for (std::size_t i = 0; i + 1 < lines->size(); i += 2) {
    std::string second = pad_to((*lines)[i + 1], kColumnWidth);
    char c = second[0];
    if (is_blank_text(second) || c == '!' || c == '"' || c == '#' || c == '\'') continue;
    found = second;
    break;
  }
  if (!found) {
    for (const std::string& line : *lines) {
      std::string l = pad_to(line, kColumnWidth);
      if (!is_blank_text(l)) {
        found = l;
        break;
      }
    }
  }
  if (!found) {
    out.write("(a)", {" "});
    out.write("(a)", {"FILE_COLUMN_COUNT - Warning!"});
    out.write("(a)", {"The file does not seem to contain any data."});
    return -1;
  }
  return s_col_count(*found);
}

void data_import(Screen& out, const std::filesystem::path& dir, std::string_view file_name, RunRecord& rec,
                 int max_model) {
  const std::string dirpath =
      std::string(trim_right(platform::native_directory_text(dir))) + platform::path_separator();
  out.write("(/1X,A,1X,A)", {"DATA FILE PATH:", dirpath});

  const std::string name80(file_name.substr(0, std::min(file_name.size(), kNameUsed)));
  const std::string fullpath(trim_right(dirpath + name80));
  out.write("(1X,A,1X,A/)", {"DATA FILE PATH NAME:", fullpath});

  std::error_code ec;
  // A NUL byte would cut the path short and find the folder or another file.
  if (fullpath.find('\0') != std::string::npos || !std::filesystem::exists(std::filesystem::path(fullpath), ec) || ec) {
    out.write("(/A/)", {"No data file was found! STOP"});
    // A failure must not end with the status of success.
    throw RunStop{1, "STOP EXECUTION"};
  }

  // Read once: the row count, the column count and the values all come from this text.
  import_data_lines(out, file_name, read_text_lines(std::filesystem::path(fullpath)), rec, max_model);
}

void import_data_lines(Screen& out, std::string_view file_name, const std::optional<std::vector<std::string>>& lines,
                       RunRecord& rec, int max_model) {
  const int counted = lines ? count_file_rows(*lines) : 0;
  rec.readok = true;
  const int columns = file_column_count(out, lines, file_name.substr(0, std::min(file_name.size(), kNameUsed)));
  if (!lines) return;
  ListReader reader(*lines);

  std::array<int, 1> model{};
  ReadResult r = reader.read_integers(model);
  if (r.status == ReadStatus::EndOfFile) return;
  if (r.status == ReadStatus::Error) read_error(file_name, r);
  rec.modelno = model[0];
  if (rec.modelno < 1 || rec.modelno > max_model) {
    model_number_message(out, max_model);
    return;
  }

  set_model(rec, rec.modelno);

  if (rec.nparam != columns) {
    rec.readok = false;
    parameter_count_message(out);
    return;
  }

  const auto n = static_cast<std::size_t>(rec.nparam);
  if (rec.nparam >= 2 && rec.nparam <= 5) {
    r = reader.read_reals(std::span<double>(rec.pinit).first(n));
    if (r.status == ReadStatus::Error) read_error(file_name, r);
    if (r.status == ReadStatus::EndOfFile) return;
  } else {
    out.free({"*EXCEEDED 5 PARAMETERS!"});
  }

  if (rec.nparam >= 2 && rec.nparam <= 5) {
    r = reader.read_reals(std::span<double>(rec.pboundlo_in).first(n));
    if (r.status == ReadStatus::Error) read_error(file_name, r);
    if (r.status == ReadStatus::Ok) {
      r = reader.read_reals(std::span<double>(rec.pboundhi_in).first(n));
      if (r.status == ReadStatus::Error) read_error(file_name, r);
    }
  } else {
    out.free({"*EXCEEDED 5 PARAMETERS BOUNDS!"});
  }

  rec.ndata = counted - 4;
  for (std::size_t i = 0; i < kClearedRows; ++i) {
    rec.x1buf[i] = 0;
    rec.x2buf[i] = 0;
    rec.x3buf[i] = 0;
  }
  if (rec.ndata <= 0) return;

  if (rec.nxvar < 1 || rec.nxvar > 3) {
    out.free({"*EXCEEDED 3 X PARAMETERS!"});
    return;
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
    if (r.status == ReadStatus::Error) read_error(file_name, r);
    if (stored) {
      rec.x1buf[k] = row[0];
      if (rec.nxvar >= 2) rec.x2buf[k] = row[1];
      if (rec.nxvar >= 3) rec.x3buf[k] = row[2];
      rec.ybuf[k] = row[width - 1];
    }
    if (r.status == ReadStatus::EndOfFile) {
      rec.incomplete_row = i + 1;
      break;
    }
  }
}

}  // namespace orvelant
