// The text format: per file the interactive report's lines, the profile
// limits and the warnings; with --compare a table of the candidates.

#include <algorithm>
#include <cmath>

#include "batch/fit_warnings.hpp"
#include "batch/polish.hpp"
#include "batch/result_text.hpp"
#include "batch/general_result.hpp"
#include "batch/result_writer.hpp"
#include "record/model_catalogue.hpp"
#include "io/format_template.hpp"

namespace orvelant::batch {
namespace {

// Limits block.
constexpr int kCellWidth = 12;  // as the report's E12.6

// Comparison table.
constexpr std::size_t kNameWidth = 31;  // the longest model name
// Fourteen characters is the length of the heading "Sum of squares", the longest one set in this
// width, so the heading and the numbers under it end in the same column.
constexpr std::size_t kNumberWidth = 14;
// Ten characters is the length of the heading "Delta AICc"; a shorter width would push the columns
// after it out of line.
constexpr std::size_t kShortWidth = 10;
// A negative estimate such as -1.23457e+00 takes 12 characters, its standard error 11, and the
// space and parentheses 3: 26 in all, which leaves one to spare.
constexpr std::size_t kParameterWidth = 27;

// The std::min keeps the unsigned subtraction from wrapping round when the word is longer than the
// cell; such a word comes out whole, without padding. "bound" gets seven spaces in front.
std::string right_aligned(std::string_view word) {
  return std::string(kCellWidth - std::min<std::size_t>(word.size(), kCellWidth), ' ') + std::string(word);
}

std::string number_cell(double v) { return format_exponent(v, kCellWidth, 6, 'E'); }

// The side's value is read only for a Limit; the other kinds print a word padded to the width of a
// number, so the brackets of successive parameters stay in line. None leaves the switch and shares
// the return at the end.
std::string side_cell(const ProfileSide& side) {
  switch (side.kind) {
    case SideKind::Limit: return number_cell(side.value);
    case SideKind::Bound: return right_aligned("bound");
    case SideKind::Failed: return right_aligned("failed");
    case SideKind::None: break;
  }
  return right_aligned("none");
}

// Which t each kind of limit used: the asymptotic ones the interactive
// program's table of three decimals, the profile the exact quantile.
std::string t_line(const FileOutcome& o) {
  const ErrorAnalysis& e = o.result.errors;
  std::string s = "   t: asymptotic " + number_chars(e.t, std::chars_format::fixed, 3) + " (table, " +
                  std::to_string(e.dof) + " df), profile ";
  // Without an applicable profile its t and degrees of freedom are not printed, and the line ends
  // after the asymptotic part.
  if (!o.profile->applicable) return s + "none\n";
  return s + number_chars(o.profile->t, std::chars_format::fixed, 6) + " (exact, " + std::to_string(o.profile->dof) +
         " df)\n";
}

// Needs o.profile to be set, since both this function and t_line dereference it; after_report
// checks that before calling. The profile must also hold an entry for each fitted parameter, as
// both are indexed by the same k.
std::string limits_block(const FileOutcome& o) {
  const FileFit& f = o.result;
  std::string s = "\n Asymptotic and profile-likelihood 95% CL:\n";
  for (std::size_t k = 0; k < f.fit.params.size(); ++k) {
    const double p = f.fit.params[k];
    // The asymptotic interval is the estimate plus and minus clpar. It is shown only if the error
    // analysis was completed and the parameter's mask is nonzero; otherwise both ends read "none",
    // while the profile's ends are still printed from their own kinds.
    const bool asymptotic = !f.errors.abandoned && o.mb.pmask[k];
    const std::string alo = asymptotic ? number_cell(p - f.errors.clpar[k]) : right_aligned("none");
    const std::string ahi = asymptotic ? number_cell(p + f.errors.clpar[k]) : right_aligned("none");
    const ProfileSide& lo = o.profile->params[k].lo;
    const ProfileSide& hi = o.profile->params[k].hi;
    s += "   P(" + std::to_string(k + 1) + ")  asymptotic [" + alo + ", " + ahi + "]  profile [" + side_cell(lo) +
         ", " + side_cell(hi) + "]\n";
  }
  return s + t_line(o);
}

// The fit the batch reports when it differs from the interactive one above:
// its ending, the parameters held at a bound, the parameter table and the
// statistics.
std::string polished_block(const FileOutcome& o) {
  const FileFit& f = o.result;
  const std::string held = held_names(f);
  std::string s = "\n Polished fit: " + reported_ending(f);
  s += held.empty() ? std::string(", no parameter held") : ", held at a bound: " + held;
  s += f.polish.restarted ? " (restarted once)\n" : "\n";
  for (std::size_t k = 0; k < f.fit.params.size(); ++k) {
    const double p = f.fit.params[k];
    // The half-width of the interval, printed in brackets as p - hw to p + hw: an estimate of 10
    // with a half-width of 2 gives 8 to 12. The number after +/- is the standard error, not this
    // half-width.
    const double hw = f.errors.clpar[k];
    s += "   P(" + std::to_string(k + 1) + ") = " + number_cell(p) + " +/- " + number_cell(f.errors.separ[k]) + "  [" +
         number_cell(p - hw) + ", " + number_cell(p + hw) + "]\n";
  }
  s += "   Sum of squares: " + number_cell(f.stats.ssr) + "  R-squared: " + number_cell(f.stats.rsq) +
       "  AICc: " + number_cell(f.stats.aicc) + "\n";
  return s;
}

// The lines after the plot's legend: the polished fit when there is one, the
// limits block when the profile was asked for, the warnings block when there
// are warnings; each after an empty line.
// A law beyond the six names its parameters, which the report's lines call P(k).
std::string names_line(const FileOutcome& o) {
  // The parameters are numbered from one here, as in the P(k) lines of the other blocks, while
  // parameter_name takes the index from zero.
  std::string s = "\n Model: " + model_label(o.read) + "\n Parameters:";
  for (int k = 0; k < o.read.nparam; ++k) s += " P(" + std::to_string(k + 1) + ") " + parameter_name(o.read, k);
  return s + "\n";
}

// The heading is written unconditionally, so the caller leaves the block out when there are no
// derived values.
std::string derived_block(const FileOutcome& o) {
  std::string s = "\n Derived (standard errors by the delta method):\n";
  for (const DerivedValue& d : o.derived) {
    s += "   " + d.name + " = " + number_cell(d.estimate.value) + " +/- " + number_cell(d.estimate.se) + "  (" +
         d.basis + ")\n";
  }
  return s;
}

// Each block opens with its own newline, which makes the empty line before it, so blocks can be
// left out or reordered without touching separators. The check on o.profile is also what makes the
// dereferences in limits_block valid.
std::string after_report(const FileOutcome& o) {
  std::string s;
  if (o.read.law) s += names_line(o);
  if (o.result.polish.ran) s += polished_block(o);
  if (o.profile) s += limits_block(o);
  if (!o.derived.empty()) s += derived_block(o);
  const std::vector<std::string> warnings = fit_warnings(o);
  if (!warnings.empty()) {
    s += "\n Warnings:\n";
    for (const std::string& w : warnings) s += "   " + w + "\n";
  }
  return s;
}

// A fit that failed prints only its message; the report text and the blocks after it are used only
// when fitted is set. The extra newline at the end separates this block from the next one.
std::string file_block(const FileOutcome& o) {
  std::string s = "==> " + escaped_text(shown_name(o)) + " <==\n";
  s += o.fitted ? o.text + after_report(o) : "refused: " + o.message + "\n";
  return s + "\n";
}

// Six significant digits, for sums of squares, criteria and parameters.
std::string sci(double v) { return number_chars(v, std::chars_format::scientific, 5); }
// Four significant digits, for differences, weights and tests.
std::string brief(double v) { return number_chars(v, std::chars_format::general, 4); }

// Pads but never cuts: text longer than the width is returned whole and moves the rest of its line
// to the right. The same holds for right below.
std::string left(std::string s, std::size_t width) {
  return s.size() < width ? s + std::string(width - s.size(), ' ') : s;
}
std::string right(std::string s, std::size_t width) {
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

// Cells padded by left can end a line with spaces, for instance the last parameter of a row; they
// are removed before the newline is added. Only spaces are stripped, and an empty string gives an
// empty line.
std::string trimmed_line(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s + "\n";
}

// Tells whether the standard errors may be printed. parameter_line shows a dash in their place
// when this is false.
bool has_errors(const CandidateFit& c) { return c.fitted && !c.result.errors.abandoned; }

// The number of parameter columns: the largest k among the candidates, fitted or not, but no more
// than kMostParameters. Without candidates it is zero.
int widest(const Comparison& cmp) {
  int k = 0;
  for (const CandidateFit& c : cmp.candidates) k = std::max(k, c.k);
  return std::min(k, kMostParameters);
}

// The width of the candidates' labels: four, or the longest name.
std::size_t label_width(const Comparison& cmp) {
  std::size_t w = 4;
  for (const CandidateFit& c : cmp.candidates) w = std::max(w, candidate_label(c).size());
  return w;
}

// A row can end in three ways. A candidate without a fit stops after its parameter count with the
// message, before any statistic is read; one with a reason in not_ranked shows its statistics and
// that reason; the others show the difference in AICc and the weight. The widths and two-space
// gaps must match the headings written by comparison_block and general_comparison.
std::string candidate_line(const CandidateFit& c, std::size_t w) {
  std::string s = right(candidate_label(c), w) + "  " + left(candidate_title(c), kNameWidth) + "  " +
                  left(c.own ? "own" : "", 3) + "  " + std::to_string(c.k);
  if (!c.fitted) return trimmed_line(s + "  not fitted: " + c.message);
  s += "  " + right(sci(c.result.stats.ssr), kNumberWidth) + "  " + right(sci(c.result.stats.aicc), kNumberWidth);
  if (!c.not_ranked.empty()) {
    // The reason fills both short columns and the gap between them, 2 * 10 + 2 = 22 characters, so
    // the ending still falls under its heading. The words "not ranked: " use 12 of these, and a
    // reason longer than 10 characters shifts the ending.
    return trimmed_line(s + "  " + right("not ranked: " + c.not_ranked, 2 * kShortWidth + 2) + "  " +
                        reported_ending(c.result));
  }
  // A candidate that is unranked but gives no reason gets a dash in both columns.
  s += "  " + right(c.ranked ? brief(c.delta_aicc) : "-", kShortWidth);
  s += "  " + right(c.ranked ? brief(c.weight) : "-", kShortWidth);
  return trimmed_line(s + "  " + reported_ending(c.result));
}

// A model with fewer parameters than there are columns leaves the rest of its row empty, and one
// with more than the capped column count has only the first ones shown.
std::string parameter_line(const CandidateFit& c, int columns, std::size_t w) {
  std::string s = right(candidate_label(c), w);
  if (!c.fitted) return trimmed_line(s + "  not fitted");
  for (int k = 0; k < std::min(c.k, columns); ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const std::string se = has_errors(c) ? sci(c.result.errors.separ[kk]) : "-";
    s += "  " + left(sci(c.result.fit.params[kk]) + " (" + se + ")", kParameterWidth);
  }
  return trimmed_line(s);
}

// A test that was not computed prints neither F nor degrees of freedom. When the larger model fits
// worse than the simpler one it contains, F is printed but the p value is replaced by the
// explanation.
std::string test_line(const Comparison& cmp, const NestedTest& t, std::size_t w) {
  const std::string simpler = candidate_label(cmp, t.simpler), larger = candidate_label(cmp, t.larger);
  std::string s = right(simpler, w) + " against " + larger + ":  ";
  if (!t.computed) return s + "not computed\n";
  s += "F = " + brief(t.f) + ", df " + std::to_string(t.df1) + " and " + std::to_string(t.df2);
  if (t.not_at_minimum) {
    return s + ": model " + larger + " did not reach its minimum (it holds model " + simpler + " and fits worse)\n";
  }
  s += ", p = " + brief(t.p_value);
  if (t.approximate) s += "  (approximate (conservative): the simpler model is a limit of the larger)";
  return s + "\n";
}

// Each candidate's warnings under its number; nothing when none has any.
std::string warnings_block(const Comparison& cmp) {
  // The lines are collected first and the heading is put in front only if there are some, so
  // candidates without warnings leave no empty section.
  std::string s;
  for (const CandidateFit& c : cmp.candidates) {
    for (const std::string& w : c.warnings) s += right(candidate_label(c), label_width(cmp)) + "  " + w + "\n";
  }
  return s.empty() ? s : "\nWarnings:\n" + s;
}

// Builds the whole --compare output: the ranking table, the parameter table, the F tests if there
// are any, the warnings and the verdict. A refused comparison returns after its message, before
// the candidates are used.
std::string comparison_block(const Comparison& cmp) {
  std::string s = "==> " + escaped_text(cmp.name) + " <==\n";
  if (!cmp.compared) return s + "refused: " + cmp.message + "\n\n";
  s += "Candidate models for " + std::to_string(cmp.rows) + " data rows:\n";
  // One label width is computed from all candidates and passed to the row functions, so the
  // numbers in both tables and in the tests line up.
  const std::size_t w = label_width(cmp);
  s += trimmed_line(right("#", w) + "  " + left("Model", kNameWidth) + "  own  k  " + right("Sum of squares", kNumberWidth) + "  " +
                    right("Corrected AIC", kNumberWidth) + "  " + right("Delta AICc", kShortWidth) + "  " +
                    right("Weight", kShortWidth) + "  Ending");
  for (const CandidateFit& c : cmp.candidates) s += candidate_line(c, w);

  const int columns = widest(cmp);
  s += "\nParameters (standard errors):\n";
  std::string head = right("#", w);
  for (int k = 1; k <= columns; ++k) head += "  " + left("P" + std::to_string(k), kParameterWidth);
  s += trimmed_line(head);
  for (const CandidateFit& c : cmp.candidates) s += parameter_line(c, columns, w);

  if (!cmp.tests.empty()) {
    s += "\nExtra-sum-of-squares F tests:\n";
    for (const NestedTest& t : cmp.tests) s += test_line(cmp, t, w);
  }
  s += warnings_block(cmp);
  s += "\nVerdict: " + cmp.verdict.text + "\n";
  for (const std::string& r : cmp.verdict.remarks) s += "   " + r + "\n";
  return s + "\n";
}

// A general fit: what was fitted how, its parameters with errors and limits,
// the correlations, the totals and, for a global fit, the test of sharing.
std::string limits_cells(const GeneralResult& r, std::size_t e) {
  // One flag covers both asymptotic ends, so they are either both numbers or both "none". The
  // profile's ends are judged one by one, and NaN marks an end for which no limit is given,
  // printed as "open".
  const Limits& a = r.asymptotic[e];
  std::string s = "  [" + (a.found ? sci(a.lower) : "none") + ", " + (a.found ? sci(a.upper) : "none") + "]";
  if (r.profile) {
    const Limits& p = (*r.profile)[e];
    auto side = [](double v) { return std::isnan(v) ? std::string("open") : sci(v); };
    s += "  profile [" + side(p.lower) + ", " + side(p.upper) + "]";
  }
  return s;
}

// Both kinds of label are measured because general_parameters mixes them: fitted entries use
// entry_label and fixed parameters use parameter_label, and their values should start in the same
// column.
std::size_t label_width(const GeneralResult& r) {
  std::size_t w = 0;
  for (int e = 0; e < r.joint.p; ++e) w = std::max(w, entry_label(r, e).size());
  for (int k = 0; k < r.nmodel(); ++k) w = std::max(w, parameter_label(r, k).size());
  return w;
}

std::string entry_line(const GeneralResult& r, int e) {
  const auto ue = static_cast<std::size_t>(e);
  const JointFit& j = r.joint;
  // With the error analysis abandoned the estimate is still printed, but separ is not read.
  const std::string se = j.errors.abandoned ? "none" : sci(j.errors.separ[ue]);
  return "   " + left(entry_label(r, e), label_width(r)) + " " + right(sci(j.params[ue]), 12) + " +/- " + right(se, 12) +
         limits_cells(r, ue) + "\n";
}

// Fixed parameters are gathered first and added after the fitted entries. A fit that is not global
// gets a single list; a global one gets a shared list, which also takes the fixed values, and then
// a local list. Either heading is omitted when nothing would stand under it. Also used for each
// fitted rival in general_comparison.
std::string general_parameters(const GeneralResult& r) {
  const JointFit& j = r.joint;
  std::string s;
  std::string fixed;
  for (int k = 0; k < r.nmodel(); ++k) {
    if (parameter_role(r, k) == "fixed") {
      fixed += "   " + left(parameter_label(r, k), label_width(r)) + " " +
               right(sci(r.sharing.fixed_value[static_cast<std::size_t>(k)]), 12) + "  (fixed)\n";
    }
  }
  bool any_shared = false, any_local = false;
  // The conditional picks one of the two variables itself, not a copy, so the assignment sets the
  // flag for the kind of entry found.
  for (int e = 0; e < j.p; ++e) (entry_of(r, e).shared ? any_shared : any_local) = true;
  const std::string head = "value +/- SE, asymptotic 95% CL" + std::string(r.profile ? ", profile 95% CL" : "");
  if (!r.global) {
    s += "\n Parameters (" + head + "):\n";
    for (int e = 0; e < j.p; ++e) s += entry_line(r, e);
    return s + fixed;
  }
  // Fixed values alone are enough to open this section; otherwise a global fit with only local and
  // fixed parameters would lose them.
  if (any_shared || !fixed.empty()) {
    s += "\n Shared parameters (" + head + "):\n";
    for (int e = 0; e < j.p; ++e) {
      if (entry_of(r, e).shared) s += entry_line(r, e);
    }
    s += fixed;
  }
  if (any_local) {
    s += "\n Local parameters, per data set:\n";
    for (int e = 0; e < j.p; ++e) {
      if (!entry_of(r, e).shared) s += entry_line(r, e);
    }
  }
  return s;
}

// Only the lower triangle and the diagonal are printed, as the matrix is symmetric: three
// parameters give rows of one, two and three numbers. Seven characters hold the longest value,
// -1.0000.
std::string general_correlations(const GeneralResult& r) {
  const JointFit& j = r.joint;
  if (j.errors.abandoned) return "\n Correlations: none (the normal matrix could not be inverted)\n";
  std::string s = r.global ? "\n Correlations of the joint fit:\n" : "\n Correlations:\n";
  for (int a = 0; a < j.p; ++a) {
    s += "   " + left(entry_label(r, a), label_width(r));
    for (int b = 0; b <= a; ++b) s += " " + right(number_chars(j.errors.corrmat(a, b), std::chars_format::fixed, 4), 7);
    s += "\n";
  }
  return s;
}

// The rival models fitted as the data sets' own was, ranked; their sums of
// squares and criteria are weighted when the fit is.
std::string general_comparison(const GeneralResult& r) {
  // The ranking must be present; general_block calls this only when it is.
  const Comparison& cmp = *r.ranking;
  std::string s = "\n Candidate models, fitted the same way (weighting " + r.weighting +
                  (r.global ? ", the same parameters shared" : "") + ", the same held), " +
                  std::to_string(cmp.rows) + " rows:\n";
  s += trimmed_line(right("#", label_width(cmp)) + "  " + left("Model", kNameWidth) + "  own  k  " + right("Sum of squares", kNumberWidth) + "  " +
                    right("Corrected AIC", kNumberWidth) + "  " + right("Delta AICc", kShortWidth) + "  " +
                    right("Weight", kShortWidth) + "  Ending");
  for (const CandidateFit& c : cmp.candidates) s += candidate_line(c, label_width(cmp));
  // Rivals that were not fitted have no parameters to list. For the others only the parameter
  // section is printed, not a whole general_block.
  for (const GeneralResult& rival : r.rivals) {
    if (!rival.fitted) continue;
    s += "\n Model " + general_model_key(rival) + " (" + general_model_name(rival) + "):";
    s += general_parameters(rival);
  }
  if (!cmp.tests.empty()) {
    s += "\n Extra-sum-of-squares F tests:\n";
    for (const NestedTest& t : cmp.tests) s += test_line(cmp, t, label_width(cmp));
  }
  s += " Verdict of the comparison: " + cmp.verdict.text + "\n";
  for (const std::string& remark : cmp.verdict.remarks) s += "   " + remark + "\n";
  return s;
}

// Assembles the report of a general fit from top to bottom. A refused fit returns before its joint
// results are read, and the sharing test and the comparison appear only when their optionals are
// set.
std::string general_block(const GeneralResult& r) {
  std::string s = "==> " + r.name + " <==\n";
  if (!r.fitted) return s + "refused: " + r.message + "\n\n";
  const JointFit& j = r.joint;
  if (r.global) {
    s += " Global fit of " + std::to_string(r.sets.size()) + " data sets:";
    for (const std::string& n : r.sets) s += " " + n;
    s += "\n";
  }
  s += " Model " + general_model_key(r) + ": " + general_model_name(r) + "\n";
  s += " Weighting: " + r.weighting;
  if (r.reweightings > 0) s += " (by the fitted curve, refitted " + std::to_string(r.reweightings) + " times)";
  s += "\n";
  // The zero-weight rows of all data sets are added up, so 2 and 1 left out of two sets are
  // reported as 3.
  int left_out = 0;
  for (int n : r.left_out) left_out += n;
  s += " Rows fitted: " + std::to_string(j.n);
  if (left_out) s += " (" + std::to_string(left_out) + " of weight zero left out)";
  s += "   Parameters fitted: " + std::to_string(j.p) + "   Ending: " + general_ending(r) + "\n";
  s += general_parameters(r);
  // The degrees of freedom are the rows fitted less the parameters fitted: 24 rows and 4
  // parameters give 20.
  s += "   t: " + number_chars(r.t, std::chars_format::fixed, 6) + " (exact, " + std::to_string(j.n - j.p) + " df)\n";
  s += general_correlations(r);
  // Serves both as a prefix for the sums of squares and, by being empty or not, as the test for
  // which R-squared label to print.
  const std::string w = r.weighting == "none" ? "" : "weighted ";
  s += "\n Total " + w + "SSR: " + sci(j.ssr) + "\n";
  s += " Residual standard error: " + sci(j.rse) + " (" + std::to_string(j.n - j.p) + " df)\n";
  s += " " + std::string(w.empty() ? "R-squared: " : "Weighted R-squared: ") + number_chars(j.rsq, std::chars_format::fixed, 6) + "\n";
  s += " AICc: " + sci(j.aicc) + " (" + std::to_string(j.p) + " parameters)\n";
  if (r.test) {
    const SharingTest& t = *r.test;
    s += "\n Test of sharing (separate fits of each data set against the joint fit):\n";
    s += "   separate fits: " + w + "SSR " + sci(t.ssr_separate) + ", " + std::to_string(t.p_separate) +
         " parameters, AICc " + sci(t.aicc_separate) + "\n";
    // The difference is the shared fit's AICc less that of the separate fits, so a negative value
    // favours sharing.
    s += "   F = " + brief(t.f) + " on " + std::to_string(t.df_num) + " and " + std::to_string(t.df_den) +
         " df, p = " + brief(r.p_value) + "; delta AICc (shared - separate) = " + brief(t.delta_aicc) + "\n";
    s += " Verdict: " + r.verdict + "\n";
  }
  if (r.ranking) s += general_comparison(r);
  return s + "\n";
}

// Turns results into strings without writing to a stream or changing its own state. Which block a
// file gets depends on whether its result carries a comparison, not on the stored option.
class TextWriter final : public ResultWriter {
 public:
  explicit TextWriter(const WriterOptions& options) : compare_(options.compare) {}
  void begin(std::ostream&) override {}
  // The comparison tables do not print the interactive report's text, so it is not asked for with
  // --compare; file_block does print it.
  bool wants_report_text() const override { return !compare_; }
  std::string render(const FileResult& r) const override {
    return r.comparison ? comparison_block(*r.comparison) : file_block(r.outcome);
  }
  std::string render_general(const GeneralResult& r) const override { return general_block(r); }

 private:
  bool compare_;
};

}  // namespace

// The one option needed is copied during construction, so the options need not outlive this call.
std::unique_ptr<ResultWriter> make_text_writer(const WriterOptions& options) {
  return std::make_unique<TextWriter>(options);
}

}  // namespace orvelant::batch
