#include "batch/profile.hpp"

#include <algorithm>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <new>
#include <exception>
#include <limits>
#include <utility>

#include "expr/compiled_model.hpp"
#include "batch/polish.hpp"
#include "fit/bound_polish.hpp"
#include "fit/fit_model.hpp"
#include "report/analyse.hpp"
#include "io/run_stop.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {
namespace {

// After this many doublings (a billion first steps) the next try is the
// bound itself, so a side costs a bounded number of refits.
constexpr int kMaxDoublings = 30;
constexpr boost::uintmax_t kMaxRootIterations = 100;
// Below this share of the first step a limit near zero counts as found.
constexpr double kAbsoluteShare = 1e-3;

// A refit this share below the minimum is below it, not rounding.
constexpr double kLowerShare = 1e-9;
constexpr int kMaxRestarts = 2;

// A refit that gave no sum of squares ends the side's search.
struct NoSumOfSquares {};

// The root search interpolates: an infinite sum of squares would poison it.
double finite_excess(double g) { return std::min(g, std::numeric_limits<double>::max() / 8); }

// The crossing between a (below the threshold) and b (at or above it).
double crossing(const ProfileSsr& ssr_at, double a, double ga, double b, double gb, double threshold, double step,
                int& refits) {
  if (a > b) {
    std::swap(a, b);
    std::swap(ga, gb);
  }
  auto excess = [&](double value) {
    ++refits;
    const double g = ssr_at(value) - threshold;
    if (std::isnan(g)) throw NoSumOfSquares{};
    return finite_excess(g);
  };
  const double floor = step * kAbsoluteShare;
  auto close_enough = [floor](double x, double y) {
    return std::fabs(y - x) <= kProfileTolerance * std::max({std::fabs(x), std::fabs(y), floor});
  };
  boost::uintmax_t iterations = kMaxRootIterations;
  const auto [lo, hi] =
      boost::math::tools::toms748_solve(excess, a, b, finite_excess(ga), finite_excess(gb), close_enough, iterations);
  return lo + (hi - lo) / 2;
}

double first_step(double se, double fitted, double lo, double hi) {
  if (std::isfinite(se) && se > 0) return se;
  const double span = hi - lo;
  if (std::isfinite(span) && span > 0) return span * 1e-3;
  return std::max(std::fabs(fitted), 1.0) * 1e-3;
}

}  // namespace

ProfileSide profile_side(const ProfileSsr& ssr_at, double fitted, double ssr_min, double step, bool upward,
                         double bound, double threshold, int& refits) {
  const double dir = upward ? 1.0 : -1.0;
  if (!(dir * (bound - fitted) > 0)) return {SideKind::Bound, bound};
  if (!(step > 0) || !std::isfinite(step)) step = std::fabs(bound - fitted);
  const double first = step;
  double inside = fitted;
  double g_inside = ssr_min - threshold;
  try {
    for (int i = 0; i <= kMaxDoublings; ++i, step *= 2) {
      double value = fitted + dir * step;
      const bool at_bound = i == kMaxDoublings || !(dir * (bound - value) > 0);
      if (at_bound) value = bound;
      ++refits;
      const double g = ssr_at(value) - threshold;
      if (std::isnan(g)) return {SideKind::Failed, value};
      if (g >= 0) return {SideKind::Limit, crossing(ssr_at, inside, g_inside, value, g, threshold, first, refits)};
      if (at_bound) return {SideKind::Bound, bound};
      inside = value;
      g_inside = g;
    }
  } catch (const NoSumOfSquares&) {
    return {SideKind::Failed, inside};
  } catch (const std::exception&) {
    // The root search's own refusals (a bracket that is none after all).
    return {SideKind::Failed, inside};
  }
  return {SideKind::Failed, inside};
}

ProfileLimits profile_limits(const ReadFile& read, const MaskBounds& mb, const FileFit& fit) {
  ProfileLimits r;
  const int np = read.nparam;
  r.params.resize(static_cast<std::size_t>(std::max(np, 0)));
  r.dof = read.rows.size() - mb.unmasked;
  if (r.dof < 1) return r;
  r.t = boost::math::quantile(boost::math::students_t_distribution<double>(r.dof), 0.975);
  r.ssr_min = fit.fit.ssr;
  r.threshold = r.ssr_min * (1.0 + r.t * r.t / r.dof);
  r.applicable = true;

  // The refits' own record of the rows, sorted as the fit sorted them.
  RunRecord work = prepared_record(read);
  const std::string equation = definition_of(read).equation;
  const auto prepared = prepare_equation(pad_to(equation, std::max<std::size_t>(512, equation.size())));
  if (std::holds_alternative<PreparedEquation>(prepared)) work.eqntext = std::get<PreparedEquation>(prepared).letters;
  const auto compiled = compile_record_model(work);
  if (!std::holds_alternative<PreparedEquation>(prepared) || !std::holds_alternative<CompiledModel>(compiled)) {
    r.applicable = false;
    return r;
  }
  const FitData data = fit_data(work, std::get<CompiledModel>(compiled));

  for (int k = 0; k < np; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    if (!mb.pmask[kk]) continue;
    ParameterProfile& prof = r.params[kk];
    const double fitted = fit.fit.params[kk];
    if (!std::isfinite(fitted)) {
      prof.lo = prof.hi = {SideKind::Failed, fitted};
      continue;
    }
    FitOptions options;
    options.held.assign(static_cast<std::size_t>(np), 0);
    options.held[kk] = 1;
    // Every refit starts from the fitted values, so a point's sum of squares
    // does not depend on the points tried before it.
    auto ssr_at = [&](double value) {
      std::vector<double> start = fit.fit.params;
      start[kk] = value;
      std::copy(start.begin(), start.end(), work.var.begin());
      FitState state(work.ndata, np);
      FitObserver silent;
      try {
        const FitResult refit = fit_model(data, work.var, start, mb, state, silent, options);
        // A refit ending at a bound or short of convergence is finished as the file's fit is.
        const BoundPolish polished = polish_fit(data, work.var, mb, refit, options.held);
        const double ssr = polished.fit.ssr;
        if (ssr < r.ssr_min * (1 - kLowerShare) && (!r.lower_point || ssr < r.lower_ssr)) {
          r.lower_point = polished.fit.params;
          r.lower_ssr = ssr;
        }
        return ssr;
      } catch (const RunStop& stop) {
        if (stop.out_of_memory) throw std::bad_alloc();
        return std::nan("");
      }
    };
    const double se = fit.errors.abandoned ? std::nan("") : fit.errors.separ[kk];
    const double step = first_step(se, fitted, mb.pboundlo[kk], mb.pboundhi[kk]);
    prof.lo = profile_side(ssr_at, fitted, r.ssr_min, step, false, mb.pboundlo[kk], r.threshold, prof.refits);
    prof.hi = profile_side(ssr_at, fitted, r.ssr_min, step, true, mb.pboundhi[kk], r.threshold, prof.refits);
  }
  return r;
}

ProfileLimits profile_limits_restarting(const ReadFile& read, const MaskBounds& mb, FileFit& fit) {
  ProfileLimits r = profile_limits(read, mb, fit);
  int restarts = 0;
  while (r.lower_point && restarts < kMaxRestarts) {
    ++restarts;
    RunRecord work = record_of(read);
    std::copy(r.lower_point->begin(), r.lower_point->end(), work.pinit.begin());
    FileFit refit;
    AnalysisObserver silent;
    if (analyse_record(work, mb, silent, refit)) break;
    polish_file_fit(work, mb, refit);
    if (!(refit.stats.ssr < fit.stats.ssr)) break;
    fit = std::move(refit);
    r = profile_limits(read, mb, fit);
  }
  r.restarts = restarts;
  return r;
}

}  // namespace orvelant::batch
