/*
 * Turns delimited text into groups of substrate, inhibitor and rate values, or stops at the first
 * problem and returns that instead. read_table settles the delimiter and decimal sign, takes the
 * header, then hands the reader to the long or the wide layout. Both pull rows through next_row
 * and cells through read_cell, so blank lines, missing values and refusals are treated alike.
 * Problems travel as optionals: a filled one ends the reading, an empty one at the end of the
 * table means success. Within a group s, v and lines grow together, so one index means one row; i
 * and sd join them when in use.
 */
#include "data/table.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "io/list_input.hpp"
#include "io/text_helpers.hpp"

namespace orvelant {
namespace {

// Words are compared with header_word's result, so each entry must be lower case and without
// blanks. The substrate, inhibitor and rate lists share no word; a word in two of them would let
// one column fill two roles.
constexpr std::array<std::string_view, 6> kSubstrateWords{"s", "[s]", "substrate", "x1", "conc", "concentration"};
constexpr std::array<std::string_view, 4> kInhibitorWords{"i", "[i]", "inhibitor", "x2"};
// The one column of a model of the inhibitor alone (a dose-response screen).
constexpr std::array<std::string_view, 7> kDoseWords{"i", "[i]", "inhibitor", "dose", "conc", "concentration", "x1"};
constexpr std::array<std::string_view, 6> kRateWords{"v", "v0", "rate", "velocity", "activity", "y"};
constexpr std::array<std::string_view, 7> kMissingCells{"", "NA", "NaN", "nan", "N/A", "#N/A", "-"};
constexpr std::string_view kUnreadable = "?????";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string header_list(const std::vector<std::string>& header) {
  std::string s;
  for (std::size_t k = 0; k < header.size(); ++k) s += (k ? ", " : "") + quoted_text(header[k]);
  return s;
}

TableProblem usage(std::string message) { return {TableProblem::Kind::Usage, std::move(message), 0}; }

// Which column a role takes: the one the user named (exact header first,
// then as a header word), else the one header word of the role's list.
struct Found {
  // Both members stay empty only when an optional role has no column. Callers check problem first,
  // and may then dereference the column of a required role.
  std::optional<std::size_t> column;
  std::optional<TableProblem> problem;
};

// Looks up a column the user named, for a role, a group or the standard deviation. Anything but
// one match is a usage problem that lists the header's columns.
Found find_named(const std::vector<std::string>& header, const std::string& name, std::string_view option) {
  std::vector<std::size_t> hits;
  for (std::size_t k = 0; k < header.size(); ++k) {
    if (trim(header[k]) == trim(name)) hits.push_back(k);
  }
  // The looser comparison runs only when no header matches exactly. With columns "S" and "s", the
  // name "S" takes the first at once; with "S (uM)" and "S (mM)", the name "s" matches both and is
  // refused as ambiguous.
  if (hits.empty()) {
    const std::string word = header_word(name);
    for (std::size_t k = 0; k < header.size(); ++k) {
      if (header_word(header[k]) == word) hits.push_back(k);
    }
  }
  if (hits.size() == 1) return {hits[0], {}};
  const std::string what = hits.empty() ? "no column " : std::to_string(hits.size()) + " columns ";
  return {{}, usage(std::string(option) + " " + quoted_text(name) + ": the header has " + what + "of that name; its columns are " +
                    header_list(header))};
}

// Finds a role's column by its word list when the user named none. N is a template parameter
// because the lists differ in length.
template <std::size_t N>
Found find_role(const std::vector<std::string>& header, const std::array<std::string_view, N>& words,
                std::string_view role, std::string_view option, bool required) {
  std::vector<std::size_t> hits;
  for (std::size_t k = 0; k < header.size(); ++k) {
    const std::string word = header_word(header[k]);
    if (std::find(words.begin(), words.end(), word) != words.end()) hits.push_back(k);
  }
  if (hits.size() == 1) return {hits[0], {}};
  // Only absence is forgiven for an optional role; two matching columns are still a problem, since
  // choosing one would be a guess.
  if (hits.empty() && !required) return {};
  std::string names;
  // Joins the words for the message, as in "i, [i], inhibitor or x2".
  for (std::size_t k = 0; k < N; ++k) names += (k ? (k + 1 == N ? " or " : ", ") : "") + std::string(words[k]);
  if (hits.empty()) {
    return {{}, usage("the header has no " + std::string(role) + " column (" + names + "): name it with " +
                      std::string(option) + "; its columns are " + header_list(header))};
  }
  std::vector<std::string> clash;
  for (std::size_t k : hits) clash.push_back(header[k]);
  return {{}, usage("the header has " + std::to_string(hits.size()) + " " + std::string(role) + " columns (" +
                    header_list(clash) + "): name one with " + std::string(option) + "; its columns are " +
                    header_list(header))};
}

// The inhibitor concentration a wide sheet's header gives: a number, a unit after it ignored.
std::optional<double> header_level(std::string_view text, bool decimal_comma) {
  // n moves past the longest leading part that looks like a number; cell_number then judges that
  // part. "10 uM" gives 10, while "rep1" leaves n at 0 and the empty part gives nullopt.
  text = trim(text);
  std::size_t n = 0;
  if (n < text.size() && (text[n] == '+' || text[n] == '-')) ++n;
  while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.' || (decimal_comma && text[n] == ','))) {
    ++n;
  }
  // An exponent only when digits follow it: "2e-3 M", not "5 eq".
  if (n < text.size() && (text[n] == 'e' || text[n] == 'E')) {
    // m runs ahead, and n follows only once a digit is seen, so in "5eq" the number ends before
    // the e.
    std::size_t m = n + 1;
    if (m < text.size() && (text[m] == '+' || text[m] == '-')) ++m;
    if (m < text.size() && text[m] >= '0' && text[m] <= '9') {
      while (m < text.size() && text[m] >= '0' && text[m] <= '9') ++m;
      n = m;
    }
  }
  const std::string_view rest = text.substr(n);
  // A digit, point or comma straight after the number means it was cut short. Without a decimal
  // comma, "1,5" stops at the comma and is rejected here rather than read as 1.
  if (!rest.empty() && ((rest[0] >= '0' && rest[0] <= '9') || rest[0] == '.' || rest[0] == ',')) return std::nullopt;
  return cell_number(text.substr(0, n), decimal_comma);
}

bool all_empty(const std::vector<std::string>& fields) {
  return std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return trim(f).empty(); });
}

// One used cell: a number, a missing value (nullopt) or a refusal.
struct Cell {
  std::optional<double> value;
  std::optional<TableProblem> problem;
};

Cell read_cell(const std::vector<std::string>& fields, std::size_t column, const std::string& name, long line,
               bool decimal_comma) {
  // A row shorter than the header counts as having empty cells at its end, which then read as
  // missing.
  const std::string_view text = column < fields.size() ? std::string_view(fields[column]) : std::string_view();
  if (is_missing_cell(text)) return {};
  const std::optional<double> v = cell_number(text, decimal_comma);
  // A value that parses but is not finite is refused too, with its own wording, so no infinity or
  // NaN reaches the groups as a substrate, inhibitor or rate.
  if (v && std::isfinite(*v)) return {v, {}};
  return {{}, TableProblem{TableProblem::Kind::Refused,
                           "line " + std::to_string(line) + ", column " + quoted_text(name) + ": " + quoted_text(text) +
                               (v ? " is beyond the range of numbers" : " is not a number"),
                           line}};
}

// The groups in the order of their first row.
class Groups {
 public:
  explicit Groups(Table& table) : table_(table) {}

  // The reference points into table_.groups and may dangle once a later call adds a group, so
  // fetch it anew for each row. With no group columns the key is empty and all rows share one
  // group.
  TableGroup& group_of(const std::vector<std::string>& fields, const std::vector<std::size_t>& by) {
    std::vector<std::string> key;
    for (std::size_t c : by) key.emplace_back(c < fields.size() ? trim(fields[c]) : std::string_view());
    // The map holds positions, not pointers, because the vector may move its groups as it grows.
    // The size before the push is the new group's index; try_emplace copies key, which leaves it
    // free to be moved below.
    auto [it, added] = index_.try_emplace(key, table_.groups.size());
    if (added) table_.groups.push_back(TableGroup{std::move(key), {}, {}, {}, {}, {}});
    return table_.groups[it->second];
  }


 private:
  Table& table_;
  std::map<std::vector<std::string>, std::size_t> index_;
};

// Blank surplus fields are let through, so trailing delimiters do no harm. Under a header of 3
// columns, a row of 5 fields passes if the last two are blank and is refused if either holds text.
std::optional<TableProblem> too_many_fields(const std::vector<std::string>& fields, std::size_t width, long line) {
  for (std::size_t k = width; k < fields.size(); ++k) {
    if (!trim(fields[k]).empty()) {
      return TableProblem{TableProblem::Kind::Refused,
                          "line " + std::to_string(line) + " has " + std::to_string(fields.size()) +
                              " fields where the header has " + std::to_string(width),
                          line};
    }
  }
  return std::nullopt;
}

TableProblem reader_problem(const CsvReader& reader) {
  return {TableProblem::Kind::Refused, "line " + std::to_string(reader.line()) + ": " + reader.error(), reader.line()};
}

// The next record that holds anything, checked against the header's width;
// false at the end of the table or with a problem.
bool next_row(CsvReader& reader, std::size_t width, std::vector<std::string>& fields,
              std::optional<TableProblem>& problem) {
  while (true) {
    const CsvStatus status = reader.next(fields);
    if (status == CsvStatus::End) return false;
    if (status == CsvStatus::Error) {
      problem = reader_problem(reader);
      return false;
    }
    if (all_empty(fields)) continue;
    problem = too_many_fields(fields, width, reader.line());
    // Returning false covers both outcomes; the caller tells them apart by whether problem is
    // filled.
    return !problem;
  }
}

// The long layout: one row per record, the used columns found in the header.
std::optional<TableProblem> read_long(CsvReader& reader, const TableOptions& options, Table& table, bool decimal_comma) {
  const std::vector<std::string>& header = table.header;
  // words is a generic parameter because each list is an array type of its own length. For the
  // same reason the choice of list below is made between two calls, not between two arguments.
  auto pick = [&](const std::optional<std::string>& named, auto words, std::string_view role, std::string_view option,
                  bool required) {
    return named ? find_named(header, *named, option) : find_role(header, words, role, option, required);
  };
  const Found s = options.x1_is_inhibitor ? pick(options.substrate, kDoseWords, "inhibitor", "--i", true)
                                          : pick(options.substrate, kSubstrateWords, "substrate", "--s", true);
  if (s.problem) return s.problem;
  const Found v = pick(options.rate, kRateWords, "rate", "--v", true);
  if (v.problem) return v.problem;
  Found i;
  // When the inhibitor is unused, i stays empty, and with it table.inhibitor and each group's i.
  if (options.inhibitor_use != InhibitorUse::Unused) {
    i = pick(options.inhibitor, kInhibitorWords, "inhibitor", "--i", options.inhibitor_use == InhibitorUse::Needed);
    if (i.problem) return i.problem;
  }
  std::vector<std::size_t> by;
  for (const std::string& name : options.by) {
    const Found b = find_named(header, name, "--by");
    if (b.problem) return b.problem;
    by.push_back(*b.column);
    table.by.push_back(header[*b.column]);
  }
  Found sd;
  if (options.sd) {
    sd = find_named(header, *options.sd, "--weight sd:");
    if (sd.problem) return sd.problem;
  }
  std::vector<std::size_t> used{*s.column, *v.column};
  if (i.column) used.push_back(*i.column);
  // Compares the substrate, rate and inhibitor columns in pairs. A clash can come from a name the
  // user gave, or from the dose words, which share "i", "[i]" and "inhibitor" with the inhibitor's
  // list. Group and standard deviation columns are not compared.
  for (std::size_t a = 0; a < used.size(); ++a) {
    for (std::size_t b = a + 1; b < used.size(); ++b) {
      if (used[a] == used[b]) {
        return usage("the column " + quoted_text(header[used[a]]) + " cannot be two of substrate, inhibitor and rate");
      }
    }
  }
  table.substrate = header[*s.column];
  table.rate = header[*v.column];
  if (i.column) table.inhibitor = header[*i.column];

  Groups groups(table);
  std::vector<std::string> fields;
  while (true) {
    std::optional<TableProblem> problem;
    // At the end of the table problem is empty, so this return is also the successful one.
    if (!next_row(reader, header.size(), fields, problem)) return problem;
    const long line = reader.line();
    // The group is made before the cells are read, so one whose rows all lack a value still
    // appears, with only left_out filled.
    TableGroup& g = groups.group_of(fields, by);
    const Cell cs = read_cell(fields, *s.column, table.substrate, line, decimal_comma);
    if (cs.problem) return cs.problem;
    const Cell cv = read_cell(fields, *v.column, table.rate, line, decimal_comma);
    if (cv.problem) return cv.problem;
    // The 0.0 stands in when there is no inhibitor column, so the missing-value test below does
    // not drop the row; it is never stored.
    Cell ci{0.0, {}};
    if (i.column) {
      ci = read_cell(fields, *i.column, *table.inhibitor, line, decimal_comma);
      if (ci.problem) return ci.problem;
    }
    Cell csd{0.0, {}};
    if (sd.column) {
      csd = read_cell(fields, *sd.column, header[*sd.column], line, decimal_comma);
      if (csd.problem) return csd.problem;
    }
    if (!cs.value || !cv.value || !ci.value) {
      g.left_out.push_back(line);
      continue;
    }
    // A missing standard deviation is the weighting's to refuse, not a row to leave out.
    if (sd.column) g.sd.push_back(csd.value ? *csd.value : std::nan(""));
    g.s.push_back(*cs.value);
    if (i.column) g.i.push_back(*ci.value);
    g.v.push_back(*cv.value);
    g.lines.push_back(line);
  }
}

// The wide layout: the substrate first, then one column per inhibitor level
// (its header the concentration) or per replicate.
std::optional<TableProblem> read_wide(CsvReader& reader, const TableOptions& options, Table& table, bool decimal_comma) {
  const std::vector<std::string>& header = table.header;
  if (header.size() < 2) return usage("a wide table needs the substrate column and at least one column of rates");
  std::vector<double> levels;
  bool numbered = true;
  // levels keeps one entry per rate column, so column k has its level at k - 1. The 0.0 for an
  // unnumbered header only holds the place: levels are used when inhibited is true, and the check
  // below then requires each header to be a number.
  for (std::size_t k = 1; k < header.size(); ++k) {
    const std::optional<double> level = header_level(header[k], decimal_comma);
    numbered = numbered && level.has_value();
    levels.push_back(level.value_or(0.0));
  }
  // With IfPresent, one header that is not a number makes the columns replicates: "0, 5, 10" gives
  // three levels, "0, 5, mean" none.
  const bool inhibited = options.inhibitor_use == InhibitorUse::Needed ||
                         (options.inhibitor_use == InhibitorUse::IfPresent && numbered);
  if (inhibited && !numbered) {
    for (std::size_t k = 1; k < header.size(); ++k) {
      if (!header_level(header[k], decimal_comma)) {
        return usage("a wide table's column " + std::to_string(k + 1) + " is headed " + quoted_text(header[k]) +
                     ", not an inhibitor concentration; its columns are " + header_list(header));
      }
    }
  }
  table.substrate = header[0];
  table.rate = "rate";
  if (inhibited) table.inhibitor = "inhibitor";
  table.groups.push_back(TableGroup{});
  // The sheet forms a single group with an empty key. No group is added later, so this reference
  // stays valid through the loop.
  TableGroup& g = table.groups.back();
  std::vector<std::string> fields;
  while (true) {
    std::optional<TableProblem> problem;
    if (!next_row(reader, header.size(), fields, problem)) return problem;
    const long line = reader.line();
    const Cell cs = read_cell(fields, 0, header[0], line, decimal_comma);
    if (cs.problem) return cs.problem;
    // Each rate cell becomes a row of its own, repeating the line's substrate. The cells are read
    // even when the substrate is missing, so unreadable text among them is still refused.
    for (std::size_t k = 1; k < header.size(); ++k) {
      const Cell cv = read_cell(fields, k, header[k], line, decimal_comma);
      if (cv.problem) return cv.problem;
      if (!cs.value || !cv.value) {
        g.left_out.push_back(line);
        continue;
      }
      g.s.push_back(*cs.value);
      if (inhibited) g.i.push_back(levels[k - 1]);
      g.v.push_back(*cv.value);
      g.lines.push_back(line);
    }
  }
}

}  // namespace

std::string header_word(std::string_view name) {
  std::string w;
  for (char c : lowercase(name)) {
    if (!is_blank(c)) w += c;
  }
  // A trailing unit goes; a name that is all brackets ("[s]") stays.
  if (!w.empty() && (w.back() == ')' || w.back() == ']')) {
    // Cuts from the last opening bracket of the same kind: "[s](um)" becomes "[s]". The position
    // must be above 0, or "[s]" itself would be erased to nothing.
    const char open = w.back() == ')' ? '(' : '[';
    const std::size_t at = w.rfind(open);
    if (at != std::string::npos && at > 0) w.erase(at);
  }
  return w;
}

std::optional<double> cell_number(std::string_view cell, bool decimal_comma) {
  cell = trim(cell);
  if (decimal_comma) {
    const std::size_t comma = cell.find(',');
    if (comma != std::string_view::npos) {
      // A second comma, or a point on either side of the comma, makes the cell no number, so
      // "1.234,5" is rejected and thousands separators are not guessed at. "1,5" becomes "1.5",
      // and "1.5" without a comma is parsed as it is.
      if (cell.find_first_of(",.", comma + 1) != std::string_view::npos || cell.substr(0, comma).find('.') != std::string_view::npos) {
        return std::nullopt;
      }
      std::string pointed(cell);
      pointed[comma] = '.';
      return parse_real_value(pointed);
    }
  }
  if (cell.empty()) return std::nullopt;
  return parse_real_value(cell);
}

// Uses the same lists as find_role but not the dose words, so "dose" names no role here.
bool names_role(std::string_view header, ColumnRole role) {
  const std::string word = header_word(header);
  auto in = [&word](const auto& words) { return std::find(words.begin(), words.end(), word) != words.end(); };
  switch (role) {
    case ColumnRole::Substrate: return in(kSubstrateWords);
    case ColumnRole::Inhibitor: return in(kInhibitorWords);
    case ColumnRole::Rate: return in(kRateWords);
  }
  return false;
}

// The comparison keeps letter case: "NA" is missing, but "Na" goes on to be parsed as a number.
bool is_missing_cell(std::string_view cell) {
  cell = trim(cell);
  return cell == kUnreadable || std::find(kMissingCells.begin(), kMissingCells.end(), cell) != kMissingCells.end();
}


TableRead read_table(CsvReader& reader, const TableOptions& options) {
  Table table;
  // The delimiter must be set before the first record is read, and it also decides the decimal
  // sign below.
  table.delimiter = options.delimiter ? *options.delimiter : reader.detect_delimiter();
  reader.set_delimiter(table.delimiter);
  const bool decimal_comma = options.decimal_comma || table.delimiter == ';';
  std::vector<std::string> fields;
  // The header is the first record that holds anything.
  while (true) {
    const CsvStatus status = reader.next(fields);
    if (status == CsvStatus::Error) return reader_problem(reader);
    if (status == CsvStatus::End) return TableProblem{TableProblem::Kind::Refused, "the table has no header line", 0};
    if (!all_empty(fields)) break;
  }
  // Trimmed names are what messages and the table show. The number of header fields fixes the
  // width each later row is checked against.
  for (const std::string& f : fields) table.header.emplace_back(trim(f));
  std::optional<TableProblem> problem =
      options.wide ? read_wide(reader, options, table, decimal_comma) : read_long(reader, options, table, decimal_comma);
  // A problem replaces the whole table; groups read before it are discarded.
  if (problem) return *problem;
  return table;
}

}  // namespace orvelant
