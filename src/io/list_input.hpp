#pragma once
// Reading numbers: free-form lists that run across records, and the "(i3)" field.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/line_source.hpp"

namespace orvelant {

enum class ReadStatus { Ok, EndOfFile, Error };

struct ReadResult {
  ReadStatus status = ReadStatus::Ok;
  std::string message;  // set on Error, e.g. "Bad real number in item 2 of list input"
  int line = 0;         // 1-based record at which an error was met
};

// Free-form reads over the records of one text, each read starting on a new
// record and skipping the rest of the record that held its last value.
class ListReader {
 public:
  explicit ListReader(LineSource& records) : records_(records) {}
  explicit ListReader(const std::vector<std::string>& records) : own_(records), records_(own_) {}

  ReadResult read_reals(std::span<double> targets);
  ReadResult read_integers(std::span<int> targets);

 private:
  template <class T, class Parse>
  ReadResult read_list(std::span<T> targets, Parse parse, const char* what);

  LineList own_;  // the records when given as a list
  LineSource& records_;
  int line_ = 0;  // records taken so far
};

// The values one record holds for a free-form read, up to a "!", a "/" or
// the first word that is not a value: each number, each empty value between
// commas, r of them for a repeat "r*".
int count_list_values(std::string_view record);

// One value of a free-form list.
std::optional<double> parse_real_value(std::string_view text);
std::optional<int> parse_integer_value(std::string_view text);

// "(i3)": the first three characters of the line as an integer; blanks are
// ignored, an all-blank field is 0; nullopt for anything else.
std::optional<int> read_i3(std::string_view line);

// The same rule over the first width characters of the line (all of it for
// std::string_view::npos).
std::optional<int> read_integer_field(std::string_view line, std::size_t width);

}  // namespace orvelant
