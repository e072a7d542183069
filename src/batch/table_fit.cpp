/*
 * Fits kinetic models to the rows of a table's group or of a data file and gathers each result in
 * a FileOutcome. A group goes to a catalogue model or, when the choice is by definition, to an
 * equation compiled on the spot; either way starts and bounds are settled first, a RunRecord is
 * filled, and fit_read does the fit. Columns that need it are fitted in scaled units, and the
 * order then matters: profile and warnings come first, unscale last. A data file takes the
 * equation's path, unscaled. The comparison runs the group's fit once per suitable catalogue model
 * and keeps the winner's outcome. Refusals made here put their reason in the outcome's message and
 * return early.
 */
#include "batch/table_fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <variant>

#include "batch/batch_fit.hpp"
#include "batch/fit_warnings.hpp"
#include "batch/profile.hpp"
#include "data/data_arrays.hpp"
#include "data/table_units.hpp"
#include "data/data_source.hpp"
#include "fit/law_start.hpp"
#include "io/text_file.hpp"
#include "report/analyse.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {
namespace {

// Joins the line numbers with commas for a warning. Ten lines are shown in full; from eleven on,
// the first ten are followed by ", ...".
std::string lines_text(const std::vector<long>& lines) {
  constexpr std::size_t kShown = 10;  // lines a warning names before "..."
  std::string s;
  for (std::size_t k = 0; k < lines.size() && k < kShown; ++k) s += (k ? ", " : "") + std::to_string(lines[k]);
  return lines.size() > kShown ? s + ", ..." : s;
}

// One significant digit in exponent form: 1000 gives "1e+03". A factor that is not a power of ten
// would be shown rounded.
std::string factor_text(double f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0e", f);
  return buf;
}

// Brings the user's optional starts or bounds into the fitted units, so a start of 0.002 with
// factor 1000 becomes 2. The result has one entry per factor: a value not given stays empty, and
// values beyond the last parameter are dropped.
std::vector<std::optional<double>> scaled(const std::vector<std::optional<double>>& given,
                                          const std::vector<double>& factors) {
  std::vector<std::optional<double>> out(factors.size());
  for (std::size_t k = 0; k < factors.size() && k < given.size(); ++k) {
    if (given[k]) out[k] = *given[k] * factors[k];
  }
  return out;
}

// The fitted parameters, their errors and limits, the bounds, the rows, the
// sums, the fitted values and the profile back in the table's units, so that
// whatever reads the outcome later (warnings, figures, rows) sees one unit.
void unscale(FileOutcome& o, const std::vector<double>& pf, const ColumnScales& scales) {
  // Scaling multiplied each column by its factor, so everything here is divided. It must run once
  // per outcome, since nothing records that the division was done.
  const double rate = scales.rate;
  FileFit& f = o.result;
  for (std::size_t k = 0; k < pf.size(); ++k) {
    if (k < o.mb.pboundlo.size()) o.mb.pboundlo[k] /= pf[k];
    if (k < o.mb.pboundhi.size()) o.mb.pboundhi[k] /= pf[k];
  }
  // Both copies of the rows are converted. X3 is left alone because neither scaled path fills it.
  for (DataRows* rows : {&o.read.rows, &o.fitted_rows}) {
    for (double& x : rows->x1) x /= scales.substrate;
    for (double& x : rows->x2) x /= scales.inhibitor;
    for (double& y : rows->y) y /= rate;
  }
  if (o.profile) {
    ProfileLimits& p = *o.profile;
    // All three are sums of squares of rates, hence the squared factor; the limits and the lower
    // point below are parameters and take their own factors.
    p.ssr_min /= rate * rate;
    p.threshold /= rate * rate;
    p.lower_ssr /= rate * rate;
    for (std::size_t k = 0; k < pf.size() && k < p.params.size(); ++k) {
      p.params[k].lo.value /= pf[k];
      p.params[k].hi.value /= pf[k];
    }
    if (p.lower_point) {
      for (std::size_t k = 0; k < pf.size() && k < p.lower_point->size(); ++k) (*p.lower_point)[k] /= pf[k];
    }
  }
  for (std::size_t k = 0; k < pf.size(); ++k) {
    if (k < f.fit.params.size()) f.fit.params[k] /= pf[k];
    if (k < f.errors.separ.size()) f.errors.separ[k] /= pf[k];
    if (k < f.errors.clpar.size()) f.errors.clpar[k] /= pf[k];
    // Only the length of pinit is tested, so lo and hi must be at least as long.
    if (k < o.read.pinit.size()) {
      o.read.pinit[k] /= pf[k];
      o.read.lo[k] /= pf[k];
      o.read.hi[k] /= pf[k];
    }
  }
  // Sums of squares go by the square of the rate factor, errors and residuals by the factor
  // itself. With a factor of 1000, an SSR of 4 becomes 0.000004 and a standard error of 2 becomes
  // 0.002; for 10 rows the AICc then falls by 2 x 10 x ln 1000, about 138.2.
  f.fit.ssr /= rate * rate;
  f.stats.ssr /= rate * rate;
  f.stats.stderror /= rate;
  for (double& y : f.stats.ycalc) y /= rate;
  for (double& r : f.resid) r /= rate;
  // n ln(SSR/n) takes the change of the sum's units.
  f.stats.aicc -= 2.0 * static_cast<double>(f.stats.ycalc.size()) * std::log(rate);
}

// The estimates and bounds of a law beyond the six or a user's equation:
// the user's where given; the rest from the law's self-start, or, for an
// equation, around the user's start (start/1000 to start*1000, -1000 to 1000
// for a start of 0). The reason when a user's equation has no start.
std::variant<StartBox, std::string> definition_box(const ModelChoice& choice, const CompiledModel& model,
                                                    const std::vector<double>& x1, const std::vector<double>& y,
                                                    const TableConfig& tables, const StartBox* file_box) {
  const auto np = static_cast<std::size_t>(choice.definition->nparam);
  StartBox box{std::vector<double>(np), std::vector<double>(np), std::vector<double>(np)};
  // A list shorter than the parameters counts as not given for the rest, so it can be asked for
  // any k.
  const auto given = [](const std::vector<std::optional<double>>& v, std::size_t k) {
    return k < v.size() ? v[k] : std::nullopt;
  };
  // The file's bounds are kept even where the user's start replaces the file's; only bounds given
  // by the user change them, further down.
  if (choice.user && file_box) {
    box = *file_box;
    for (std::size_t k = 0; k < np; ++k) {
      if (const auto p = given(tables.start, k)) box.start[k] = *p;
    }
  } else if (choice.user) {
    for (std::size_t k = 0; k < np; ++k) {
      const std::optional<double> p = given(tables.start, k);
      if (!p) {
        return "the equation's P" + std::to_string(k + 1) + " has no initial estimate: give every one with --start";
      }
      box.start[k] = *p;
      // Taking the smaller and the larger of the two products keeps the bounds in order for a
      // negative start: 2 gives 0.002 to 2000, -2 gives -2000 to -0.002.
      box.lower[k] = *p == 0 ? -1000.0 : std::min(*p / 1000, *p * 1000);
      box.upper[k] = *p == 0 ? 1000.0 : std::max(*p / 1000, *p * 1000);
    }
  } else {
    const LawStart s = law_start(*choice.law, model, x1, y);
    box = {s.start, s.lower, s.upper};
    for (std::size_t k = 0; k < np; ++k) {
      // A start given by the user may lie outside the self-start's bounds, so a bound the user did
      // not give is widened to take it in. With bounds 0.1 to 10 and a start of 50, they become
      // 0.05 and 50000.
      if (const auto p = given(tables.start, k)) {
        box.start[k] = *p;
        if (!given(tables.lower, k)) box.lower[k] = std::min({box.lower[k], *p / 1000, *p * 1000});
        if (!given(tables.upper, k)) box.upper[k] = std::max({box.upper[k], *p / 1000, *p * 1000});
      }
    }
  }
  // Applied last, so that the user's bounds win over every source above. They may leave a lower
  // bound above its upper one; the caller checks for that.
  for (std::size_t k = 0; k < np; ++k) {
    if (const auto lo = given(tables.lower, k)) box.lower[k] = *lo;
    if (const auto hi = given(tables.upper, k)) box.upper[k] = *hi;
  }
  return box;
}

// Rows fitted with a law beyond the six or a user's equation: the columns as
// they are, the units untouched. file_box: a data file's own estimates and
// bounds, which a user's equation of as many parameters starts from.
// A data file's fit is finished at its bounds, as the batch finishes every data file's.
void fit_definition_rows(const DataRows& rows, const TableConfig& tables, const StartBox* file_box, bool want_text,
                         bool profile, bool data_file, FileOutcome& o) {
  // Needs a definition in the choice, and an X2 or X3 value for each row when the equation reads
  // that column, as the copy below indexes them without a check.
  const ModelChoice& choice = tables.choice;
  const ModelDefinition& d = *choice.definition;
  const auto n = static_cast<std::size_t>(rows.size());
  // The width is at least the equation's own length, so one longer than 512 characters keeps its
  // full width.
  const auto prepared = prepare_equation(pad_to(d.equation, std::max<std::size_t>(512, d.equation.size())));
  // An equation that could not be prepared is turned into the same error type that compiling
  // gives, so one test below reports both failures.
  auto compiled = std::holds_alternative<PreparedEquation>(prepared)
                      ? CompiledModel::compile(std::get<PreparedEquation>(prepared).letters, d.nparam, d.nxvar,
                                               d.constants)
                      : std::variant<CompiledModel, EquationError>(EquationError{"the equation does not balance"});
  if (const auto* e = std::get_if<EquationError>(&compiled)) {
    o.message = e->message;
    return;
  }
  auto box = definition_box(choice, std::get<CompiledModel>(compiled), rows.x1, rows.y, tables, file_box);
  if (const auto* why = std::get_if<std::string>(&box)) {
    o.message = *why;
    return;
  }
  const StartBox& b = std::get<StartBox>(box);
  for (std::size_t k = 0; k < b.start.size(); ++k) {
    // Written as a negated <= so that a NaN bound is refused too; a plain > would let it through.
    // Equal bounds pass.
    if (!(b.lower[k] <= b.upper[k])) {
      o.message = "the lower bound of P" + std::to_string(k + 1) + " is above its upper bound";
      return;
    }
  }
  RunRecord rec;
  rec.filename = o.name;
  set_definition(rec, d);
  create_read_buffers(rec);
  // Each buffer keeps its size or grows to n, whichever is larger. The arrays are replaced here,
  // so this has to come before the rows are copied in.
  for (auto* buf : {&rec.x1buf, &rec.x2buf, &rec.x3buf, &rec.ybuf}) *buf = make_array(std::max<std::size_t>(n, buf->size()));
  for (std::size_t k = 0; k < n; ++k) {
    rec.x1buf[k] = rows.x1[k];
    if (d.nxvar >= 2) rec.x2buf[k] = rows.x2[k];
    if (d.nxvar >= 3) rec.x3buf[k] = rows.x3[k];
    rec.ybuf[k] = rows.y[k];
  }
  for (std::size_t k = 0; k < b.start.size(); ++k) {
    rec.pinit[k] = b.start[k];
    rec.pboundlo_in[k] = b.lower[k];
    rec.pboundhi_in[k] = b.upper[k];
  }
  // The buffers may be longer than the data; ndata tells how many entries are rows.
  rec.ndata = static_cast<int>(n);
  rec.readok = true;
  fit_read(rec, want_text, o, choice.definition);
  // Done before the profile, so that the profile starts from the finished fit.
  if (data_file && o.fitted) finish_at_bounds(rec, o);
  if (profile && o.fitted) o.profile = profile_limits_restarting(o.read, o.mb, o.result);
}

// The factor of each of a law's parameters, as parameter_scales gives the
// six's: the linear ones (Vmax, V0, top, bottom) are rates, the exponents
// pure numbers, the others concentrations in X1's units.
std::vector<double> law_scales(const RateLaw& law, const ColumnScales& scales) {
  std::vector<double> f;
  for (int k = 0; k < law.nparam; ++k) {
    // Bit k of each mask stands for parameter k, and linear is tested first. With linear 001 and
    // exponents 100 in binary, a rate factor of 1000 and a substrate factor of 1e6, three
    // parameters get 1000, 1e6 and 1.
    const bool linear = (law.linear >> k) & 1U, exponent = (law.exponents >> k) & 1U;
    f.push_back(linear ? scales.rate : exponent ? 1.0 : scales.substrate);
  }
  return f;
}

// A named law's group whose columns are far from 1 is fitted in scaled
// units, as the six's are, and reported back in the table's: the enzyme
// concentration a law holds is scaled with its X1.
bool fit_scaled_law(const TableGroupJob& job, const TableConfig& tables, bool want_text, bool profile,
                    FileOutcome& o) {
  // Returns false, with the outcome untouched, when the group should be fitted as it stands. True
  // means the group was dealt with here, even if the fit failed and left only a message.
  const ModelChoice& choice = tables.choice;
  const ModelDefinition& d = *choice.definition;
  const std::vector<double> none;
  const ColumnScales scales = column_scales(job.s, d.nxvar >= 2 ? job.i : none, job.v);
  // The parameters' factors come from the law's masks, which a user's equation does not have, so
  // it is never scaled. The test also guards the use of choice.law on the next line.
  if (choice.user || !choice.law || !scales.scaled()) return false;
  const std::vector<double> pf = law_scales(*choice.law, scales);
  // Starts and bounds have to be in the same units as the rows, and they are changed in a copy so
  // that the caller's settings still hold for the next group.
  TableConfig scaled_tables = tables;
  scaled_tables.start = scaled(tables.start, pf);
  scaled_tables.lower = scaled(tables.lower, pf);
  scaled_tables.upper = scaled(tables.upper, pf);
  ModelDefinition scaled_model = d;
  // The definition is shared and constant, so the scaled enzyme concentration goes into a copy
  // that only this fit uses.
  if (choice.law->needs_enzyme && scaled_model.constants.size() >= 2) scaled_model.constants[1] *= scales.substrate;
  scaled_tables.choice.definition = std::make_shared<const ModelDefinition>(std::move(scaled_model));
  DataRows rows{job.s, d.nxvar >= 2 ? job.i : none, {}, job.v};
  for (double& x : rows.x1) x *= scales.substrate;
  for (double& x : rows.x2) x *= scales.inhibitor;
  for (double& y : rows.y) y *= scales.rate;
  fit_definition_rows(rows, scaled_tables, nullptr, want_text, profile, false, o);
  // A failed fit has no results to convert, but the group still counts as handled; returning false
  // would have the caller fit it a second time.
  if (!o.fitted) return true;
  // Taken while bounds, results, rows and profile are all still in the fitted units; unscale then
  // changes them in place.
  o.fit_findings = fit_warnings(o.mb, o.result, o.read.rows.y, o.profile ? &*o.profile : nullptr);
  unscale(o, pf, scales);
  // The figure's curve is drawn in the table's units.
  o.read.law = choice.definition;
  o.notes.push_back("fitted in scaled units (X1 x " + factor_text(scales.substrate) + ", rate x " +
                    factor_text(scales.rate) +
                    "); the parameters are in the table's units, the report's lines in the scaled ones");
  return true;
}

// Refuses a group the equation cannot be fitted to, then tries the scaled fit and falls back to
// the plain one if that declines. The checks come first because both fits rely on them.
void fit_definition_group(const TableGroupJob& job, const TableConfig& tables, bool want_text, bool profile,
                          FileOutcome& o) {
  const ModelDefinition& d = *tables.choice.definition;
  const std::size_t n = job.s.size();
  if (n < static_cast<std::size_t>(d.nparam)) {
    o.message = "the group has " + std::to_string(n) + " usable rows, fewer than the model's " +
                std::to_string(d.nparam) + " parameters";
    return;
  }
  // Comparing lengths catches a missing column as well as one that does not match the rows, either
  // of which would be read past its end later.
  if (d.nxvar >= 2 && job.i.size() != n) {
    o.message = "the equation reads X2, but the table gives no inhibitor column (--i) for it";
    return;
  }
  if (d.nxvar >= 3) {
    o.message = "the equation reads X3, which a table does not give (X1 is --s, X2 is --i)";
    return;
  }
  if (fit_scaled_law(job, tables, want_text, profile, o)) return;
  fit_definition_rows({job.s, job.i, {}, job.v}, tables, nullptr, want_text, profile, false, o);
}

}  // namespace

// Lays rows, starts and bounds out as a record ready to fit, as if a file had been read. The rates
// must be as many as the substrate values, and the box's three lists equally long. An inhibitor
// column that is absent or short leaves the remaining X2 entries as the buffers were created.
RunRecord record_from_rows(int modelno, const RateRows& rows, const StartBox& box, const std::string& name) {
  RunRecord rec;
  rec.filename = name;
  set_model(rec, modelno);
  create_read_buffers(rec);
  const std::size_t n = rows.s.size();
  // The buffers are replaced only when the rows do not fit; otherwise their created length stays
  // and ndata marks the end of the data.
  if (n > rec.x1buf.size()) {
    for (auto* buf : {&rec.x1buf, &rec.x2buf, &rec.x3buf, &rec.ybuf}) *buf = make_array(n);
  }
  for (std::size_t k = 0; k < n; ++k) {
    rec.x1buf[k] = rows.s[k];
    if (rec.nxvar >= 2 && k < rows.i.size()) rec.x2buf[k] = rows.i[k];
    rec.ybuf[k] = rows.v[k];
  }
  for (std::size_t k = 0; k < box.start.size(); ++k) {
    rec.pinit[k] = box.start[k];
    rec.pboundlo_in[k] = box.lower[k];
    rec.pboundhi_in[k] = box.upper[k];
  }
  rec.ndata = static_cast<int>(n);
  rec.readok = true;
  return rec;
}

// One candidate start fitted on a record of its own, so trials do not affect each other or the
// final fit. The sum of squares and parameters are in the units of the rows passed in, which makes
// trials on the same rows comparable.
std::optional<TrialResult> trial_fit(int modelno, const RateRows& rows, const StartBox& box) {
  RunRecord rec = record_from_rows(modelno, rows, box, "trial");
  MaskBounds mb;
  mb.reset(rec.nparam, rec.pboundlo_in, rec.pboundhi_in);
  FileFit result;
  // A value returned here means the fit failed, so this start yields no result.
  if (fit_read_record(rec, mb, result)) return std::nullopt;
  return TrialResult{result.fit.ssr, result.fit.params};
}

}  // namespace orvelant::batch

namespace orvelant::batch {

// Fits one group with the chosen model. The outcome always carries the group's name and notes,
// also when the fit is refused.
FileOutcome fit_table_group(const std::string& name, const TableGroupJob& job, const TableConfig& tables,
                            bool want_text, bool profile) {
  FileOutcome o;
  o.name = name;
  o.group = job.group;
  o.notes = job.notes;
  if (!job.left_out.empty()) {
    const bool one = job.left_out.size() == 1;
    o.notes.push_back(std::to_string(job.left_out.size()) + (one ? " row" : " rows") +
                      " left out for a missing value (line" + (one ? " " : "s ") + lines_text(job.left_out) + ")");
  }
  // A definition takes precedence: tables.model is not looked at when there is one.
  if (tables.choice.by_definition()) {
    fit_definition_group(job, tables, want_text, profile, o);
    return o;
  }
  const Model& model = catalogue_model(tables.model);
  const std::size_t n = job.s.size();
  if (n < static_cast<std::size_t>(model.nparam)) {
    o.message = "the group has " + std::to_string(n) + " usable rows, fewer than the model's " +
                std::to_string(model.nparam) + " parameters";
    return o;
  }
  // For a model without X2 the inhibitor column is ignored, both in the scaling and in the fit.
  const bool inhibited = model.nxvar >= 2;
  const std::vector<double> none;
  const ColumnScales scales = column_scales(job.s, inhibited ? job.i : none, job.v);
  std::vector<double> s = job.s;
  std::vector<double> i = inhibited ? job.i : none;
  std::vector<double> v = job.v;
  for (double& x : s) x *= scales.substrate;
  for (double& x : i) x *= scales.inhibitor;
  for (double& x : v) x *= scales.rate;
  const RateRows rows{s, i, v};
  // The same factors serve both ways: they multiply the user's starts and bounds here and divide
  // the fitted parameters in unscale.
  const std::vector<double> pf = parameter_scales(model, scales);
  const StartOverrides given{scaled(tables.start, pf), scaled(tables.lower, pf), scaled(tables.upper, pf)};
  // Each box is tried with a full fit on the scaled rows, so the boxes and the trial's results
  // share one set of units.
  const StartChoice choice = choose_start(model, rows, given, [&](const StartBox& box) {
    return trial_fit(model.number, rows, box);
  });
  for (std::size_t k = 0; k < choice.box.start.size(); ++k) {
    if (!(choice.box.lower[k] <= choice.box.upper[k])) {
      o.message = "the lower bound of P" + std::to_string(k + 1) + " is above its upper bound";
      return o;
    }
  }
  RunRecord rec = record_from_rows(model.number, rows, choice.box, name);
  fit_read(rec, want_text, o);
  // Profiled in the fitted units, where the fit itself ran.
  if (profile && o.fitted) o.profile = profile_limits_restarting(o.read, o.mb, o.result);
  if (o.fitted && scales.scaled()) {
    // The findings have to be stored before unscale alters the values they are drawn from;
    // compare_table_group uses the stored ones.
    o.fit_findings = fit_warnings(o.mb, o.result, o.read.rows.y, o.profile ? &*o.profile : nullptr);
    unscale(o, pf, scales);
    o.notes.push_back("fitted in scaled units (substrate x " + factor_text(scales.substrate) + ", inhibitor x " +
                      factor_text(scales.inhibitor) + ", rate x " + factor_text(scales.rate) +
                      "); the parameters are in the table's units, the report's lines in the scaled ones");
  }
  return o;
}

// Fits a data file's rows with the definition in tables.choice, which must be set, instead of the
// model the file names. The rows are not scaled and no profile is made.
FileOutcome fit_source_with(const DataSource& source, const TableConfig& tables, bool want_text) {
  FileOutcome o;
  o.name = source.name;
  SourceLines lines(source);
  if (lines.refused()) {
    o.message = *lines.refused();
    return o;
  }
  const SourceRead file = DataFileLines(source.name, lines.lines()).read();
  // Asked after the read and before the file's contents are judged, so that a source cut short is
  // reported as that and not as a faulty file.
  if (auto why = lines.cut_short()) {
    o.message = *why;
    return o;
  }
  if (auto refusal = refusal_after_reading(file)) {
    // Running out of memory is thrown on to the caller, not recorded as this file's message.
    if (refusal->kind == RefusalKind::OutOfMemory) throw std::bad_alloc();
    o.message = refusal_reason(*refusal);
    return o;
  }
  const RunRecord& rec = file.rec;
  const ModelDefinition& d = *tables.choice.definition;
  // The column counts must be equal: a file with X1 and X2 is refused for an equation that reads
  // X1 alone, not fitted with X2 ignored.
  if (rec.nxvar != d.nxvar) {
    const auto columns = [](int n) { return n == 1 ? std::string("X1") : "X1 to X" + std::to_string(n); };
    o.message = "its rows hold " + columns(rec.nxvar) + " (its model " + std::to_string(rec.modelno) +
                ") where the model fitted reads " + columns(d.nxvar);
    return o;
  }
  const auto n = static_cast<std::size_t>(rec.ndata);
  // The read buffers can be longer than the data, so only the first ndata entries are taken.
  const auto first = [n](const std::vector<double>& v) {
    return std::vector<double>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size())));
  };
  DataRows rows{first(rec.x1buf), d.nxvar >= 2 ? first(rec.x2buf) : std::vector<double>(),
                d.nxvar >= 3 ? first(rec.x3buf) : std::vector<double>(), first(rec.ybuf)};
  if (n < static_cast<std::size_t>(d.nparam)) {
    o.message = "it has " + std::to_string(n) + " data rows, fewer than the model's " + std::to_string(d.nparam) +
                " parameters";
    return o;
  }
  const auto np = static_cast<std::size_t>(d.nparam);
  StartBox own;
  // The file's estimates are matched to the equation by position, which makes sense only for equal
  // parameter counts. Otherwise none are passed on, and a user's equation then needs a start for
  // every parameter.
  if (rec.nparam == d.nparam) {
    own = {std::vector<double>(rec.pinit.begin(), rec.pinit.begin() + static_cast<std::ptrdiff_t>(np)),
           std::vector<double>(rec.pboundlo_in.begin(), rec.pboundlo_in.begin() + static_cast<std::ptrdiff_t>(np)),
           std::vector<double>(rec.pboundhi_in.begin(), rec.pboundhi_in.begin() + static_cast<std::ptrdiff_t>(np))};
  }
  fit_definition_rows(rows, tables, rec.nparam == d.nparam ? &own : nullptr, want_text, false, true, o);
  return o;
}

// Fits the group with each catalogue model that suits its columns, ranks the fits and returns the
// best one's outcome beside the comparison. The choice in tables must not be by definition, since
// fit_table_group would then fit that same definition for every candidate.
GroupComparison compare_table_group(const std::string& name, const TableGroupJob& job, const TableConfig& tables,
                                    bool want_text) {
  GroupComparison g;
  Comparison& cmp = g.comparison;
  cmp.name = name;
  cmp.group = job.group;
  const bool inhibited = !job.i.empty();
  std::vector<FileOutcome> fits;
  for (int model = 1; model <= kModelCount; ++model) {
    // A group with an inhibitor column is compared among the models that read X2 only, one without
    // among the others.
    if ((catalogue_model(model).nxvar >= 2) != inhibited) continue;
    TableConfig one = tables;
    one.model = model;
    FileOutcome o = fit_table_group(name, job, one, want_text);
    CandidateFit c;
    c.model = model;
    c.k = catalogue_model(model).nparam;
    c.fitted = o.fitted;
    c.message = o.message;
    if (o.fitted) {
      c.pinit = o.read.pinit;
      c.lo = o.read.lo;
      c.hi = o.read.hi;
      c.mb = o.mb;
      c.result = o.result;
      // The fit's own; the group's notes are the same for every candidate.
      c.warnings = o.fit_findings ? *o.fit_findings : fit_warnings(o.mb, o.result, o.read.rows.y, nullptr);
    }
    // Candidates and fits grow together, so index k means the same model in both; the search for
    // the best below relies on rank_and_judge keeping that order.
    cmp.candidates.push_back(std::move(c));
    fits.push_back(std::move(o));
  }
  cmp.rows = static_cast<int>(job.s.size());
  rank_and_judge(cmp);
  for (std::size_t k = 0; k < fits.size(); ++k) {
    if (cmp.verdict.best && cmp.candidates[k].model == *cmp.verdict.best) {
      cmp.candidates[k].own = true;
      g.outcome = std::move(fits[k]);
    }
  }
  // With no best model the first fit lends its notes and message, and fitted is forced to false so
  // that it is not taken for a result. The general message is used only if that fit left none.
  if (!cmp.verdict.best) {
    g.outcome = fits.empty() ? FileOutcome{} : std::move(fits.front());
    g.outcome.name = name;
    g.outcome.group = job.group;
    g.outcome.fitted = false;
    if (g.outcome.message.empty()) g.outcome.message = "no candidate model could be fitted";
    cmp.message = g.outcome.message;
    return g;
  }
  // Set only once a best model exists; the early return above leaves it unset.
  cmp.compared = true;
  cmp.own_model = *cmp.verdict.best;
  // The comparison's results name the group as the fit's do.
  cmp.name = shown_name(g.outcome);
  return g;
}

}  // namespace orvelant::batch
