/*
 * Fits rival models to one file's rows and turns the fits into a ranking, F tests and a verdict.
 * The two compare functions take the file's own fit over unchanged, fit the other candidates from
 * estimates drawn from that file, and collect everything in one Comparison. The last stage has a
 * fixed order: ranking sets the AICc differences, the nested tests read the ranked flags, and the
 * verdict reads both. Candidates, tests and nestings refer to each other by integer key, looked up
 * in the Comparison. A candidate that cannot be fitted stays in the list with a message instead of
 * ending the comparison.
 */
#include "batch/compare.hpp"

#include <algorithm>
#include <boost/math/distributions/fisher_f.hpp>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>

#include "batch/fit_warnings.hpp"
#include "batch/polish.hpp"
#include "batch/result_text.hpp"
#include "data/data_arrays.hpp"
#include "fit/law_start.hpp"
#include "io/run_stop.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {
namespace {

// Why a candidate of nparam parameters and nxvar columns cannot be fitted
// to the file's rows; none when it can.
std::optional<std::string> unfit_for(const ReadFile& read, int nparam, int nxvar) {
  // The column check comes first, so a model with the wrong columns is refused for that reason
  // however few rows there are. As many rows as parameters is enough to fit: 5 rows pass for 5
  // parameters, though rank_candidates then leaves the fit unranked.
  if (nxvar != read.nxvar) return "the model needs other columns than the file has";
  if (read.rows.size() < nparam) {
    return "the file has " + std::to_string(read.rows.size()) + " data rows, fewer than the model's " +
           std::to_string(nparam) + " parameters";
  }
  return std::nullopt;
}

// Leaves its outcome in the candidate: either fitted is true and the result is filled, or fitted
// stays false and message says why. Refusals and standard exceptions both end as a message, so the
// caller can go on to the next candidate.
void fit_into(CandidateFit& c, const ReadFile& read) {
  const ModelCounts counts = npar(c.model);
  if (auto why = unfit_for(read, counts.nparam, counts.nxvar)) {
    c.message = *why;
    return;
  }
  // The rows in the order the file holds them: the arrays are built and
  // sorted from them as for the file's own model.
  RunRecord r = record_of({c.model, counts.nparam, counts.nxvar, c.pinit, c.lo, c.hi, read.rows});
  // The bounds are set up from the record's own input bounds before the fit, which works on this
  // same object; it stays in the candidate because the warnings are later drawn from it.
  c.mb.reset(r.nparam, r.pboundlo_in, r.pboundhi_in);

  try {
    if (auto why = fit_read_record(r, c.mb, c.result)) {
      c.message = *why;
      return;
    }
    c.fitted = true;
  } catch (const std::exception& e) {
    c.message = std::string("could not be fitted: ") + e.what();
  }
}

// The counterpart of fit_into for a model given by its definition: the counts come from the
// definition instead of the model number. The definition pointer must be set before the call,
// since it is dereferenced at once.
void fit_definition_into(CandidateFit& c, const ReadFile& read) {
  const ModelDefinition& d = *c.definition;
  if (auto why = unfit_for(read, d.nparam, d.nxvar)) {
    c.message = *why;
    return;
  }
  // The rows as a file of the candidate's model would hold them.
  ReadFile as{0, d.nparam, d.nxvar, c.pinit, c.lo, c.hi, read.rows, c.definition};
  RunRecord r = record_of(as);
  c.mb.reset(r.nparam, r.pboundlo_in, r.pboundhi_in);
  try {
    if (auto why = fit_definition_record(r, d, c.mb, c.result)) {
      c.message = *why;
      return;
    }
    c.fitted = true;
  } catch (const std::exception& e) {
    c.message = std::string("could not be fitted: ") + e.what();
  }
}

}  // namespace

// Every early return leaves computed false, which keeps rejects() false. Example: 20 rows, 2 and 3
// parameters, SSR 12 and 8 give df1 = 1, df2 = 17 and F = (4 / 1) / (8 / 17) = 8.5, which is
// significant at 0.05.
NestedTest nested_test(const Comparison& cmp, const Nesting& nesting) {
  NestedTest t;
  t.simpler = nesting.simpler;
  t.larger = nesting.larger;
  t.approximate = nesting.approximate;
  const CandidateFit* s = cmp.candidate(nesting.simpler);
  const CandidateFit* l = cmp.candidate(nesting.larger);
  if (!s || !l) return t;
  t.df1 = l->k - s->k;
  t.df2 = cmp.rows - l->k;
  // A larger model with parameters held may have no more free than the
  // simpler one: there is nothing left to test.
  if (!s->ranked || !l->ranked || t.df1 <= 0 || t.df2 <= 0) return t;
  const double ssr_s = s->result.stats.ssr;
  const double ssr_l = l->result.stats.ssr;
  t.f = ((ssr_s - ssr_l) / t.df1) / (ssr_l / t.df2);
  // NaN arises as 0 / 0 when both models fit the rows exactly. If only the larger one has a zero
  // SSR, F is infinite, passes this check and gets p = 0.
  if (std::isnan(t.f)) return t;
  t.computed = true;
  // Only an exact nesting makes a negative F a sign of a fit that stopped short. For an
  // approximate pair the code goes on, and f_test_p_value turns the negative F into p = 1.
  if (t.f < 0.0 && !t.approximate) {
    t.not_at_minimum = true;
    t.p_value = std::numeric_limits<double>::quiet_NaN();
    return t;
  }
  t.p_value = f_test_p_value(t.f, t.df1, t.df2);
  return t;
}

namespace {

std::string model_list(const Comparison& cmp, const std::vector<int>& models) {
  std::string s;
  for (std::size_t i = 0; i < models.size(); ++i) {
    // The last name is joined by "and", the earlier ones by commas: models 1, 2 and 4 give "1, 2
    // and 4".
    if (i) s += i + 1 == models.size() ? " and " : ", ";
    s += candidate_label(cmp, models[i]);
  }
  return s;
}

bool holds(const std::vector<int>& models, int model) {
  return std::find(models.begin(), models.end(), model) != models.end();
}

// Candidates that were never fitted get no remark here, since their own message holds the reason.
// The remarks on candidates come first, then those on tests, so the tests must be in place before
// the call.
std::vector<std::string> remarks_of(const Comparison& cmp) {
  std::vector<std::string> remarks;
  for (const CandidateFit& c : cmp.candidates) {
    const std::string m = "model " + candidate_label(c);
    if (c.fitted && !c.ranked) remarks.push_back(m + " is not ranked: " + c.not_ranked);
    if (c.ranked && c.result.fit.ending != FitEnding::Converged) {
      remarks.push_back(m + " is ranked but its fit did not converge (" + reported_ending(c.result) + ")");
    }
  }
  for (const NestedTest& t : cmp.tests) {
    if (!t.not_at_minimum) continue;
    remarks.push_back("model " + candidate_label(cmp, t.larger) + " did not reach its minimum: it fits worse than model " +
                      candidate_label(cmp, t.simpler) + ", which it holds");
  }
  return remarks;
}

}  // namespace

std::string candidate_label(const CandidateFit& c) { return c.label.empty() ? std::to_string(c.model) : c.label; }

std::string candidate_title(const CandidateFit& c) {
  if (c.definition) return c.definition->title;
  // The range check keeps keys outside the numbered models, which have no catalogue name by
  // number, from reaching model_name; they get an empty title.
  return c.model >= 1 && c.model <= kModelCount ? model_name(c.model) : std::string();
}

std::string candidate_meaning(const CandidateFit& c, int k) {
  if (!c.definition) return std::string(parameter_meaning(c.model, k));
  const auto& names = c.definition->names;
  return k >= 0 && static_cast<std::size_t>(k) < names.size() ? names[static_cast<std::size_t>(k)] : std::string();
}

std::string candidate_label(const Comparison& cmp, int model) {
  const CandidateFit* c = cmp.candidate(model);
  return c ? candidate_label(*c) : std::to_string(model);
}

bool named_candidates(const Comparison& cmp) {
  return std::any_of(cmp.candidates.begin(), cmp.candidates.end(), [](const CandidateFit& c) { return !c.label.empty(); });
}

// The pointer leads into the candidates vector, so adding a candidate may invalidate it. Null
// means that no candidate has the key.
const CandidateFit* Comparison::candidate(int model) const {
  for (const CandidateFit& c : candidates) {
    if (c.model == model) return &c;
  }
  return nullptr;
}

// If a model is the simpler one in several tests, the first in the order of the tests is returned.
const NestedTest* Comparison::test_of(int model) const {
  for (const NestedTest& t : tests) {
    if (t.simpler == model) return &t;
  }
  return nullptr;
}

double f_test_p_value(double f, int df1, int df2) {
  // The distribution needs positive degrees of freedom; Boost reports an error for others by
  // default, so they are answered here with NaN.
  if (df1 <= 0 || df2 <= 0 || std::isnan(f)) return std::numeric_limits<double>::quiet_NaN();
  if (f <= 0.0) return 1.0;
  if (std::isinf(f)) return 0.0;
  const boost::math::fisher_f_distribution<double> dist(df1, df2);
  // The complement gives the upper tail directly. Computing 1 - cdf would lose the digits of a
  // very small p to rounding.
  return boost::math::cdf(boost::math::complement(dist, f));
}

// The comparison is strict, so p exactly 0.05 does not reject the simpler model.
bool NestedTest::rejects() const { return computed && !not_at_minimum && p_value < kSignificance; }

void rank_candidates(std::vector<CandidateFit>& candidates, int rows) {
  for (CandidateFit& c : candidates) {
    // Earlier ranking results are cleared first, so the function can be run again on the same
    // candidates and an unranked one keeps no old weight.
    c.ranked = false;
    c.not_ranked.clear();
    c.delta_aicc = 0.0;
    c.weight = 0.0;
    if (!c.fitted) continue;
    if (!std::isfinite(c.result.stats.ssr)) {
      c.not_ranked = "its sum of squares is not finite";
      continue;
    }
    // The criterion's sentinel is no value to rank by.
    if (rows - c.k <= 1 || !std::isfinite(c.result.stats.aicc) ||
        c.result.stats.aicc == std::numeric_limits<double>::max()) {
      c.not_ranked = "too few rows";
      continue;
    }
    c.ranked = true;
  }
  const CandidateFit* best = nullptr;
  for (const CandidateFit& c : candidates) {
    // The strict comparison keeps the earlier candidate when two have the same AICc.
    if (c.ranked && (!best || c.result.stats.aicc < best->result.stats.aicc)) best = &c;
  }
  if (!best) return;
  const double best_aicc = best->result.stats.aicc;
  double sum = 0.0;
  for (CandidateFit& c : candidates) {
    if (!c.ranked) continue;
    c.delta_aicc = c.result.stats.aicc - best_aicc;
    // The best candidate has delta 0 and adds exp(0) = 1, so the sum is at least 1 and the
    // division below cannot be by zero. Deltas of 0 and 2 add 1 and 0.368, giving weights of about
    // 0.731 and 0.269.
    sum += std::exp(-c.delta_aicc / 2.0);
  }
  for (CandidateFit& c : candidates) {
    if (c.ranked) c.weight = std::exp(-c.delta_aicc / 2.0) / sum;
  }
}

std::vector<NestedTest> nested_tests(const Comparison& cmp) {
  std::vector<NestedTest> tests;
  const std::span<const Nesting> pairs = cmp.nestings.empty() ? model_nestings() : std::span<const Nesting>(cmp.nestings);
  for (const Nesting& n : pairs) {
    // Both models need only be candidates, not ranked ones. A pair with an unranked model still
    // gets an entry, with computed false.
    if (cmp.candidate(n.simpler) && cmp.candidate(n.larger)) tests.push_back(nested_test(cmp, n));
  }
  return tests;
}

// Works on keys in three steps: a pool of close candidates, those no test rejects, and the
// simplest of these. With 1 nested in 2 and both in the pool, a rejection of 1 leaves model 2;
// without one, both are accepted and 2 is dropped because it holds 1.
Verdict judge(const Comparison& cmp) {
  Verdict v;
  v.remarks = remarks_of(cmp);
  // Within the criterion's window of the best, in model order.
  std::vector<int> pool;
  for (const CandidateFit& c : cmp.candidates) {
    // The window is open at its end: a delta of 1.9 is in, a delta of exactly 2 is out.
    if (c.ranked && c.delta_aicc < kDiscrimination) pool.push_back(c.model);
  }
  if (pool.empty()) {
    v.text = "no candidate could be ranked";
    return v;
  }
  // A simpler model its test rejects gives way to the larger one, wherever that ranks.
  for (std::size_t i = 0; i < pool.size(); ++i) {
    for (const NestedTest& t : cmp.tests) {
      if (t.simpler == pool[i] && t.rejects() && !holds(pool, t.larger)) pool.push_back(t.larger);
    }
  }
  std::vector<int> accepted;
  for (int m : pool) {
    const bool rejected = std::any_of(cmp.tests.begin(), cmp.tests.end(),
                                      [m](const NestedTest& t) { return t.simpler == m && t.rejects(); });
    if (!rejected) accepted.push_back(m);
  }
  // Parsimony: a model that holds an accepted simpler one is not needed.
  std::vector<int> left;
  for (int m : accepted) {
    // Only direct pairs are looked up, whatever their test said; even a pair whose F was not
    // computed lets the simpler accepted model displace the larger.
    const bool holds_accepted = std::any_of(cmp.tests.begin(), cmp.tests.end(), [&](const NestedTest& t) {
      return t.larger == m && holds(accepted, t.simpler);
    });
    if (!holds_accepted) left.push_back(m);
  }
  // Models added by a rejection stand at the end of the pool, so the order has to be restored for
  // the tied list and its text.
  std::sort(left.begin(), left.end());
  const CandidateFit* best = nullptr;
  for (int m : left) {
    const CandidateFit* c = cmp.candidate(m);
    // The lookup finds a candidate for each key here: the pool holds candidates and the larger
    // models of tests, and a test is made only when both its models are candidates. On equal AICc
    // the lower key wins.
    if (!best || c->result.stats.aicc < best->result.stats.aicc) best = c;
  }
  // Every rejection brings its larger model in, so something is always left.
  if (!best) {
    v.text = "no candidate could be ranked";
    return v;
  }
  v.best = best->model;
  if (left.size() == 1) {
    v.text = "model " + candidate_label(cmp, left[0]);
  } else {
    v.tied = left;
    v.text = "cannot discriminate between models " + model_list(cmp, left);
  }
  return v;
}

// The order matters: the tests use the ranked flags, and the verdict uses the AICc differences and
// the tests.
void rank_and_judge(Comparison& cmp) {
  rank_candidates(cmp.candidates, cmp.rows);
  cmp.tests = nested_tests(cmp);
  cmp.verdict = judge(cmp);
}

CandidateFit fit_candidate(const ReadFile& read, int model, std::span<const double> pinit, std::span<const double> lo,
                           std::span<const double> hi) {
  CandidateFit c;
  c.model = model;
  c.k = npar(model).nparam;
  const auto k = static_cast<std::size_t>(c.k);
  // Each list is cut to the model's parameter count, so surplus values are ignored while a short
  // list is caught below. For 3 parameters, 5 estimates lose the last 2, and 2 bounds lead to a
  // refusal.
  c.pinit.assign(pinit.begin(), pinit.begin() + static_cast<std::ptrdiff_t>(std::min(k, pinit.size())));
  c.lo.assign(lo.begin(), lo.begin() + static_cast<std::ptrdiff_t>(std::min(k, lo.size())));
  c.hi.assign(hi.begin(), hi.begin() + static_cast<std::ptrdiff_t>(std::min(k, hi.size())));
  if (c.pinit.size() != k || c.lo.size() != k || c.hi.size() != k) {
    c.message = "the model has " + std::to_string(c.k) + " parameters";
    return c;
  }
  fit_into(c, read);
  return c;
}

Comparison compare_models(const FileOutcome& own) {
  Comparison cmp;
  cmp.name = own.name;
  cmp.group = own.group;
  if (!own.fitted) {
    cmp.message = own.message;
    return cmp;
  }
  cmp.compared = true;
  const ReadFile& read = own.read;
  cmp.own_model = read.modelno;
  cmp.rows = read.rows.size();
  for (int model : candidate_models(read.modelno)) {
    if (model == read.modelno) {
      // The file's own fit is the one the batch run has made.
      CandidateFit c;
      c.model = model;
      c.own = true;
      c.k = read.nparam;
      c.pinit = read.pinit;
      c.lo = read.lo;
      c.hi = read.hi;
      c.fitted = true;
      c.mb = own.mb;
      c.result = own.result;
      cmp.candidates.push_back(std::move(c));
      continue;
    }
    std::vector<double> pinit, lo, hi;
    // A source either names a parameter of the file's model, counted from 1, or has from = 0 and
    // brings its own estimate and bounds. So from = 2 reads index 1 of the file's lists.
    for (const ParameterSource& s : parameter_sources(read.modelno, model)) {
      if (s.from == 0) {
        pinit.push_back(s.estimate);
        lo.push_back(s.lo);
        hi.push_back(s.hi);
        continue;
      }
      const auto from = static_cast<std::size_t>(s.from - 1);
      pinit.push_back(read.pinit[from]);
      lo.push_back(read.lo[from]);
      hi.push_back(read.hi[from]);
    }
    cmp.candidates.push_back(fit_candidate(read, model, pinit, lo, hi));
  }
  for (CandidateFit& c : cmp.candidates) {
    if (c.fitted) c.warnings = fit_warnings(c.mb, c.result, read.rows.y, nullptr);
  }
  rank_and_judge(cmp);
  return cmp;
}

int law_key(std::string_view name) {
  const std::span<const RateLaw> laws = rate_laws();
  for (std::size_t k = 0; k < laws.size(); ++k) {
    // A law with a number of its own uses it as key; another gets its position counted from 1, so
    // one at index 8 has key 9.
    if (laws[k].name == name) return laws[k].number >= 1 ? laws[k].number : static_cast<int>(k) + 1;
  }
  // A law outside the list (a rival that is no --model of its own) comes after it.
  return rate_law(name) ? static_cast<int>(laws.size()) + 1 : 0;
}

// The result keeps a pointer to the law, not a copy, so the law must outlive it.
RivalModel rival_of(const RateLaw& law, double enzyme) {
  return {law_key(law.name), std::string(law.name), &law, model_definition(law, enzyme)};
}

std::vector<RivalModel> rivals_of(const RivalModel& own, std::optional<double> enzyme,
                                  const std::vector<const RateLaw*>& with) {
  // The file's own model goes in first. The stable sort keeps it ahead of a rival with the same
  // key, and the removal of duplicates keeps the first of each key, so its own definition
  // survives.
  std::vector<RivalModel> rivals{own};
  // Without an enzyme concentration the definitions are made with 0; whether one was given is
  // passed on separately to rival_laws.
  const double e = enzyme.value_or(0.0);
  if (own.law && own.law->number >= 1) {
    for (int m : candidate_models(own.law->number)) rivals.push_back(rival_of(rate_law(m), e));
  } else if (own.law) {
    for (std::string_view name : rival_laws(own.law->name, enzyme.has_value())) {
      if (const RateLaw* law = rate_law(name)) rivals.push_back(rival_of(*law, e));
    }
  }
  for (const RateLaw* law : with) {
    if (law) rivals.push_back(rival_of(*law, e));
  }
  std::stable_sort(rivals.begin(), rivals.end(), [](const RivalModel& a, const RivalModel& b) { return a.key < b.key; });
  rivals.erase(std::unique(rivals.begin(), rivals.end(), [](const RivalModel& a, const RivalModel& b) { return a.key == b.key; }),
               rivals.end());
  return rivals;
}

namespace {

// The nested pairs among the laws, by their keys: the catalogue's pairs of
// laws, and the six's own pairs.
std::vector<Nesting> keyed_nestings() {
  std::vector<Nesting> pairs;
  const auto add = [&pairs](Nesting n) {
    // The pair alone decides whether a nesting is known. The laws' pairs are added first, so their
    // approximate flag stands when the six's list repeats a pair.
    const bool known = std::any_of(pairs.begin(), pairs.end(),
                                   [&n](const Nesting& p) { return p.simpler == n.simpler && p.larger == n.larger; });
    if (!known) pairs.push_back(n);
  };
  for (const LawNesting& n : law_nestings()) add({law_key(n.simpler), law_key(n.larger), n.approximate});
  for (const Nesting& n : model_nestings()) add(n);
  return pairs;
}

// The self-start of a law on the rows, where it has one: a law of one X column.
std::optional<LawStart> self_start(const RivalModel& rival, const ReadFile& read) {
  if (!rival.law || rival.definition.nxvar != 1 || read.nxvar != 1) return std::nullopt;
  const ModelDefinition& d = rival.definition;
  // The equation text is padded to at least 512 characters before it is prepared; a longer one
  // keeps its own length. Failure to prepare or compile it gives no start instead of an error.
  const auto prepared = prepare_equation(pad_to(d.equation, std::max<std::size_t>(512, d.equation.size())));
  const auto* letters = std::get_if<PreparedEquation>(&prepared);
  if (!letters) return std::nullopt;
  const auto compiled = CompiledModel::compile(letters->letters, d.nparam, d.nxvar, d.constants);
  const auto* model = std::get_if<CompiledModel>(&compiled);
  if (!model) return std::nullopt;
  return law_start(*rival.law, *model, read.rows.x1, read.rows.y);
}

}  // namespace

// Parameters are matched by name, not position. If the rival has Vmax, Km and Ki and the file's
// model only Vmax and Km, the first two come from the file and Ki from index 2 of the self-start.
// On a refusal, values already appended stay in the lists.
std::optional<std::string> rival_estimates(const RivalModel& rival, const RivalModel& own, const ReadFile& read,
                                           std::vector<double>& pinit, std::vector<double>& lo,
                                           std::vector<double>& hi) {
  std::optional<LawStart> start;
  bool started = false;
  for (std::size_t k = 0; k < static_cast<std::size_t>(rival.definition.nparam); ++k) {
    const std::string& name = rival.definition.names[k];
    const auto& names = own.definition.names;
    const auto same = std::find(names.begin(), names.end(), name);
    const auto j = static_cast<std::size_t>(same - names.begin());
    if (same != names.end() && j < read.pinit.size() && j < read.lo.size() && j < read.hi.size()) {
      pinit.push_back(read.pinit[j]);
      lo.push_back(read.lo[j]);
      hi.push_back(read.hi[j]);
      continue;
    }
    // The self-start is worked out only when a name is missing from the file's model, and then
    // once for all the missing ones.
    if (!started) {
      start = self_start(rival, read);
      started = true;
    }
    if (!start) return "nothing to start its " + name + " from: the file's model has no parameter of that name";
    pinit.push_back(start->start[k]);
    lo.push_back(start->lower[k]);
    hi.push_back(start->upper[k]);
  }
  return std::nullopt;
}

std::vector<Nesting> nestings_by_key() { return keyed_nestings(); }

namespace {

CandidateFit rival_candidate(const RivalModel& rival, const RivalModel& own, const ReadFile& read) {
  CandidateFit c;
  c.model = rival.key;
  c.label = rival.label;
  c.definition = std::make_shared<const ModelDefinition>(rival.definition);
  c.k = rival.definition.nparam;
  // A rival without starting values is returned unfitted, but with its key, label and definition
  // set, so that the results can still name it.
  if (auto why = rival_estimates(rival, own, read, c.pinit, c.lo, c.hi)) {
    c.message = *why;
    return c;
  }
  fit_definition_into(c, read);
  return c;
}

}  // namespace

Comparison compare_rivals(const FileOutcome& outcome, const RivalModel& own, const std::vector<RivalModel>& rivals) {
  // The rivals count as the six alone when each has a catalogue number and there are as many as
  // the catalogue lists for the file's law. The check for a null law comes before its number is
  // used, so the user's equation takes the general path.
  const bool six_alone = std::all_of(rivals.begin(), rivals.end(), [](const RivalModel& r) {
    return r.law && r.law->number >= 1;
  }) && own.law && own.law->number >= 1 && rivals.size() == candidate_models(own.law->number).size();
  // The file must also have been read under that same model number, since compare_models works
  // from the number in the file. Its candidates carry no label and are therefore named by number.
  if (six_alone && outcome.read.modelno == own.law->number) return compare_models(outcome);
  Comparison cmp;
  cmp.name = outcome.name;
  cmp.group = outcome.group;
  if (!outcome.fitted) {
    cmp.message = outcome.message;
    return cmp;
  }
  cmp.compared = true;
  // The nestings must be set before rank_and_judge: an empty list would make nested_tests fall
  // back on the six's pairs.
  cmp.nestings = keyed_nestings();
  const ReadFile& read = outcome.read;
  cmp.own_model = own.key;
  cmp.rows = read.rows.size();
  for (const RivalModel& rival : rivals) {
    if (rival.key != own.key) {
      cmp.candidates.push_back(rival_candidate(rival, own, read));
      continue;
    }
    CandidateFit c;
    c.model = own.key;
    c.label = own.label;
    c.definition = std::make_shared<const ModelDefinition>(own.definition);
    c.own = true;
    c.k = own.definition.nparam;
    c.pinit = read.pinit;
    c.lo = read.lo;
    c.hi = read.hi;
    c.fitted = true;
    c.mb = outcome.mb;
    c.result = outcome.result;
    cmp.candidates.push_back(std::move(c));
  }
  for (CandidateFit& c : cmp.candidates) {
    // The file's own fit reuses the findings its outcome already holds, if there are any; for the
    // other fits they are worked out here.
    if (c.fitted) c.warnings = c.own && outcome.fit_findings ? *outcome.fit_findings : fit_warnings(c.mb, c.result, read.rows.y, nullptr);
  }
  rank_and_judge(cmp);
  return cmp;
}

}  // namespace orvelant::batch
