/*
 * Fits one model to several data sets at once, each parameter being shared, local to a set or
 * fixed, and compares that with fitting every set alone. fit_jointly stacks the rows, uses a
 * layout to map each set's parameters to entries of one fitted vector, then fits, polishes if
 * needed and takes errors and statistics at the end point. test_sharing reruns it set by set.
 * Weights should pass weight_problem and without_zero_weights first, since square roots are taken
 * here and a row of zero weight would still count in n.
 */
#include "report/general_fit.hpp"

#include <algorithm>
#include <cmath>

#include "fit/bound_polish.hpp"
#include "fit/residuals_jacobian.hpp"
#include "report/output_statistics.hpp"

namespace orvelant {
namespace {

// Sorts its own copy. The list must not be empty, as the even branch reads the element before the
// middle: 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The data sets' rows one set after the other.
struct JoinedRows {
  std::vector<double> x1, x2, x3, y, sqrtw;
  std::vector<int> rows;
};

JoinedRows join(std::span<const DataSet> sets) {
  JoinedRows j;
  // One weighted set makes the whole fit weighted, so the rows of an unweighted set then get
  // weight 1 to keep sqrtw in step with y. With no weights at all sqrtw stays empty.
  bool weighted = false;
  for (const DataSet& s : sets) weighted = weighted || !s.weights.empty();
  for (const DataSet& s : sets) {
    j.rows.push_back(s.rows());
    j.x1.insert(j.x1.end(), s.x1.begin(), s.x1.end());
    j.x2.insert(j.x2.end(), s.x2.begin(), s.x2.end());
    j.x3.insert(j.x3.end(), s.x3.begin(), s.x3.end());
    j.y.insert(j.y.end(), s.y.begin(), s.y.end());
    if (!weighted) continue;
    for (int i = 0; i < s.rows(); ++i) {
      j.sqrtw.push_back(s.weights.empty() ? 1.0 : std::sqrt(s.weights[static_cast<std::size_t>(i)]));
    }
  }
  return j;
}

}  // namespace

std::optional<WeightProblem> weight_problem(std::span<const double> weights) {
  for (std::size_t i = 0; i < weights.size(); ++i) {
    // The negated comparison also catches NaN, which fails every ordering test. Zero passes.
    // Weights 1, 0, -2 report row 3 with the value -2.
    if (!(weights[i] >= 0.0) || std::isinf(weights[i])) return WeightProblem{static_cast<int>(i) + 1, weights[i]};
  }
  return std::nullopt;
}

DataSet without_zero_weights(const DataSet& set, int& left_out) {
  left_out = 0;
  if (set.weights.empty()) return set;
  // Copying the whole set first carries over the estimates and bounds; only the row arrays are
  // rebuilt.
  DataSet kept = set;
  kept.x1.clear();
  kept.x2.clear();
  kept.x3.clear();
  kept.y.clear();
  kept.weights.clear();
  for (std::size_t i = 0; i < set.x1.size(); ++i) {
    if (set.weights[i] == 0.0) {
      ++left_out;
      continue;
    }
    kept.x1.push_back(set.x1[i]);
    // x2 and x3 may be shorter than x1, or empty, so they are tested by length; y and weights must
    // have a value for each x1.
    if (i < set.x2.size()) kept.x2.push_back(set.x2[i]);
    if (i < set.x3.size()) kept.x3.push_back(set.x3[i]);
    kept.y.push_back(set.y[i]);
    kept.weights.push_back(set.weights[i]);
  }
  return kept;
}

double JointFit::value(int d, int k) const {
  // A negative index marks a fixed parameter, which has no entry in the fitted vector; its value
  // comes from the layout, and se gives it an error of 0.
  const int ix = layout.index[static_cast<std::size_t>(d)][static_cast<std::size_t>(k)];
  return ix < 0 ? layout.fixed[static_cast<std::size_t>(k)] : params[static_cast<std::size_t>(ix)];
}

double JointFit::se(int d, int k) const {
  const int ix = layout.index[static_cast<std::size_t>(d)][static_cast<std::size_t>(k)];
  return ix < 0 ? 0.0 : errors.separ[static_cast<std::size_t>(ix)];
}

// Returns the 0-based index of the first shared parameter whose bounds have no common value.
// Bounds 0 to 5 in one set and 6 to 10 in another give lo 6 and hi 5, so it is reported; touching
// bounds are accepted. There must be at least one set.
std::optional<int> empty_shared_bounds(std::span<const DataSet> sets, const Sharing& sharing) {
  for (std::size_t k = 0; k < sharing.shared.size(); ++k) {
    if (!sharing.shared[k] || sharing.fixed[k]) continue;
    double lo = sets.front().lo[k], hi = sets.front().hi[k];
    for (const DataSet& s : sets) {
      lo = std::max(lo, s.lo[k]);
      hi = std::min(hi, s.hi[k]);
    }
    if (lo > hi) return static_cast<int>(k);
  }
  return std::nullopt;
}

// start replaces the estimates only when it has one value per fitted entry. held is a 0-based
// entry of the fitted vector to keep still, not a model parameter number; a negative one holds
// nothing.
JointFit fit_jointly(const CompiledModel& model, std::span<const DataSet> sets, const Sharing& sharing,
                     std::span<const double> start, int held) {
  JointFit j;
  const JoinedRows rows = join(sets);
  j.layout = make_layout(model.nparam(), rows.rows, sharing.shared, sharing.fixed, sharing.fixed_value);
  const GlobalLayout& g = j.layout;
  const auto unfit = static_cast<std::size_t>(g.nfit);

  // Each entry's estimate and bounds: a data set's own for a local one; the
  // median of the estimates inside the bounds' intersection for a shared one.
  std::vector<double> pinit(unfit, 0.0);
  j.lo.assign(unfit, -HUGE_VAL);
  j.hi.assign(unfit, HUGE_VAL);
  std::vector<std::vector<double>> starts(unfit);
  for (std::size_t d = 0; d < sets.size(); ++d) {
    for (std::size_t k = 0; k < static_cast<std::size_t>(g.nmodel); ++k) {
      const int ix = g.index[d][k];
      if (ix < 0) continue;
      const auto e = static_cast<std::size_t>(ix);
      starts[e].push_back(sets[d].pinit[k]);
      j.lo[e] = std::max(j.lo[e], sets[d].lo[k]);
      j.hi[e] = std::min(j.hi[e], sets[d].hi[k]);
    }
  }
  // Estimates 1, 2 and 9 with common bounds 3 to 8 have median 2 and start at 3. std::clamp needs
  // ordered limits, so the inner max raises the upper one to lo when the bounds cross.
  for (std::size_t e = 0; e < unfit; ++e) pinit[e] = std::clamp(median(starts[e]), j.lo[e], std::max(j.lo[e], j.hi[e]));

  if (start.size() == unfit) std::copy(start.begin(), start.end(), pinit.begin());
  FitOptions options;
  options.held.assign(unfit, 0);
  if (held >= 0 && static_cast<std::size_t>(held) < unfit) options.held[static_cast<std::size_t>(held)] = 1;

  const FitData data{rows.x1, rows.x2, rows.x3, rows.y, model, no_warnings(), rows.sqrtw, &g};
  MaskBounds mb;
  mb.reset(g.nfit, j.lo, j.hi);
  FitState state(data.ndata(), g.nfit);
  std::vector<double> var = pinit;
  FitObserver silent;
  j.fit = fit_model(data, var, pinit, mb, state, silent, options);
  j.at_bound.assign(unfit, 0);
  // A fit that stalls at a bound is finished as every batch fit is.
  if (needs_polish(j.fit, mb)) {
    const BoundPolish polish = polish_fit(data, var, mb, j.fit, options.held);
    j.polished = polish.ran;
    j.fit = polish.fit;
    if (polish.held.size() == unfit) j.at_bound = polish.held;
    // Errors, model values and residuals below are all evaluated at var, so it must match the
    // polished parameters.
    std::copy(j.fit.params.begin(), j.fit.params.end(), var.begin());
  }
  j.params = j.fit.params;
  j.errors = stderrpar(data, var, mb);

  j.n = data.ndata();
  j.p = g.nfit;
  j.ycalc.assign(static_cast<std::size_t>(j.n), 0.0);
  calculate_model_values(data, var, j.ycalc);
  j.wresid.assign(static_cast<std::size_t>(j.n), 0.0);
  double sw = 0.0, swy = 0.0;
  for (std::size_t i = 0; i < j.wresid.size(); ++i) {
    j.wresid[i] = fit_residual(data, i, j.ycalc[i]);
    j.ssr += j.wresid[i] * j.wresid[i];
    // sqrtw scales residuals, so its square is the weight. The same weights enter the mean and
    // sst, keeping R squared on the scale of ssr.
    const double w = data.weighted() ? data.sqrtw[i] * data.sqrtw[i] : 1.0;
    sw += w;
    swy += w * rows.y[i];
  }
  const double mean = swy / sw;
  double sst = 0.0;
  for (std::size_t i = 0; i < j.wresid.size(); ++i) {
    const double w = data.weighted() ? data.sqrtw[i] * data.sqrtw[i] : 1.0;
    sst += w * (rows.y[i] - mean) * (rows.y[i] - mean);
  }
  // Data that are all equal leave sst at 0, and R squared is then given as 0 instead of dividing
  // by it.
  j.rsq = sst > 0 ? 1.0 - j.ssr / sst : 0.0;
  // With ssr 0.24, 10 rows and 4 parameters this is sqrt(0.24 / 6) = 0.2. No spare rows means no
  // estimate, given as 0.
  j.rse = j.n > j.p ? std::sqrt(j.ssr / (j.n - j.p)) : 0.0;
  j.aicc = aicc(j.ssr, j.n, j.p);
  return j;
}

SharingTest test_sharing(const CompiledModel& model, std::span<const DataSet> sets, const Sharing& sharing,
                         const JointFit& joint) {
  SharingTest t;
  // Only the sharing is cleared. Fixed parameters keep their values, so both sides of the
  // comparison hold the same ones constant.
  Sharing alone = sharing;
  std::fill(alone.shared.begin(), alone.shared.end(), 0);
  for (const DataSet& s : sets) {
    t.separate.push_back(fit_jointly(model, std::span(&s, 1), alone));
    t.ssr_separate += t.separate.back().ssr;
    t.p_separate += t.separate.back().p;
  }
  t.df_num = t.p_separate - joint.p;
  t.df_den = joint.n - t.p_separate;
  // Two sets of three parameters with one shared have 5 joint and 6 separate; 20 rows leave 14
  // degrees of freedom. Sums 1.5 and 1.4 then give (0.1 / 1) / (1.4 / 14) = 1. When nothing is
  // shared, or no degrees of freedom remain, F is 0 and says nothing about the sharing.
  t.f = t.df_num > 0 && t.df_den > 0 && t.ssr_separate > 0
            ? ((joint.ssr - t.ssr_separate) / t.df_num) / (t.ssr_separate / t.df_den)
            : 0.0;
  t.aicc_separate = aicc(t.ssr_separate, joint.n, t.p_separate);
  // Below zero favours the shared fit, as a lower AICc is better.
  t.delta_aicc = joint.aicc - t.aicc_separate;
  return t;
}

}  // namespace orvelant
