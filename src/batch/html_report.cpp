/*
 * Builds the batch run's HTML report as strings, with the style sheet and the figures placed
 * inline in the page. Each result becomes a ReportPart: report_part makes it for an ordinary fit,
 * general_report_part for a weighted or global one, and both fill in a summary row, a section and
 * a few flags. report_page then joins header, summary, plates, sections and run record in that
 * order. The index given to a part ties its row's link, its section id and its figure's id prefix
 * together, so it must be unique within a page. The small cell helpers do not escape, so text must
 * pass through html_text before it reaches them.
 */
#include "batch/html_report.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "batch/figure_input.hpp"
#include "batch/fit_warnings.hpp"
#include "batch/result_text.hpp"
#include "batch/svg_figure.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {
namespace {

using Json = nlohmann::ordered_json;

// Relative units throughout, so that the page reflows at any zoom; one
// section per printed page.
constexpr std::string_view kStyle = R"(:root { color: #1b1b1b; background: #ffffff; }
body { font-family: system-ui, sans-serif; line-height: 1.45; max-width: 75rem; margin: 0 auto; padding: 1rem; }
h1 { font-size: 1.6rem; } h2 { font-size: 1.3rem; margin-top: 2.5rem; } h3 { font-size: 1.05rem; }
.wide { overflow-x: auto; }
table { border-collapse: collapse; margin: 0.5rem 0 1.5rem; }
caption { text-align: left; font-weight: bold; padding: 0.3rem 0; }
th, td { border: 1px solid #b8b8b8; padding: 0.25em 0.5em; text-align: left; vertical-align: top; }
tbody th, code { overflow-wrap: anywhere; }
thead th { background: #eef1f5; }
td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
tr.warned { background: #fff3cf; }
tr.refused { background: #fbdcdc; }
.check { font-weight: bold; }
ul.params { list-style: none; margin: 0; padding: 0; }
ul.params li { white-space: nowrap; }
figure { margin: 1rem 0; }
figure svg { display: block; width: 100%; max-width: 50rem; height: auto; }
figure.plate svg { max-width: 40rem; }
figcaption { font-size: 0.9rem; }
pre { white-space: pre-wrap; overflow-wrap: anywhere; }
a.back { font-size: 0.9rem; }
@media print {
  body { max-width: none; }
  section.file, section.plates, section.record { break-before: page; }
  figure.plate { break-inside: avoid; }
  a.back { display: none; }
  tr.warned, tr.refused, thead th { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)";

// Four significant digits, the way a reader compares numbers; a dash for none.
std::string num(double v) {
  // The non-finite cases are settled first, so number_chars is handed finite values alone. NaN is
  // how a missing number reaches this function, which is why it prints as a dash, while an
  // infinity keeps its sign.
  if (!std::isfinite(v)) return std::isnan(v) ? "\u2014" : (v > 0 ? "\u221e" : "\u2212\u221e");
  return number_chars(v, std::chars_format::general, 4);
}

// The cell and heading helpers insert their text as it stands. This lets a caller pass ready
// markup, as summary_row does with the list from parameter_list, but it also means that names,
// messages and other free text must be escaped by the caller, or a "<" in a file name would break
// the table.
std::string cell(std::string_view text) { return "<td>" + std::string(text) + "</td>"; }
std::string num_cell(std::string_view text) { return "<td class=\"num\">" + std::string(text) + "</td>"; }
std::string col_head(std::string_view text) { return "<th scope=\"col\">" + std::string(text) + "</th>"; }
std::string row_head(std::string_view text) { return "<th scope=\"row\">" + std::string(text) + "</th>"; }

// Turns a zero-based index into the anchor of a section, so index 0 gives "file-1", matching the
// number the reader sees. The link in the summary row and the id of the section both come from
// here; building either one by hand would risk a dead link.
std::string section_id(std::size_t index) { return "file-" + std::to_string(index + 1); }

// Words one side of an interval. A Bound side shows the bound's value but calls it open, so that
// it is not read as a limit that was found. The switch has no default, which lets a compiler warn
// when a new kind is added; Unknown falls through to the text at the end.
std::string side_text(const LimitSide& s) {
  switch (s.kind) {
    case LimitSide::Value: return num(s.value);
    case LimitSide::Bound: return "open (bound " + num(s.value) + ")";
    case LimitSide::Unknown: break;
  }
  return "not found";
}

// The wording is shared by the summary list and the parameter table. None gives an empty string:
// the table shows that as an empty note, while parameter_list tests for None itself so as not to
// print empty brackets.
std::string mark_text(ParameterMark m) {
  switch (m) {
    case ParameterMark::AtLowerBound: return "at its lower bound";
    case ParameterMark::AtUpperBound: return "at its upper bound";
    case ParameterMark::Fixed: return "held";
    case ParameterMark::Insensitive: return "masked as insensitive";
    case ParameterMark::None: break;
  }
  return "";
}

// The parameters the summary row shows: the verdict's model with --compare.
std::optional<FigureInput> summary_input(const FileResult& r) {
  // The comparison may yield no figure input, in which case the file's own fit is used, and that
  // may be absent too. Callers therefore have to test the result before reading it.
  if (r.comparison) {
    if (auto in = comparison_figure_input(r.outcome, *r.comparison, 0)) return in;
  }
  return figure_input(r.outcome);
}

// Writes one list item per parameter, such as "Km = 5 [4.1, 6.2] profile (held)", where the
// limits, the word profile and the mark appear only if the parameter has them. The result is
// markup, so it must not be escaped again.
std::string parameter_list(const FigureInput& in) {
  std::string s = "<ul class=\"params\">";
  for (const FigureParameter& p : in.parameters) {
    s += "<li>" + html_text(p.name) + " = " + num(p.value);
    if (p.limits) {
      s += " [" + side_text(p.limits->first) + ", " + side_text(p.limits->second) + "]";
      if (p.profile) s += " profile";
    }
    if (p.mark != ParameterMark::None) s += " <span class=\"check\">(" + mark_text(p.mark) + ")</span>";
    s += "</li>";
  }
  return s + "</ul>";
}

// A refused file is reported as refused whatever its warning count, because report_part collects
// warnings before it looks at whether the file was fitted.
std::string check_text(const FileResult& r, std::size_t warnings) {
  if (!r.outcome.fitted) return "refused";
  if (warnings == 0) return "none";
  return std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
}

// Builds the row of an ordinary file, with cells that must match the headings in summary_table:
// number, name, model, parameters, R², ending, check. A refused file puts its message in one cell
// spanning the four columns from model to ending, so the check still lands in the last column.
std::string summary_row(const FileResult& r, std::size_t index, std::size_t warnings) {
  const FileOutcome& o = r.outcome;
  const std::string cls = !o.fitted ? " class=\"refused\"" : warnings ? " class=\"warned\"" : "";
  std::string s = "<tr" + cls + ">" + num_cell(std::to_string(index + 1));
  s += "<th scope=\"row\"><a href=\"#" + section_id(index) + "\">" + html_text(shown_name(o)) + "</a></th>";
  if (!o.fitted) {
    s += "<td colspan=\"4\">" + html_text(o.message) + "</td>";
  } else {
    // A comparison can be present without having been carried out; the compared flag decides
    // whether its verdict exists to be shown. Otherwise the label of the file's own model is used.
    const std::string model = r.comparison && r.comparison->compared ? r.comparison->verdict.text
                                                                     : model_label(o.read);
    s += cell(html_text(model));
    // With --compare the parameters, R² and ending are the verdict's model's.
    const std::optional<FigureInput> in = summary_input(r);
    s += cell(in ? parameter_list(*in) : "");
    // R² and the ending come from the same source as the parameters beside them. The file's own
    // statistics step in only when there is no figure input, in which case the parameter cell is
    // empty.
    s += num_cell(num(in ? in->rsq : o.result.stats.rsq));
    s += cell(html_text(in ? in->ending : std::string(ending_name(o.result.fit.ending))));
  }
  s += "<td class=\"check\">" + check_text(r, warnings) + "</td></tr>\n";
  return s;
}

// value, SE, asymptotic and profile limits per parameter, and the t each used.
std::string parameter_table(const FileOutcome& o) {
  // Two sources are read side by side here: the figure input supplies names, values and marks,
  // while the fit supplies the errors. Both are indexed by the same parameter number k.
  const FileFit& f = o.result;
  const std::optional<FigureInput> in = figure_input(o);
  std::string caption = "Parameters of " + model_label(o.read) +
                        ": 95 % limits, asymptotic with t = " + num(f.errors.t) + " (" +
                        std::to_string(f.errors.dof) + " degrees of freedom)";
  // The profile limits may rest on a different t and different degrees of freedom from the
  // asymptotic ones, so the caption states both pairs when a profile applies.
  if (o.profile && o.profile->applicable) {
    caption += ", profile with t = " + num(o.profile->t) + " (" + std::to_string(o.profile->dof) + ")";
  }
  std::string s = "<div class=\"wide\"><table class=\"parameters\"><caption>" + html_text(caption) + "</caption>\n";
  s += "<thead><tr>" + col_head("Parameter") + col_head("Meaning") + col_head("Value") + col_head("SE") +
       col_head("Asymptotic lower") + col_head("Asymptotic upper") + col_head("Profile lower") +
       col_head("Profile upper") + col_head("Note") + "</tr></thead>\n<tbody>\n";
  // Without figure input the loop does not run, and the table keeps its headings and any derived
  // rows.
  for (std::size_t k = 0; in && k < in->parameters.size(); ++k) {
    const FigureParameter& p = in->parameters[k];
    s += "<tr>" + row_head(html_text("P" + std::to_string(k + 1))) + cell(html_text(p.name)) + num_cell(num(p.value));
    // The standard errors and half-widths are usable only if the error calculation was not
    // abandoned and both vectors reach this parameter. The length tests must come before clpar[k]
    // is read below, since a shorter vector would be read past its end.
    const bool errors = !f.errors.abandoned && k < f.errors.separ.size() && k < f.errors.clpar.size();
    s += num_cell(errors && p.se ? num(*p.se) : "\u2014");
    // clpar holds the half-width of the interval, so the asymptotic limits are symmetric about the
    // value: a value of 5 with a half-width of 1.2 gives 3.8 and 6.2.
    s += num_cell(errors ? num(p.value - f.errors.clpar[k]) : "\u2014");
    s += num_cell(errors ? num(p.value + f.errors.clpar[k]) : "\u2014");
    // Lower comes before upper, in the order of the column headings. The dash set first remains
    // when there is no profile, when the profile has fewer parameters than the table, or when the
    // side's kind is none of those tested.
    for (bool upper : {false, true}) {
      std::string t = "\u2014";
      if (o.profile && k < o.profile->params.size()) {
        const ProfileSide& side = upper ? o.profile->params[k].hi : o.profile->params[k].lo;
        if (side.kind == SideKind::Limit) t = num(side.value);
        if (side.kind == SideKind::Bound) t = "open (bound)";
        if (side.kind == SideKind::Failed) t = "failed";
      }
      s += num_cell(t);
    }
    s += cell(mark_text(p.mark)) + "</tr>\n";
  }
  // Worked out from the parameters, each row its own kind.
  for (const DerivedValue& d : o.derived) {
    // A derived row must fill the same nine columns as a parameter row. It has no limits, so four
    // empty cells hold the place of the asymptotic and profile columns before the note.
    s += "<tr>" + row_head(html_text(d.name)) + cell(html_text(d.basis)) + num_cell(num(d.estimate.value)) +
         num_cell(num(d.estimate.se)) + cell("") + cell("") + cell("") + cell("") +
         cell("delta-method SE") + "</tr>\n";
  }
  return s + "</tbody></table></div>\n";
}

std::string statistics_table(const FileOutcome& o) {
  const FileFit& f = o.result;
  std::string s = "<table class=\"statistics\"><caption>Statistics</caption>\n<tbody>\n";
  // The names here are fixed texts without special characters and go in unescaped. A new row whose
  // name or value comes from a file or from free text would need html_text first.
  const std::pair<std::string_view, std::string> rows[] = {
      {"Rows", std::to_string(o.read.rows.size())},
      {"Parameters", std::to_string(o.read.nparam)},
      {"Degrees of freedom", std::to_string(f.errors.dof)},
      {"R\u00b2", num(f.stats.rsq)},
      {"Standard error of the rates", num(f.stats.stderror)},
      {"Sum of squared residuals", num(f.stats.ssr)},
      {"AICc", num(f.stats.aicc)},
      {"Ending", std::string(ending_name(f.fit.ending))},
      {"Passes", std::to_string(f.fit.passes.size())},
  };
  for (const auto& [name, value] : rows) s += "<tr>" + row_head(name) + num_cell(value) + "</tr>\n";
  return s + "</tbody></table>\n";
}

// Used both for an ordinary file's comparison and for the ranking of a weighted or global fit, so
// it relies on nothing but the Comparison itself. The caller checks that there is one to show.
std::string comparison_tables(const Comparison& cmp) {
  std::string s = "<p>Verdict: <strong>" + html_text(cmp.verdict.text) + "</strong></p>\n";
  s += "<div class=\"wide\"><table class=\"comparison\"><caption>The rival models fitted to the same " +
       std::to_string(cmp.rows) + " rows, by AICc</caption>\n<thead><tr>" + col_head("Model") + col_head("Name") +
       col_head("Parameters") + col_head("Ending") + col_head("SSR") + col_head("AICc") + col_head("\u0394AICc") +
       col_head("Akaike weight") + col_head("Note") + "</tr></thead>\n<tbody>\n";
  for (const CandidateFit& c : cmp.candidates) {
    s += "<tr>" + row_head(html_text(candidate_label(c))) + cell(html_text(candidate_title(c))) +
         num_cell(std::to_string(c.k));
    // A candidate that could not be fitted puts its reason across the five columns from ending to
    // Akaike weight. The note cell follows in either case, so the rows stay nine columns wide.
    if (!c.fitted) {
      s += "<td colspan=\"5\">" + html_text(c.message) + "</td>";
    } else {
      // SSR and AICc are shown for any fitted candidate, but the AICc difference and the weight
      // only for a ranked one. The others get dashes, so that an unranked fit is not read as
      // having taken part in the ranking.
      s += cell(std::string(ending_name(c.result.fit.ending))) + num_cell(num(c.result.stats.ssr)) +
           num_cell(num(c.result.stats.aicc)) + num_cell(c.ranked ? num(c.delta_aicc) : "\u2014") +
           num_cell(c.ranked ? num(c.weight) : "\u2014");
    }
    std::string note = c.own ? "the file's own model" : "";
    // The file's own model can also be the best one; the note then reads "the file's own model;
    // best". The separator is added only when there is text before it.
    if (cmp.verdict.best == c.model) note += std::string(note.empty() ? "" : "; ") + "best";
    s += cell(note) + "</tr>\n";
  }
  s += "</tbody></table></div>\n";
  // With no nested pair to test, the second table is left out altogether, rather than shown with
  // headings and no rows.
  if (cmp.tests.empty()) return s;
  s += "<div class=\"wide\"><table class=\"tests\"><caption>Extra-sum-of-squares F tests of the nested "
       "pairs</caption>\n<thead><tr>" +
       col_head("Simpler") + col_head("Larger") + col_head("F") + col_head("df1") + col_head("df2") +
       col_head("p") + col_head("Note") + "</tr></thead>\n<tbody>\n";
  for (const NestedTest& t : cmp.tests) {
    s += "<tr>" + row_head(html_text(candidate_label(cmp, t.simpler))) + cell(html_text(candidate_label(cmp, t.larger)));
    // A test that was not computed spans the four number columns F, df1, df2 and p, which keeps
    // the note in the seventh column.
    if (t.computed) {
      s += num_cell(num(t.f)) + num_cell(std::to_string(t.df1)) + num_cell(std::to_string(t.df2)) +
           num_cell(num(t.p_value));
    } else {
      s += "<td colspan=\"4\">not computed</td>";
    }
    s += cell(t.approximate ? "a limit, not a constraint: F is approximate" : "") + "</tr>\n";
  }
  return s + "</tbody></table></div>\n";
}

// The heading is written even with no warnings, so that a reader can tell "no warnings" from a
// section that lacks them. The texts are plain and are escaped here.
std::string warnings_block(const std::vector<std::string>& warnings) {
  std::string s = "<h3>Warnings</h3>\n";
  if (warnings.empty()) return s + "<p>None.</p>\n";
  s += "<ul class=\"warnings\">\n";
  for (const std::string& w : warnings) s += "<li>" + html_text(w) + "</li>\n";
  return s + "</ul>\n";
}

// The table's notes on its rows and units, and the rows the figure cannot place.
std::string rows_left_out(const FileOutcome& o, const ReportOptions& options) {
  // Counts the fitted rows that a logarithmic axis cannot place, since zero and negative values
  // have no logarithm. These rows did take part in the fit, so they are worded differently from
  // the notes. On a linear axis the count stays 0.
  std::size_t left = 0;
  if (options.log_x) {
    for (double x : o.fitted_rows.x1) left += x <= 0 ? 1 : 0;
  }
  std::string s = "<h3>Rows left out</h3>\n";
  // The claim that every row is fitted and drawn is made only when both sources are empty: no
  // notes from reading the file and nothing missing from the figure.
  if (left == 0 && o.notes.empty()) return s + "<p>None: every row of the file is fitted and drawn.</p>\n";
  s += "<ul class=\"rows\">\n";
  for (const std::string& n : o.notes) s += "<li>" + html_text(n) + "</li>\n";
  if (left > 0) {
    s += "<li>" + std::to_string(left) + (left == 1 ? " row" : " rows") +
         " with X1 \u2264 0 fitted but not drawn on the logarithmic axis</li>\n";
  }
  return s + "</ul>\n";
}

// An empty drawing means no figure at all, not an empty frame. The prefix, "f1-" for index 0,
// keeps the ids of one drawing apart from those of the others, since all of them end up in one
// HTML document where ids must be unique.
std::string figure_block(std::string_view svg, std::size_t index, std::string_view name) {
  if (svg.empty()) return "";
  return "<figure>\n" + inline_svg(svg, "f" + std::to_string(index + 1) + "-") + "<figcaption>Figure " +
         std::to_string(index + 1) + ": " + html_text(name) + "</figcaption>\n</figure>\n";
}

// Puts together the full section of an ordinary file. The heading's id is the section's id plus
// "-h", which aria-labelledby refers to, so the two must change together. A refused file gets only
// its reason, because the tables read fit results that it does not have.
std::string section_of(const FileResult& r, std::size_t index, std::string_view svg,
                       const std::vector<std::string>& warnings, const ReportOptions& options) {
  const FileOutcome& o = r.outcome;
  std::string s = "<section class=\"file\" id=\"" + section_id(index) + "\" aria-labelledby=\"" +
                  section_id(index) + "-h\">\n<h2 id=\"" + section_id(index) + "-h\">" + std::to_string(index + 1) +
                  ". " + html_text(shown_name(o)) + "</h2>\n";
  if (!o.fitted) {
    s += "<p class=\"refusal\"><strong>Refused:</strong> " + html_text(o.message) + "</p>\n";
  } else {
    s += figure_block(svg, index, shown_name(o));
    s += parameter_table(o);
    s += statistics_table(o);
    // Same condition as in summary_row, so a verdict in the summary has its tables here.
    if (r.comparison && r.comparison->compared) s += comparison_tables(*r.comparison);
    s += warnings_block(warnings);
    s += rows_left_out(o, options);
  }
  return s + "<p><a class=\"back\" href=\"#summary\">Back to the summary</a></p>\n</section>\n";
}

// Sums the flags of the parts. Refused is whatever was not fitted, while warned parts are also
// counted as fitted: three files with two fitted, one of them warned, read "3 files: 2 fitted, 1
// refused, 1 with warnings."
std::string counts_line(const std::vector<ReportPart>& parts) {
  std::size_t fitted = 0, warned = 0;
  for (const ReportPart& p : parts) {
    fitted += p.fitted ? 1 : 0;
    warned += p.warned ? 1 : 0;
  }
  // The first part speaks for the whole page, so ordinary and general parts must not be mixed in
  // one report. An empty list counts as files.
  const bool general = !parts.empty() && parts.front().general;
  const std::string unit = general ? " fit" : " file";
  return "<p class=\"counts\">" + std::to_string(parts.size()) + unit + (parts.size() == 1 ? ": " : "s: ") +
         std::to_string(fitted) + " fitted, " + std::to_string(parts.size() - fitted) + " refused, " +
         std::to_string(warned) + " with warnings.</p>\n";
}

// The headings fix the seven columns that summary_row and general_report_part must fill. The rows
// arrive as finished markup and are joined in the order of the parts, which has to agree with the
// indexes they were built with.
std::string summary_table(const std::vector<ReportPart>& parts, bool compare) {
  std::string s = "<div class=\"wide\"><table class=\"summary\"><caption>One row per file; the name leads to its "
                  "section</caption>\n<thead><tr>" +
                  col_head("#") + col_head("File or group") + col_head(compare ? "Verdict" : "Model") +
                  col_head("Parameters [95 % limits]") + col_head("R\u00b2") + col_head("Ending") +
                  col_head("Check") + "</tr></thead>\n<tbody>\n";
  for (const ReportPart& p : parts) s += p.row;
  return s + "</tbody></table></div>\n";
}

// A JSON value as a reader sees it: a string without its quotes.
std::string value_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  // The replace handler matters for text that is not valid UTF-8: the library's default is to
  // throw, which would lose the whole report over one odd byte. The indent of -1 keeps the value
  // on one line.
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// An argument shown so that it can be typed again.
std::string shell_word(const std::string& a) {
  // A word without special characters stays as it is. An empty argument must be quoted, or it
  // would vanish from the command line.
  if (!a.empty() && a.find_first_of(" \t\n'\"\\$`*?[]{}()<>|&;#~") == std::string::npos) return a;
  std::string s = "'";
  // Nothing can be escaped inside single quotes in a POSIX shell, so a quote in the text closes
  // the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : a) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return s + "'";
}

// Shows the run's record twice, as tables for people and as embedded JSON for programs. Both come
// from the one text made by manifest_json, so they cannot disagree.
std::string record_section(const RunManifest& m) {
  const std::string json = manifest_json(m);
  // The keys looked up below must exist in the record: on a const value, the library's operator[]
  // does not add a missing key and has no defined result for one. A key renamed in manifest_json
  // must be renamed here too.
  const Json j = Json::parse(json);
  std::string command;
  for (const Json& a : j["command_line"]) command += (command.empty() ? "" : " ") + shell_word(a.get<std::string>());
  std::string s = "<section class=\"record\" id=\"record\" aria-labelledby=\"record-h\">\n<h2 id=\"record-h\">"
                  "The run's record</h2>\n<table class=\"run\"><caption>What was run</caption>\n<tbody>\n";
  const std::pair<std::string_view, std::string> rows[] = {
      {"Program", value_text(j["program"]) + " " + value_text(j["version"])},
      {"Command line", command},
      {"Threads", value_text(j["threads"])},
      {"Time", value_text(j["time"]) + " (from " + value_text(j["time_source"]) + ")"},
  };
  for (const auto& [name, value] : rows) {
    s += "<tr>" + row_head(name) + "<td><code>" + html_text(value) + "</code></td></tr>\n";
  }
  s += "</tbody></table>\n<div class=\"wide\"><table class=\"inputs\"><caption>Inputs</caption>\n<thead><tr>" +
       col_head("File") + col_head("Bytes") + col_head("SHA-256") + "</tr></thead>\n<tbody>\n";
  for (const Json& in : j["inputs"]) {
    // A null size or hash marks an input for which the record holds no value; the two are tested
    // separately and shown as "unread".
    s += "<tr>" + row_head(html_text(value_text(in["name"]))) +
         num_cell(in["size"].is_null() ? "unread" : value_text(in["size"])) + "<td><code>" +
         (in["sha256"].is_null() ? "unread" : html_text(value_text(in["sha256"]))) + "</code></td></tr>\n";
  }
  s += "</tbody></table></div>\n<table class=\"options\"><caption>Options in effect</caption>\n<thead><tr>" +
       col_head("Option") + col_head("Value") + "</tr></thead>\n<tbody>\n";
  // The type is an ordered JSON object, so the options appear in the order in which the record
  // lists them, not alphabetically.
  for (const auto& [name, value] : j["options"].items()) {
    s += "<tr>" + row_head(html_text(name)) + "<td><code>" + html_text(value_text(value)) + "</code></td></tr>\n";
  }
  s += "</tbody></table>\n<p>The same record, for programs:</p>\n";
  // Script content is not decoded as HTML text, so html_text would corrupt the JSON here;
  // script_json does the escaping that suits this place.
  s += "<script type=\"application/json\" id=\"run-record\">\n" + script_json(json) + "</script>\n";
  return s + "<p><a class=\"back\" href=\"#summary\">Back to the summary</a></p>\n</section>\n";
}

// A weighted or global fit: what was fitted how, the shared parameters and
// each data set's locals, the totals, the test of sharing and, with
// --compare, the candidates fitted the same way.
std::string general_limits(const GeneralResult& r, int e) {
  // The index e is a position in the joint parameter vector, not a model parameter number. The
  // asymptotic and profile limits are read by that same position.
  const auto ue = static_cast<std::size_t>(e);
  const Limits& a = r.asymptotic[ue];
  std::string s = num_cell(a.found ? num(a.lower) : "\u2014") + num_cell(a.found ? num(a.upper) : "\u2014");
  // Gives two cells, or four with a profile. general_parameter_heads makes the same choice, and
  // the two must stay in step or the columns shift.
  if (!r.profile) return s;
  const Limits& p = (*r.profile)[ue];
  // In a profile, NaN marks a side where no limit closes the interval. It is tested here because
  // num would turn it into a dash, which elsewhere in the report means that there is no value.
  return s + num_cell(std::isnan(p.lower) ? "open" : num(p.lower)) + num_cell(std::isnan(p.upper) ? "open" : num(p.upper));
}

std::string general_parameter_heads(const GeneralResult& r) {
  std::string s = col_head("Value") + col_head("SE") + col_head("Asymptotic lower") + col_head("Asymptotic upper");
  return r.profile ? s + col_head("Profile lower") + col_head("Profile upper") : s;
}

// Yields value, SE and limits for one entry of the joint fit, in the order of
// general_parameter_heads. If the error calculation was abandoned the SE becomes a dash, while the
// limits follow their own found flag.
std::string general_entry_cells(const GeneralResult& r, int e) {
  const JointFit& j = r.joint;
  const auto ue = static_cast<std::size_t>(e);
  return num_cell(num(j.params[ue])) + num_cell(j.errors.abandoned ? "\u2014" : num(j.errors.separ[ue])) +
         general_limits(r, e);
}

// Writes one table for a single data set, or two for a global fit: first the shared and held
// parameters, then the local ones repeated for each data set.
std::string general_parameter_tables(const GeneralResult& r) {
  const JointFit& j = r.joint;
  const std::string t = "95 % limits, asymptotic with t = " + num(r.t) + " (" + std::to_string(j.n - j.p) +
                        " degrees of freedom)" + (r.profile ? " and profile" : "");
  std::string s = "<div class=\"wide\"><table class=\"shared\"><caption>" +
                  html_text((r.global ? "Shared and held parameters: " : "Parameters: ") + t) +
                  "</caption>\n<thead><tr>" + col_head("Parameter") + col_head("Role") +
                  general_parameter_heads(r) + "</tr></thead>\n<tbody>\n";
  for (int k = 0; k < r.nmodel(); ++k) {
    const std::string_view role = parameter_role(r, k);
    // A global fit leaves its local parameters to the second table. Without sharing across files
    // that table is not written, so local parameters must stay in this one.
    if (r.global && role == "local") continue;
    s += "<tr>" + row_head(html_text(parameter_label(r, k))) + cell(std::string(role));
    if (role == "fixed") {
      // A held parameter is read from the sharing options, not from the fitted vector. The text
      // beside it spans the remaining columns: SE and two limits make 3, and two profile limits
      // bring it to 5.
      s += num_cell(num(r.sharing.fixed_value[static_cast<std::size_t>(k)])) + "<td colspan=\"" +
           std::to_string(r.profile ? 5 : 3) + "\">held at this value</td>";
    } else {
      // Data set 0 is enough to find the entry: a shared parameter has one value for all sets, and
      // a fit that is not global has a single set.
      s += general_entry_cells(r, r.joint.layout.index[0][static_cast<std::size_t>(k)]);
    }
    s += "</tr>\n";
  }
  s += "</tbody></table></div>\n";
  if (!r.global) return s;
  std::vector<int> locals;
  for (int k = 0; k < r.nmodel(); ++k) {
    if (parameter_role(r, k) == "local") locals.push_back(k);
  }
  s += "<div class=\"wide\"><table class=\"local\"><caption>Local parameters, one per data set</caption>\n"
       "<thead><tr>" + col_head("Data set") + col_head("Rows fitted") + col_head("Left out (weight 0)") +
       col_head("Parameter") + general_parameter_heads(r) + "</tr></thead>\n<tbody>\n";
  // The number of table rows a data set takes up. With no local parameters it still takes one row,
  // and since a rowspan of 0 has another meaning in HTML, the minimum is 1.
  const std::string span = std::to_string(std::max<std::size_t>(locals.size(), 1));
  for (int d = 0; d < j.layout.nsets(); ++d) {
    const auto ud = static_cast<std::size_t>(d);
    // The data set's name and its two row counts are written once and span all of its parameter
    // rows. With two local parameters the first row carries these three cells with a rowspan of 2,
    // and the second starts directly at the parameter name.
    const std::string head = "<th scope=\"row\" rowspan=\"" + span + "\">" + html_text(r.sets[ud]) + "</th>" +
                             "<td class=\"num\" rowspan=\"" + span + "\">" + std::to_string(j.layout.rows_of(d)) +
                             "</td><td class=\"num\" rowspan=\"" + span + "\">" + std::to_string(r.left_out[ud]) + "</td>";
    if (locals.empty()) s += "<tr>" + head + "<td colspan=\"5\">none: every parameter is shared</td></tr>\n";
    for (std::size_t n = 0; n < locals.size(); ++n) {
      // Unlike in the first table, the entry is looked up through this data set's own index, since
      // each set has a separate fitted value for a local parameter.
      s += "<tr>" + (n == 0 ? head : std::string()) + cell(html_text(parameter_label(r, locals[n]))) +
           general_entry_cells(r, j.layout.index[ud][static_cast<std::size_t>(locals[n])]) + "</tr>\n";
    }
  }
  return s + "</tbody></table></div>\n";
}

// Escapes caption, names and values itself, so callers pass plain text; escaping beforehand would
// show the entities to the reader. The class name goes in as it stands and must be a fixed word.
std::string named_rows(std::string caption, const std::vector<std::pair<std::string, std::string>>& rows,
                       std::string_view cls) {
  std::string s = "<table class=\"" + std::string(cls) + "\"><caption>" + html_text(caption) + "</caption>\n<tbody>\n";
  for (const auto& [name, value] : rows) s += "<tr>" + row_head(html_text(name)) + num_cell(html_text(value)) + "</tr>\n";
  return s + "</tbody></table>\n";
}

std::string general_statistics(const GeneralResult& r) {
  const JointFit& j = r.joint;
  // With weights, R² and the sum of squares are different quantities from the unweighted ones, so
  // their labels change with them and the numbers are not compared across reports by mistake.
  const bool weighted = r.weighting != "none";
  std::string s = named_rows("Statistics",
                             {{"Weighting", r.weighting},
                              {"Rows fitted", std::to_string(j.n)},
                              {"Parameters fitted", std::to_string(j.p)},
                              {"Degrees of freedom", std::to_string(j.n - j.p)},
                              {weighted ? "Weighted R\u00b2 (about the weighted mean)" : "R\u00b2", num(j.rsq)},
                              {"Residual standard error", num(j.rse)},
                              {weighted ? "Weighted sum of squared residuals" : "Sum of squared residuals", num(j.ssr)},
                              {"AICc", num(j.aicc)},
                              {"Ending", general_ending(r)}},
                             "statistics");
  // The test of sharing is optional; without one the block ends after the statistics.
  if (!r.test) return s;
  const SharingTest& t = *r.test;
  s += "<p>Test of sharing: <strong>" + html_text(r.verdict) + "</strong></p>\n";
  // The difference is labelled as shared minus separate, and a lower AICc is better, so a negative
  // number favours sharing: 100 against 104 gives -4.
  return s + named_rows("The data sets fitted one by one against the joint fit",
                        {{weighted ? "Separate fits: weighted SSR" : "Separate fits: SSR", num(t.ssr_separate)},
                         {"Separate fits: parameters", std::to_string(t.p_separate)},
                         {"Separate fits: AICc", num(t.aicc_separate)},
                         {"F", num(t.f)},
                         {"Degrees of freedom", std::to_string(t.df_num) + " and " + std::to_string(t.df_den)},
                         {"p", num(r.p_value)},
                         {"\u0394AICc (shared \u2212 separate)", num(t.delta_aicc)}},
                        "sharing");
}

// The short counterpart of general_parameter_tables for the summary row. Local parameters of a
// global fit are only named, since one value per data set would not fit in a cell; held ones show
// their value without limits.
std::string general_parameter_list(const GeneralResult& r) {
  std::string s = "<ul class=\"params\">";
  for (int k = 0; k < r.nmodel(); ++k) {
    const std::string_view role = parameter_role(r, k);
    const std::string name = html_text(parameter_label(r, k));
    if (role == "fixed") {
      s += "<li>" + name + " = " + num(r.sharing.fixed_value[static_cast<std::size_t>(k)]) + " (held)</li>";
    } else if (role == "shared" || !r.global) {
      const auto e = static_cast<std::size_t>(r.joint.layout.index[0][static_cast<std::size_t>(k)]);
      const Limits& l = r.asymptotic[e];
      s += "<li>" + name + " = " + num(r.joint.params[e]);
      // Limits that were not found are left out, brackets included, so the item ends after the
      // value.
      if (l.found) s += " [" + num(l.lower) + ", " + num(l.upper) + "]";
      s += r.global ? " shared</li>" : "</li>";
    } else {
      s += "<li>" + name + ": one per data set</li>";
    }
  }
  return s + "</ul>";
}

// Returns plain text; the callers escape it. A global fit is named after all its data sets, as in
// "global fit of a b", because it belongs to no single file.
std::string general_name(const GeneralResult& r) {
  if (!r.global) return r.name;
  std::string n = "global fit of";
  for (const std::string& set : r.sets) n += " " + set;
  return n;
}

// Closes the section as well as giving the link, so it must come last and exactly once in a
// section that the caller has opened.
std::string back_link() { return "<p><a class=\"back\" href=\"#summary\">Back to the summary</a></p>\n</section>\n"; }

}  // namespace

// The counterpart of report_part for weighted and global fits. It sets the general flag, which
// makes the counts line and the page title speak of fits instead of files. It does not set warned,
// and its check cell reads "none" for a fitted result.
ReportPart general_report_part(const GeneralResult& r, std::size_t index, std::string_view figure_svg) {
  ReportPart p;
  p.fitted = r.fitted;
  p.general = true;
  const std::string name = general_name(r);
  p.row = "<tr" + std::string(r.fitted ? "" : " class=\"refused\"") + ">" + num_cell(std::to_string(index + 1)) +
          "<th scope=\"row\"><a href=\"#" + section_id(index) + "\">" + html_text(name) + "</a></th>";
  std::string s = "<section class=\"file\" id=\"" + section_id(index) + "\" aria-labelledby=\"" +
                  section_id(index) + "-h\">\n<h2 id=\"" + section_id(index) + "-h\">" + std::to_string(index + 1) +
                  ". " + html_text(name) + "</h2>\n";
  if (!r.fitted) {
    // The reason spans the four columns from model to ending, as in summary_row. Returning here
    // keeps the code below from reading a joint fit that a refused result does not have.
    p.row += "<td colspan=\"4\">" + html_text(r.message) + "</td><td class=\"check\">refused</td></tr>\n";
    p.section = s + "<p class=\"refusal\"><strong>Refused:</strong> " + html_text(r.message) + "</p>\n" + back_link();
    return p;
  }
  const std::string model = "model " + general_model_key(r) + " " + general_model_name(r);
  const std::string how = (r.global ? "global, " : "") + std::string("weighting ") + r.weighting;
  // With a ranking, the verdict takes the place of the model and its weighting in the summary; the
  // section still states both.
  p.row += cell(html_text(r.ranking ? r.ranking->verdict.text : model + " (" + how + ")")) +
           cell(general_parameter_list(r)) + num_cell(num(r.joint.rsq)) + cell(html_text(general_ending(r))) +
           "<td class=\"check\">none</td></tr>\n";
  s += "<p class=\"fitted\">" + html_text(model) +
       (r.global ? ", fitted to " + std::to_string(r.sets.size()) + " data sets together" : "") +
       ". Weighting: <strong>" + html_text(r.weighting) + "</strong>" +
       (r.weighting == "none" ? "" : " (the weighted sum of squares is minimised; R\u00b2, SSR and AICc are weighted)") +
       ".</p>\n";
  s += figure_block(figure_svg, index, name);
  s += general_parameter_tables(r);
  s += general_statistics(r);
  if (r.ranking) s += "<h3>Candidate models, fitted the same way</h3>\n" + comparison_tables(*r.ranking);
  p.section = s + back_link();
  return p;
}

std::string html_text(std::string_view text) { return xml_text(text); }

// Makes JSON fit to stand inside a script element. Valid JSON has "<" only within strings, where
// the escape means the same character, so a parser reads back the same data. Without this, a file
// name containing "</script>" would end the element early.
std::string script_json(std::string_view json) {
  std::string s;
  s.reserve(json.size());
  // Working byte by byte is sound for UTF-8, because the bytes of a multi-byte character are never
  // equal to an ASCII one.
  for (char c : json) {
    if (c == '<') {
      s += "\\u003c";
    } else {
      s += c;
    }
  }
  return s;
}

// Fits a standalone SVG file into the page: drops what belongs to a separate XML document and
// prefixes the ids, so that several drawings can share one page. With the prefix "f1-", id="clip"
// becomes id="f1-clip" and url(#clip) becomes url(#f1-clip).
std::string inline_svg(std::string_view svg, std::string_view id_prefix) {
  if (svg.substr(0, 5) == "<?xml") {
    const std::size_t end = svg.find("?>");
    // An XML declaration has no place inside HTML. If it is never closed, the whole text is
    // dropped, and what follows must cope with an empty string.
    svg.remove_prefix(end == std::string_view::npos ? svg.size() : end + 2);
    if (!svg.empty() && svg.front() == '\n') svg.remove_prefix(1);
  }
  std::string s(svg);
  auto replace_all = [&s](std::string_view from, const std::string& to) {
    // The search goes on after the inserted text. This is essential for the ids, because the
    // replacement itself contains id=" and searching from the same place would find it again
    // without end.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
      s.replace(at, from.size(), to);
    }
  };
  replace_all(" xmlns=\"http://www.w3.org/2000/svg\"", "");
  // The ids and the references to them need the same prefix; changing one of these two calls alone
  // would cut fills, clips or markers off from their definitions. References are rewritten in the
  // url(#...) form.
  replace_all("id=\"", "id=\"" + std::string(id_prefix));
  replace_all("url(#", "url(#" + std::string(id_prefix));
  // Named as an image by its title for screen readers.
  const std::size_t open = s.find("<svg");
  // Position open + 4 is just behind "<svg", so the new attribute comes before the existing ones,
  // and its leading space separates it from the tag name.
  if (open != std::string::npos) s.insert(open + 4, " role=\"img\"");
  return s;
}

// Turns one ordinary result into its finished row and section. The warnings are worked out once
// and passed to both, so the count in the summary agrees with the list in the section.
ReportPart report_part(const FileResult& result, std::size_t index, std::string_view figure_svg,
                       const ReportOptions& options) {
  const std::vector<std::string> warnings = fit_warnings(result.outcome);
  ReportPart p;
  p.fitted = result.outcome.fitted;
  // A refused file is not counted as warned, even if there are warnings for it, so the counts line
  // does not report it twice.
  p.warned = p.fitted && !warnings.empty();
  p.row = summary_row(result, index, warnings.size());
  p.section = section_of(result, index, figure_svg, warnings, options);
  return p;
}

// Joins the finished parts into the page. The ids "summary" and "record" set here and in
// record_section are the targets of the links in the header and at the end of the sections, so
// they must keep their names.
std::string report_page(const std::vector<ReportPart>& parts, const RunManifest& manifest,
                        const std::vector<std::string>& plate_maps) {
  std::string s = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                  "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // Chosen by the same rule as in counts_line, so that the title and the counts use the same word.
  const std::string unit = !parts.empty() && parts.front().general ? " fit" : " file";
  s += "<title>" + html_text(manifest.program) + " report: " + std::to_string(parts.size()) + unit +
       (parts.size() == 1 ? "" : "s") + "</title>\n<style>\n" + std::string(kStyle) + "</style>\n</head>\n";
  s += "<body>\n<header>\n<h1>" + html_text(manifest.program) + " report</h1>\n<p>" +
       html_text(manifest.program + " " + manifest.version + ", " + utc_text(manifest.time)) +
       ". <a href=\"#record\">The run's record</a> is at the end.</p>\n</header>\n<main>\n";
  s += "<section class=\"summary\" id=\"summary\" aria-labelledby=\"summary-h\">\n<h2 id=\"summary-h\">Summary</h2>\n";
  s += counts_line(parts) + summary_table(parts, manifest.options.compare) + "</section>\n";
  // The plate section appears only if there are maps. They are inserted unescaped, so they must
  // already be complete markup.
  if (!plate_maps.empty()) {
    s += "<section class=\"plates\" id=\"plates\" aria-labelledby=\"plates-h\">\n<h2 id=\"plates-h\">Plates</h2>\n";
    for (const std::string& m : plate_maps) s += m;
    s += "<p><a class=\"back\" href=\"#summary\">Back to the summary</a></p>\n</section>\n";
  }
  for (const ReportPart& p : parts) s += p.section;
  s += record_section(manifest);
  return s + "</main>\n</body>\n</html>\n";
}

}  // namespace orvelant::batch
