#pragma once
// The data file reader: model number, estimates, bounds and data rows.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/screen.hpp"
#include "record/run_record.hpp"

namespace orvelant {

// Reads the named file of directory dir into the record's buffers and counts
// and reports problems on the screen. Leaves untouched what a path does not
// reach. Throws RunStop when the file is missing or holds a value that is not
// a number.
void data_import(Screen& out, const std::filesystem::path& dir, std::string_view file_name, RunRecord& rec,
                 int max_model);

// The reading after the path checks, on the file's lines (nullopt: the file
// could not be read). file_name is the name the messages give.
void import_data_lines(Screen& out, std::string_view file_name, const std::optional<std::vector<std::string>>& lines,
                       RunRecord& rec, int max_model);

// Lines of the file's text from the top up to the first one that is empty or
// begins with a double-quote mark, a number sign or an apostrophe (first 100
// characters).
int count_file_rows(const std::vector<std::string>& lines);

// Words of the estimates line before any "!"; -1 when the file could not be
// read (no lines) or holds no non-blank line (both reported on the screen).
int file_column_count(Screen& out, const std::optional<std::vector<std::string>>& lines, std::string_view file_name);

// Blank-separated words before the first "!"; tabs, unprintable characters
// and white space count as blanks.
int s_col_count(std::string_view text);

}  // namespace orvelant
