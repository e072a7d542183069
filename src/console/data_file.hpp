#pragma once
// The chosen data file read for the dialogue: its path lines, the reader's
// findings in their fixed texts, and the stop when it is missing or holds a
// value that is not a number.

#include <filesystem>
#include <string_view>

#include "data/data_import.hpp"
#include "io/screen.hpp"
#include "record/run_record.hpp"

namespace orvelant {

// Reads the named file of directory dir into the record's buffers and counts
// and shows what the reader found. Throws RunStop when the file is missing
// or holds a value that is not a number. False when the file is refused
// (a line too long to be a data line) and the selection starts again.
bool data_import(Screen& out, const std::filesystem::path& dir, std::string_view file_name, RunRecord& rec,
                 int max_model);

// The reader's findings in order, as the dialogue shows them; a NotANumber
// ends the run with the file's name and line. file_name is the name the
// messages give.
void print_read_diagnostics(Screen& out, std::string_view file_name, const ReadReport& report, int max_model);

}  // namespace orvelant
