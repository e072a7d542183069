/*
 * Turns a chosen file name into data in the run record and shows what the reader found on the way.
 * data_import joins directory and name, checks that the file exists, streams its lines through
 * import_data_lines and hands the report to print_read_diagnostics. A missing file and a
 * NotANumber finding end the run by throwing RunStop. Other findings are only shown, so the caller
 * has to look at the return value and at the record before it goes on.
 */
#include "console/data_file.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "io/line_source.hpp"
#include "io/platform.hpp"
#include "io/run_stop.hpp"
#include "io/text_file.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant {
namespace {

// Only this many characters of a name count when the path is built and in the open-failure text;
// the NotANumber message gives the name in full.
constexpr std::size_t kNameUsed = 80;
// Files are opened and closed within one call, so the unit that the open
// failure names is always the first one searched.
constexpr int kFileUnit = 20;

// The limit comes from the caller but the list from the catalogue, so the two have to agree.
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

void print_read_diagnostics(Screen& out, std::string_view file_name, const ReadReport& report, int max_model) {
  // Findings appear in the order they were recorded; a NotANumber throws, so those after it are
  // not shown.
  for (const ReadDiagnostic& d : report.diagnostics) {
    switch (d.problem) {
      case ReadProblem::CouldNotOpen:
        out.write("(a)", {" "});
        out.write("(a)", {"FILE_COLUMN_COUNT - Fatal error #5!"});
        out.write("(a,i8)", {"  Could not open the input file \"" +
                                 std::string(trim_right(file_name.substr(0, std::min(file_name.size(), kNameUsed)))) +
                                 "\" on unit ",
                             kFileUnit});
        break;
      case ReadProblem::NoData:
        out.write("(a)", {" "});
        out.write("(a)", {"FILE_COLUMN_COUNT - Warning!"});
        out.write("(a)", {"The file does not seem to contain any data."});
        break;
      case ReadProblem::ModelNumber: model_number_message(out, max_model); break;
      case ReadProblem::ParameterCount: parameter_count_message(out); break;
      case ReadProblem::TooManyParameters: out.free({"*EXCEEDED 5 PARAMETERS!"}); break;
      case ReadProblem::TooManyBounds: out.free({"*EXCEEDED 5 PARAMETERS BOUNDS!"}); break;
      case ReadProblem::TooManyXVariables: out.free({"*EXCEEDED 3 X PARAMETERS!"}); break;
      case ReadProblem::LongLine:
        out.free();
        out.free({"Data file line " + std::to_string(d.line) + " is longer than 1 MiB (" +
                  std::to_string(kLongestLine) + " bytes)!"});
        break;
      case ReadProblem::NotANumber:
        // The line number goes in twice, in the text and as a field of its own.
        throw RunStop{kInputFailureStatus,
                      "Data file " + std::string(trim_right(file_name)) + ", line " + std::to_string(d.line) + ": " +
                          d.message,
                      d.line};
    }
  }
}

bool data_import(Screen& out, const std::filesystem::path& dir, std::string_view file_name, RunRecord& rec,
                 int max_model) {
  const std::string dirpath =
      std::string(trim_right(platform::native_directory_text(dir))) + platform::path_separator();
  out.write("(/1X,A,1X,A)", {"DATA FILE PATH:", dirpath});

  // The cut comes before the join, so a long directory does not use up the name's 80 characters.
  // The blanks that pad the name go afterwards: "/data/" and "a.dat" plus padding give
  // "/data/a.dat".
  const std::string name80(file_name.substr(0, std::min(file_name.size(), kNameUsed)));
  const std::string fullpath(trim_right(dirpath + name80));
  out.write("(1X,A,1X,A/)", {"DATA FILE PATH NAME:", fullpath});

  // With an error code, exists does not throw when the lookup itself fails; that case is handled
  // as a missing file.
  std::error_code ec;
  // A NUL byte would cut the path short and find the folder or another file.
  if (fullpath.find('\0') != std::string::npos || !std::filesystem::exists(std::filesystem::path(fullpath), ec) || ec) {
    out.write("(/A/)", {"No data file was found! STOP"});
    // A failure must not end with the status of success.
    throw RunStop{1, "STOP EXECUTION"};
  }

  // Read as a stream, a line at a time, by each of the reader's scans:
  // only what they use is read, and never more than a line is held.
  FileLines lines(std::filesystem::path(fullpath), kLongestLine);
  // A file that exists but cannot be opened still goes through the reader, as nullopt, so it
  // yields a report like any other.
  const ReadReport report = lines.is_open() ? import_data_lines(lines, rec, max_model)
                                            : import_data_lines(std::nullopt, rec, max_model);
  print_read_diagnostics(out, file_name, report, max_model);
  // False only when LongLine is the sole finding. An empty report gives true, but so does one with
  // NoData, so true alone does not mean that the data can be fitted.
  return !(report.diagnostics.size() == 1 && report.diagnostics[0].problem == ReadProblem::LongLine);
}

}  // namespace orvelant
