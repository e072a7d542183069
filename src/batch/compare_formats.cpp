/*
 * Turns one finished Comparison into text, CSV or JSON; it reads the results and does no
 * statistics of its own. comparison_chunk picks the format, the text and CSV builders assemble
 * lines from small string helpers, and the JSON builder nests one object per candidate and per
 * test. Three states decide what may be shown: a refused comparison gives its message and no
 * candidates, an unfitted candidate has no results to read, and an unranked one has no difference
 * or weight. The CSV header and rows are built apart and must keep the same 24 columns in the same
 * order.
 */
#include "batch/compare_formats.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "batch/batch_formats.hpp"
#include "record/version.hpp"

namespace orvelant::batch {
namespace {

// Sets the number of parameter pairs in the CSV and the most the text table shows. Changing it
// moves the verdict column, so the cell count for refused files in compare_csv_rows must change
// with it.
constexpr int kMaxParameters = 4;
constexpr std::size_t kNameWidth = 31;  // the longest model name
constexpr std::size_t kNumberWidth = 14;
constexpr std::size_t kShortWidth = 10;
// Holds a negative value with its error: "-1.23456e+00 (1.23456e+00)" is 26 characters long.
constexpr std::size_t kParameterWidth = 27;

// The buffer is ample for both callers: a long scientific result at precision 5, such as
// -1.23456e-300, takes 13 characters. std::to_chars ignores the locale, so the decimal sign is a
// point on every system.
std::string chars(double v, std::chars_format format, int precision) {
  std::array<char, 64> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, format, precision);
  return std::string(buf.data(), r.ptr);
}

// Six significant digits, for sums of squares, criteria and parameters.
std::string sci(double v) { return chars(v, std::chars_format::scientific, 5); }
// Four significant digits, for differences, weights and tests.
std::string brief(double v) { return chars(v, std::chars_format::general, 4); }

// A string at or over the width comes back whole: a long value pushes later columns to the right
// but loses no digits. The width counts bytes.
std::string left(std::string s, std::size_t width) {
  return s.size() < width ? s + std::string(width - s.size(), ' ') : s;
}
std::string right(std::string s, std::size_t width) {
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

// Removes the padding that left() puts on a last column, so no line ends in spaces.
std::string trimmed_line(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s + "\n";
}

// Guards every read of errors.separ here: standard errors are shown only for a fitted candidate
// whose errors were not abandoned.
bool has_errors(const CandidateFit& c) { return c.fitted && !c.result.errors.abandoned; }

// Unfitted candidates count too, as their k is set without a fit. With no candidates the result is
// 0 and the table has no parameter columns.
int widest(const Comparison& cmp) {
  int k = 0;
  for (const CandidateFit& c : cmp.candidates) k = std::max(k, c.k);
  return std::min(k, kMaxParameters);
}

std::string candidate_line(const CandidateFit& c) {
  std::string s = right(std::to_string(c.model), 4) + "  " + left(model_name(c.model), kNameWidth) + "  " +
                  left(c.own ? "own" : "", 3) + "  " + std::to_string(c.k);
  // The message takes the place of the numeric columns, and returning here keeps c.result from
  // being read without a fit.
  if (!c.fitted) return trimmed_line(s + "  not fitted: " + c.message);
  s += "  " + right(sci(c.result.stats.ssr), kNumberWidth) + "  " + right(sci(c.result.stats.aicc), kNumberWidth);
  s += "  " + right(c.ranked ? brief(c.delta_aicc) : "-", kShortWidth);
  s += "  " + right(c.ranked ? brief(c.weight) : "-", kShortWidth);
  return trimmed_line(s + "  " + std::string(ending_name(c.result.fit.ending)));
}

std::string parameter_line(const CandidateFit& c, int columns) {
  std::string s = right(std::to_string(c.model), 4);
  if (!c.fitted) return trimmed_line(s + "  not fitted");
  // Both limits matter: c.k ends the candidate's own values, columns ends the table. A candidate
  // with k = 2 in a table of 3 columns leaves the third blank.
  for (int k = 0; k < std::min(c.k, columns); ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const std::string se = has_errors(c) ? sci(c.result.errors.separ[kk]) : "-";
    s += "  " + left(sci(c.result.fit.params[kk]) + " (" + se + ")", kParameterWidth);
  }
  return trimmed_line(s);
}

std::string test_line(const NestedTest& t) {
  std::string s = right(std::to_string(t.simpler), 4) + " against " + std::to_string(t.larger) + ":  ";
  if (!t.computed) return s + "not computed\n";
  s += "F = " + brief(t.f) + ", df " + std::to_string(t.df1) + " and " + std::to_string(t.df2) +
       ", p = " + brief(t.p_value);
  if (t.approximate) s += "  (approximate: the simpler model is a limit of the larger)";
  return s + "\n";
}

nlohmann::ordered_json json_number(double v) {
  // JSON has no NaN or infinity: those become null.
  if (!std::isfinite(v)) return nullptr;
  return v;
}

nlohmann::ordered_json json_candidate(const CandidateFit& c) {
  nlohmann::ordered_json j{{"model", c.model}, {"name", model_name(c.model)}, {"own", c.own}, {"k", c.k}};
  j["initial_estimates"] = c.pinit;
  j["lower_bounds"] = c.lo;
  j["upper_bounds"] = c.hi;
  j["fitted"] = c.fitted;
  // An unfitted candidate's object ends early, so a reader must look at "fitted" before expecting
  // keys such as "ssr" or "parameters".
  if (!c.fitted) {
    j["message"] = c.message;
    return j;
  }
  const FileFit& f = c.result;
  j["ending"] = ending_name(f.fit.ending);
  j["ssr"] = json_number(f.stats.ssr);
  j["aicc"] = json_number(f.stats.aicc);
  j["ranked"] = c.ranked;
  j["delta_aicc"] = c.ranked ? json_number(c.delta_aicc) : nullptr;
  j["weight"] = c.ranked ? json_number(c.weight) : nullptr;
  auto params = nlohmann::ordered_json::array();
  // Runs to c.k without the limit of kMaxParameters, so fit.params must hold at least c.k entries,
  // and so must errors.separ when has_errors is true.
  for (std::size_t k = 0; k < static_cast<std::size_t>(c.k); ++k) {
    params.push_back({{"name", "P" + std::to_string(k + 1)},
                      {"meaning", parameter_meaning(c.model, static_cast<int>(k))},
                      {"value", json_number(f.fit.params[k])},
                      {"std_error", has_errors(c) ? json_number(f.errors.separ[k]) : nullptr}});
  }
  j["parameters"] = params;
  return j;
}

nlohmann::ordered_json json_test(const NestedTest& t) {
  nlohmann::ordered_json j{
      {"simpler", t.simpler}, {"larger", t.larger}, {"approximate", t.approximate}, {"computed", t.computed}};
  j["f"] = t.computed ? json_number(t.f) : nullptr;
  // The explicit conversion gives both branches one type; an integer and nullptr have none in
  // common.
  j["df1"] = t.computed ? nlohmann::ordered_json(t.df1) : nullptr;
  j["df2"] = t.computed ? nlohmann::ordered_json(t.df2) : nullptr;
  j["p_value"] = t.computed ? json_number(t.p_value) : nullptr;
  return j;
}

// Cells are joined as they stand, so text that may hold a comma or a quote must go through
// csv_field first. An empty cell still gets its comma, which keeps later cells in their columns.
std::string join_row(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + cells[i];
  return line + "\r\n";
}

}  // namespace

std::string compare_text_block(const Comparison& cmp) {
  std::string s = "==> " + cmp.name + " <==\n";
  if (!cmp.compared) return s + "refused: " + cmp.message + "\n\n";
  s += "Candidate models for " + std::to_string(cmp.rows) + " data rows:\n";
  s += trimmed_line("   #  " + left("Model", kNameWidth) + "  own  k  " + right("Sum of squares", kNumberWidth) + "  " +
                    right("Corrected AIC", kNumberWidth) + "  " + right("Delta AICc", kShortWidth) + "  " +
                    right("Weight", kShortWidth) + "  Ending");
  for (const CandidateFit& c : cmp.candidates) s += candidate_line(c);

  // The heading and the rows share this count, so they have the same number of parameter columns.
  const int columns = widest(cmp);
  s += "\nParameters (standard errors):\n";
  std::string head = "   #";
  for (int k = 1; k <= columns; ++k) head += "  " + left("P" + std::to_string(k), kParameterWidth);
  s += trimmed_line(head);
  for (const CandidateFit& c : cmp.candidates) s += parameter_line(c, columns);

  if (!cmp.tests.empty()) {
    s += "\nExtra-sum-of-squares F tests:\n";
    for (const NestedTest& t : cmp.tests) s += test_line(t);
  }
  return s + "\nVerdict: " + cmp.verdict.text + "\n\n";
}

std::string compare_csv_header() {
  std::string h = "file,candidate,candidate_name,own,k,ending,ssr,aicc,delta_aicc,weight,f,df1,df2,p_value,approximate";
  // The number of pairs does not depend on the models, so one header serves rows from different
  // comparisons.
  for (int k = 1; k <= kMaxParameters; ++k) {
    const std::string p = "p" + std::to_string(k);
    h += "," + p + "," + p + "_se";
  }
  return h + ",verdict\r\n";
}

std::string compare_csv_rows(const Comparison& cmp) {
  const std::string file = csv_field(cmp.name);
  if (!cmp.compared) {
    std::vector<std::string> cells{file};
    // The verdict is the 24th cell: 15 fixed columns and 4 pairs of parameter columns come before
    // it, and 15 + 8 = 23.
    cells.resize(23);
    cells.push_back(csv_field("refused: " + cmp.message));
    return join_row(cells);
  }
  std::string rows;
  for (const CandidateFit& c : cmp.candidates) {
    std::vector<std::string> cells{file, std::to_string(c.model), csv_field(model_name(c.model)), c.own ? "1" : "0",
                                   std::to_string(c.k)};
    const FileFit& f = c.result;
    if (c.fitted) {
      cells.insert(cells.end(),
                   {std::string(ending_name(f.fit.ending)), csv_number(f.stats.ssr), csv_number(f.stats.aicc)});
    } else {
      cells.insert(cells.end(), {"", "", ""});
    }
    cells.push_back(c.ranked ? csv_number(c.delta_aicc) : "");
    cells.push_back(c.ranked ? csv_number(c.weight) : "");
    // No test for this candidate blanks five cells. A test that was not computed blanks four and
    // still says whether it is approximate.
    if (const NestedTest* t = cmp.test_of(c.model)) {
      if (t->computed) {
        cells.insert(cells.end(),
                     {csv_number(t->f), std::to_string(t->df1), std::to_string(t->df2), csv_number(t->p_value)});
      } else {
        cells.insert(cells.end(), {"", "", "", ""});
      }
      cells.push_back(t->approximate ? "1" : "0");
    } else {
      cells.insert(cells.end(), {"", "", "", "", ""});
    }
    for (int k = 0; k < kMaxParameters; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      // With k = 2 the first two pairs are filled and the last two stay empty, so the verdict
      // keeps its column.
      const bool shown = c.fitted && k < c.k;
      cells.push_back(shown ? csv_number(f.fit.params[kk]) : "");
      cells.push_back(shown && has_errors(c) ? csv_number(f.errors.separ[kk]) : "");
    }
    cells.push_back(csv_field(cmp.verdict.text));
    rows += join_row(cells);
  }
  return rows;
}

nlohmann::ordered_json compare_json_object(const Comparison& cmp) {
  nlohmann::ordered_json j;
  j["file"] = cmp.name;
  j["status"] = cmp.compared ? "compared" : "refused";
  if (!cmp.compared) {
    j["message"] = cmp.message;
  } else {
    j["own_model"] = cmp.own_model;
    j["rows"] = cmp.rows;
    auto candidates = nlohmann::ordered_json::array();
    for (const CandidateFit& c : cmp.candidates) candidates.push_back(json_candidate(c));
    j["candidates"] = candidates;
    auto tests = nlohmann::ordered_json::array();
    for (const NestedTest& t : cmp.tests) tests.push_back(json_test(t));
    j["tests"] = tests;
    j["verdict"] = {{"best", cmp.verdict.best ? nlohmann::ordered_json(*cmp.verdict.best) : nullptr},
                    {"runner_up", cmp.verdict.runner_up ? nlohmann::ordered_json(*cmp.verdict.runner_up) : nullptr},
                    {"text", cmp.verdict.text}};
  }
  j["program"] = {{"name", kProgramName}, {"version", std::string(version::kFull)}};
  return j;
}

std::string comparison_chunk(const Comparison& cmp, Format format, bool first) {
  switch (format) {
    case Format::Text: return compare_text_block(cmp);
    case Format::Csv: return compare_csv_rows(cmp);
    // The separator goes before the object, so the caller need not know which file is the last.
    // The array's brackets are not written here.
    case Format::Json: return (first ? "\n" : ",\n") + json_text(compare_json_object(cmp));
  }
  return "";
}

}  // namespace orvelant::batch
