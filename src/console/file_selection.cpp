/*
 * Runs one round of choosing a data file and tells the caller whether it ended in an existing
 * file, a quit or a fresh start. dir shows a numbered list and reads a number; the name behind it
 * becomes the default of the second prompt, which getstr reads. One blank-padded string carries
 * the name through all the steps, so it is trimmed before each comparison.
 */
#include "console/file_selection.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "console/help_screens.hpp"
#include "io/console_input.hpp"
#include "io/directory_listing.hpp"
#include "io/list_input.hpp"
#include "io/run_stop.hpp"
#include "io/text_file.hpp"
#include "io/text_helpers.hpp"
#include "record/run_record.hpp"

namespace orvelant {
namespace {

constexpr std::size_t kTypedLength = 80;
constexpr std::size_t kPromptLength = 512;

}  // namespace

// The list goes through a file in the current directory, written and then read back; if either
// fails, the run stops. The numbers shown are the line positions in that file, from 1.
void dir(Screen& out, std::string& filename) {
  const auto cwd = out.console().current_directory();
  const auto listing = cwd / kListingFile;
  if (!write_listing_file(cwd)) {
    throw RunStop{kInputFailureStatus, "Cannot write the listing file " + listing.string()};
  }
  auto lines = read_text_lines(listing);
  if (!lines) throw RunStop{kInputFailureStatus, "Cannot open the listing file " + listing.string()};
  const int n = static_cast<int>(lines->size());

  out.write("(/a,I0,1x,a)", {"List of numbered directory data files *.dat: ", n, "found"});
  out.write("(a)", {"Note, that the directory file list number is different from data file model numbers."});
  std::vector<std::string> names;
  names.reserve(lines->size());
  for (const std::string& line : *lines) names.push_back(pad_to(line, kFileNameLength));
  // Three columns hold the numbers up to 999; a longer list gets the
  // columns its last number needs, and the typed number is read whole.
  const std::size_t width = std::max<std::size_t>(3, std::to_string(n).size());
  // Parsed once for all rows; 1200 files, for example, give "(i4,2x,a)".
  const ParsedTemplate numbered(width == 3 ? "(i3,2x,a)" : "(i" + std::to_string(width) + ",2x,a)");
  for (int j = 1; j <= n; ++j) {
    out.write(numbered, {j, trim_right(names[static_cast<std::size_t>(j - 1)])});
  }
  out.free();

  for (;;) {
    out.write("(a$)", {"Select a file number from the list to curve-fit: "});
    std::string line = read_console_line(out.console(), "file number prompt");
    auto k = width == 3 ? read_i3(line) : read_integer_field(line, std::string_view::npos);
    // 0 is a valid answer, and the only one when the list is empty. With 12 files, -1 and 13 are
    // refused and the prompt comes again.
    if (!k || *k < 0 || *k > n) {
      out.write("(/a/)", {"Error: Not a valid data file number!"});
      continue;
    }
    // The "X" for 0 becomes the default of the name prompt, where a blank line then quits.
    filename = *k == 0 ? pad_to("X", kFileNameLength) : names[static_cast<std::size_t>(*k - 1)];
    return;
  }
}

void getstr(Screen& out, std::string_view prompt, std::string& result) {
  out.write("(1X,A,A$)", {trim_right(prompt), " "});
  std::string line = pad_to(read_console_line(out.console(), "file name prompt"), kTypedLength);
  if (s_len_trim(line) == 0) return;
  result = pad_to(adjustl_blanks(line), result.size());
}

Selection select_data_file(Screen& out, std::string& filename) {
  dir(out, filename);
  filename = s_adjustl(filename);
  // A name that leaves no blank at its end counts as no choice and is caught by the next test.
  if (s_len_trim(filename) > kFileNameLength - 1) filename = std::string(kFileNameLength, ' ');
  if (s_len_trim(filename) == 0) {
    out.write("(/A)", {"No data file number was selected. Try again."});
    return Selection::StartAgain;
  }
  out.write("(/2X,A)", {"Enter data file name or ? or ?? for help."});
  const std::string prompt =
      pad_to(" Data file name <Enter> or \"X\" to quit: [" + std::string(trim_right(filename)) + "] ", kPromptLength);
  getstr(out, prompt, filename);

  if (trim_right(filename) == ".") filename = std::string(kFileNameLength, ' ');
  filename = s_adjustl(filename);
  // Tested before the suffix is added, or "X" would be looked up as "X.dat".
  if (trim_right(filename) == "X" || trim_right(filename) == "x") return Selection::Quit;

  // The two react to different names, so at most one screen shows.
  help1(out, filename);
  help2(out, filename);

  filename = s_adjustl(filename);
  if (trim_right(filename) == "?" || trim_right(filename) == "??") return Selection::StartAgain;

  // "run1" becomes "run1.dat", while "run1.txt" stays. LICENSE gets the suffix too, so after its
  // notice the round goes on to a file lookup.
  if (ch_index(filename, '.') == 0)
    filename = s_adjustl(pad_to(std::string(trim_right(filename)) + ".dat", kFileNameLength));

  if (!file_name_exists(out.console().current_directory(), filename)) {
    out.write("(/2X,A)", {"No data file was found. Try again."});
    return Selection::StartAgain;
  }
  return Selection::ExistingFile;
}

}  // namespace orvelant
