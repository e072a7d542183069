/*
 * Gathers what a figure shows from the outcome of a fit. input_of copies the rows, statistics and
 * parameters of one model; figure_input gives it the file's own fit, and comparison_figure_input
 * the verdict's best candidate, to which it then adds the rivals. Both afterwards replace the
 * catalogue's names where the model comes from a law or a definition, so those steps must follow
 * input_of.
 */
#include "batch/figure_input.hpp"

#include <algorithm>
#include <cmath>

#include "batch/fit_warnings.hpp"
#include "batch/result_text.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {
namespace {

// An open side keeps the word the box shows for it; the results leave its number out.
LimitSide side_of(const ProfileSide& s) {
  if (has_limit(s)) return {LimitSide::Value, s.value};
  if (is_open(s)) return {LimitSide::Bound, 0.0};
  // Neither a number nor open: the default kind, Unknown.
  return {};
}

std::vector<FigureParameter> parameters_of(int modelno, int nparam, const MaskBounds& mb, const FileFit& f,
                                           const ProfileLimits* profile) {
  std::vector<FigureParameter> ps;
  // A negative nparam becomes 0 before the cast, which would otherwise turn it into a huge count;
  // a parameter without a fitted value is not listed.
  const std::size_t np = std::min(static_cast<std::size_t>(std::max(nparam, 0)), f.fit.params.size());
  for (std::size_t k = 0; k < np; ++k) {
    FigureParameter p;
    const std::string_view meaning = parameter_meaning(modelno, static_cast<int>(k));
    p.name = meaning.empty() ? "P" + std::to_string(k + 1) : std::string(meaning);
    p.value = f.fit.params[k];
    // A false mask entry means held; a parameter beyond the end of the mask counts as free.
    const bool held = k < mb.pmask.size() && !mb.pmask[k];
    const bool frozen = k < f.fit.frozen.size() && f.fit.frozen[k];
    // One mark at most, by precedence: held, then insensitive, then at a bound. A held value
    // sitting on its bound is thus marked Fixed.
    if (held) {
      p.mark = ParameterMark::Fixed;
    } else if (frozen) {
      p.mark = ParameterMark::Insensitive;
    } else if (k < mb.pboundlo.size() && k < mb.pboundhi.size()) {
      const BoundSide side = bound_side(p.value, mb.pboundlo[k], mb.pboundhi[k]);
      if (side == BoundSide::Lower) p.mark = ParameterMark::AtLowerBound;
      if (side == BoundSide::Upper) p.mark = ParameterMark::AtUpperBound;
    }
    // A frozen parameter still gets its error here; only held ones and abandoned analyses go
    // without. clpar is the half-width of the interval: value 5 with clpar 1.5 gives 3.5 to 6.5.
    if (!held && !f.errors.abandoned && k < f.errors.separ.size()) {
      p.se = f.errors.separ[k];
      if (k < f.errors.clpar.size()) {
        p.limits = std::pair{LimitSide{LimitSide::Value, p.value - f.errors.clpar[k]},
                             LimitSide{LimitSide::Value, p.value + f.errors.clpar[k]}};
      }
    }
    // Runs after the symmetric limits so that profile limits replace them. It does not ask about
    // errors.abandoned, so a parameter can have profile limits without a standard error.
    if (!held && profile && profile->applicable && k < profile->params.size() &&
        profile->params[k].lo.kind != SideKind::None) {
      p.limits = std::pair{side_of(profile->params[k].lo), side_of(profile->params[k].hi)};
      p.profile = true;
    }
    ps.push_back(std::move(p));
  }
  return ps;
}

// A model's fit to the file's rows in the fitted order.
FigureInput input_of(const FileOutcome& o, int modelno, int nparam, const MaskBounds& mb, const FileFit& f,
                     const ProfileLimits* profile, AxisTitles titles) {
  FigureInput in;
  in.file_name = o.name;
  const DataRows& r = o.fitted_rows;
  const auto n = static_cast<std::size_t>(std::max(r.size(), 0));
  // Copies the first n values, or the whole vector when it is shorter, so the end iterator never
  // passes the data.
  auto rows = [n](const std::vector<double>& v) {
    return std::vector<double>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size())));
  };
  in.x1 = rows(r.x1);
  if (o.read.nxvar >= 2) in.x2 = rows(r.x2);
  in.y = rows(r.y);
  in.resid = rows(f.resid);
  // The catalogue is asked only for numbers it has; other models start with an empty name, which
  // the callers fill in from the law or candidate.
  const bool numbered = modelno >= 1 && modelno <= kModelCount;
  // Marked as the file's own with no AICc difference; comparison_figure_input overwrites both.
  in.fitted = {modelno, numbered ? model_name(modelno) : std::string(), f.fit.params, std::nullopt, true, nullptr, {}};
  in.heading = in.fitted.name;
  in.parameters = parameters_of(modelno, nparam, mb, f, profile);
  in.rsq = f.stats.rsq;
  in.ssr = f.stats.ssr;
  in.stderror = f.stats.stderror;
  in.aicc = f.stats.aicc;
  in.ending = std::string(ending_name(f.fit.ending));
  if (f.fit.ending != FitEnding::Converged) in.unconverged = std::string(ending_name(f.fit.ending));
  in.errors_abandoned = f.errors.abandoned;
  in.titles = std::move(titles);
  return in;
}

// A candidate given by its definition names its own parameters and is drawn from it.
void take_definition(const CandidateFit& c, FigureModel& m, std::vector<FigureParameter>* parameters) {
  // Without a definition the model number and the catalogue's names stand.
  if (!c.definition) return;
  m.law = c.definition;
  // Rivals pass null here, as the parameter list belongs to the solid model alone.
  if (!parameters) return;
  for (std::size_t k = 0; k < parameters->size(); ++k) {
    const std::string meaning = candidate_meaning(c, static_cast<int>(k));
    (*parameters)[k].name = meaning.empty() ? "P" + std::to_string(k + 1) : meaning;
  }
}

}  // namespace

std::string model_label(const CandidateFit& c) { return "model " + candidate_label(c) + " " + candidate_title(c); }

std::optional<FigureInput> figure_input(const FileOutcome& o, AxisTitles titles) {
  if (!o.fitted) return std::nullopt;
  FigureInput in = input_of(o, o.read.modelno, o.read.nparam, o.mb, o.result, o.profile ? &*o.profile : nullptr,
                            std::move(titles));
  if (o.read.law) {
    // A law of the inhibitor alone has the inhibitor along X1.
    const RateLaw* law = rate_law(model_key(o.read));
    // Only the default title is replaced; one the caller chose stays.
    if (law && law->columns.starts_with("I") && in.titles.x == AxisTitles{}.x) in.titles.x = "[I] (X1)";
    in.fitted.law = o.read.law;
    in.fitted.name = in.heading = model_title(o.read);
    for (std::size_t k = 0; k < in.parameters.size(); ++k) in.parameters[k].name = parameter_name(o.read, static_cast<int>(k));
  }
  return in;
}

std::optional<FigureInput> comparison_figure_input(const FileOutcome& o, const Comparison& cmp,
                                                   std::size_t most_rivals, AxisTitles titles) {
  // The verdict's best is optional, so it is tested before it is dereferenced below.
  if (!o.fitted || !cmp.compared || !cmp.verdict.best) return std::nullopt;
  const CandidateFit* best = cmp.candidate(*cmp.verdict.best);
  if (!best || !best->ranked) return std::nullopt;
  // The file's own fit keeps its profile; the other candidates have none.
  const ProfileLimits* profile = best->own && o.profile ? &*o.profile : nullptr;
  FigureInput in = input_of(o, best->model, best->k, best->mb, best->result, profile, std::move(titles));
  in.heading = "Verdict: " + cmp.verdict.text;
  in.fitted.name = model_label(*best);
  take_definition(*best, in.fitted, &in.parameters);
  in.fitted.delta_aicc = best->delta_aicc;
  in.fitted.own = best->own;

  std::vector<const CandidateFit*> others;
  for (const CandidateFit& c : cmp.candidates) {
    // The best is left out by address, not by model number, so candidate() has to point into
    // cmp.candidates.
    if (c.ranked && &c != best) others.push_back(&c);
  }
  // Stable, so candidates with equal AICc differences keep their order in the comparison.
  std::stable_sort(others.begin(), others.end(),
                   [](const CandidateFit* a, const CandidateFit* b) { return a->delta_aicc < b->delta_aicc; });
  // The file's own model is drawn wherever it ranks: it is what the file asked for.
  std::size_t taken = 0;
  // The own model ignores the limit but counts towards it. With most_rivals = 2 and the own model
  // fourth among the others, the first two are drawn, the third is counted as left out and the own
  // model is drawn as well; if it comes first, only one other joins it.
  for (const CandidateFit* c : others) {
    if (!c->own && taken >= most_rivals) {
      ++in.rivals_left_out;
      continue;
    }
    ++taken;
    in.rivals.push_back({c->model, model_label(*c), c->result.fit.params, c->delta_aicc, c->own, nullptr, {}});
    take_definition(*c, in.rivals.back(), nullptr);
  }
  return in;
}

}  // namespace orvelant::batch
