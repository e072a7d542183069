/*
 * Improves a finished fit by alternating refits with changes to the set of parameters held at
 * their bounds. Each refit starts from the best point so far, and its result is kept only when its
 * sum of squares is no worse. After a kept refit, parameters that reached a bound are held and
 * held ones that would gain by moving inward are freed; the loop ends when neither happens. The
 * parameter part of var is working storage throughout, so it is set again before each evaluation
 * and once more at the end.
 */
#include "fit/bound_polish.hpp"

#include <algorithm>
#include <cmath>

#include "io/run_stop.hpp"

namespace orvelant {
namespace {

// Each round holds or releases at least one parameter; a release is tried
// once per parameter, so a handful of rounds covers every active set met.
constexpr int kMaxRounds = 12;

enum class Side { None, Lower, Upper };

// The lower bound is tested first, so a parameter whose two bounds coincide counts as being at the
// lower one.
Side side_of(double p, const MaskBounds& mb, std::size_t k) {
  if (at_bound(p, mb.pboundlo[k])) return Side::Lower;
  if (at_bound(p, mb.pboundhi[k])) return Side::Upper;
  return Side::None;
}

// A NaN sum never wins, and any number beats a NaN. A tie goes to the candidate, so a refit that
// only confirms the sum still lets the rounds go on.
bool better_or_equal(const FitResult& candidate, const FitResult& best) {
  if (std::isnan(candidate.ssr)) return false;
  return std::isnan(best.ssr) || candidate.ssr <= best.ssr;
}

// Does the refits and the changes to the held set for polish_fit. It keeps references to the data
// and the bounds and a view of var, so all three must outlive it.
class Polisher {
 public:
  Polisher(const FitData& data, std::span<double> var, const MaskBounds& mb, std::span<const int> fixed)
      : data_(data), var_(var), mb_(mb), np_(static_cast<std::size_t>(data.nparam())), fixed_(np_, 0) {
    // A fixed list shorter than the parameter count leaves the remaining parameters unfixed; the
    // default empty list fixes none.
    for (std::size_t k = 0; k < np_ && k < fixed.size(); ++k) fixed_[k] = fixed[k];
  }

  bool movable(std::size_t k) const { return mb_.pmask[k] && !fixed_[k]; }

  // The others refitted from p with the held parameters where p has them.
  FitResult refit(const std::vector<double>& p, const std::vector<int>& held, int& refits) {
    ++refits;
    std::vector<int> all(np_, 0);
    bool any_free = false;
    for (std::size_t k = 0; k < np_; ++k) {
      all[k] = held[k] || fixed_[k] ? 1 : 0;
      any_free = any_free || (mb_.pmask[k] && !all[k]);
    }
    // fit_model takes its first residuals from var, not from its initial estimates, and
    // evaluated() reads var too, so p must be in place before either runs.
    std::copy(p.begin(), p.end(), var_.begin());
    if (!any_free) return evaluated(p);
    FitState state(data_.ndata(), data_.nparam());
    FitObserver silent;
    FitOptions options;
    options.held = all;
    FitResult r = fit_model(data_, var_, p, mb_, state, silent, options);
    for (std::size_t k = 0; k < np_; ++k) {
      if (all[k]) r.frozen[k] = 0;  // held, not found insensitive
    }
    return r;
  }

  // With nothing left to move the point is its own fit.
  FitResult evaluated(const std::vector<double>& p) const {
    FitResult r;
    r.ending = FitEnding::Converged;
    r.params = p;
    r.simplex = p;
    r.pmask = mb_.pmask;
    r.frozen.assign(np_, 0);
    std::vector<double> resid(static_cast<std::size_t>(std::max(data_.ndata(), 0)));
    // Relies on refit having just copied p into var.
    calculate_residuals(data_, var_, resid);
    r.ssr = sum_of_squares(resid);
    return r;
  }

  // d SSR / d P_k at p: the Jacobian holds d resid / d P.
  std::vector<double> gradient(const std::vector<double>& p) {
    std::copy(p.begin(), p.end(), var_.begin());
    const auto rows = static_cast<std::size_t>(std::max(data_.ndata(), 0));
    std::vector<double> resid(rows);
    calculate_residuals(data_, var_, resid);
    Matrix jac(data_.ndata(), data_.nparam());
    calculate_jacobian(data_, var_, jac);
    std::vector<double> g(np_, 0.0);
    for (std::size_t k = 0; k < np_; ++k) {
      // The sum of squares adds resid^2 over the rows, so each row contributes 2 * resid * d
      // resid: a residual of 1.5 with a slope of 2 adds 6.
      for (std::size_t i = 0; i < rows; ++i) g[k] += 2.0 * resid[i] * jac(static_cast<int>(i), static_cast<int>(k));
    }
    return g;
  }

  // Holds every movable parameter that p has at a bound, exactly there.
  bool hold_at_bounds(std::vector<double>& p, std::vector<int>& held) const {
    bool changed = false;
    for (std::size_t k = 0; k < np_; ++k) {
      if (!movable(k) || held[k]) continue;
      const Side s = side_of(p[k], mb_, k);
      if (s == Side::None) continue;
      // Moves the value onto the bound itself. With a bound of 1000 the tolerance is 0.001, so
      // 999.9995 becomes 1000 before it is held.
      p[k] = s == Side::Lower ? mb_.pboundlo[k] : mb_.pboundhi[k];
      held[k] = 1;
      changed = true;
    }
    return changed;
  }

  // Releases, once each, held parameters whose descent points into the box.
  bool release_inward(const std::vector<double>& p, std::vector<int>& held, std::vector<int>& released) {
    bool any_held = false;
    for (std::size_t k = 0; k < np_; ++k) any_held = any_held || held[k];
    if (!any_held) return false;
    const std::vector<double> g = gradient(p);
    bool changed = false;
    for (std::size_t k = 0; k < np_; ++k) {
      // A parameter that was released and then held again stays held, which keeps it from
      // switching between the two states round after round.
      if (!held[k] || released[k]) continue;
      const Side s = side_of(p[k], mb_, k);
      // At the lower bound a negative gradient means the sum of squares falls as the parameter
      // grows, that is, into the box; at the upper bound the signs are reversed.
      const bool inward = (s == Side::Lower && g[k] < 0) || (s == Side::Upper && g[k] > 0);
      if (!inward) continue;
      held[k] = 0;
      released[k] = 1;
      changed = true;
    }
    return changed;
  }

 private:
  const FitData& data_;
  std::span<double> var_;
  const MaskBounds& mb_;
  std::size_t np_;
  std::vector<int> fixed_;
};

}  // namespace

bool at_bound(double p, double bound) {
  // The finite test is needed: with an infinite bound both sides of the comparison are infinite,
  // and every finite value would count as being at it.
  return std::isfinite(bound) && std::fabs(p - bound) <= kAtBoundTolerance * std::max(1.0, std::fabs(bound));
}

bool needs_polish(const FitResult& fit, const MaskBounds& mb) {
  if (fit.ending != FitEnding::Converged) return true;
  for (std::size_t k = 0; k < fit.params.size() && k < mb.pmask.size(); ++k) {
    if (mb.pmask[k] && side_of(fit.params[k], mb, k) != Side::None) return true;
  }
  return false;
}

BoundPolish polish_fit(const FitData& data, std::span<double> var, const MaskBounds& mb, const FitResult& fit,
                       std::span<const int> fixed) {
  const auto np = static_cast<std::size_t>(data.nparam());
  BoundPolish out;
  out.fit = fit;
  out.held.assign(np, 0);
  if (!needs_polish(fit, mb) || fit.params.size() < np) return out;
  out.ran = true;
  Polisher polisher(data, var, mb, fixed);
  FitResult& best = out.fit;
  std::vector<int> held(np, 0), released(np, 0);
  std::vector<double> p = best.params;
  polisher.hold_at_bounds(p, held);
  try {
    for (int round = 0; round < kMaxRounds; ++round) {
      FitResult r = polisher.refit(p, held, out.refits);
      // A worse refit is dropped, and out.held still describes the point in best.
      if (!better_or_equal(r, best)) break;
      best = std::move(r);
      // Recorded before the next changes to held, so that it matches the refit just kept.
      out.held = held;
      p = best.params;
      const bool more = polisher.hold_at_bounds(p, held);
      // Runs after the hold, so a parameter held a moment ago can be released in the same round if
      // its descent points inward.
      const bool fewer = polisher.release_inward(p, held, released);
      if (!more && !fewer) break;
    }
    if (best.ending != FitEnding::Converged) {
      out.restarted = true;
      // Goes back to the held set that belongs to best, because held may already carry changes for
      // a round that was rejected.
      held = out.held;
      FitResult r = polisher.refit(best.params, held, out.refits);
      if (better_or_equal(r, best)) best = std::move(r);
    }
  } catch (const RunStop&) {
    // A refit the model could not evaluate: the best point so far stands.
  }
  // Refits and gradients leave their own points in var, including a refit that was rejected or
  // stopped halfway.
  std::copy(best.params.begin(), best.params.end(), var.begin());
  return out;
}

}  // namespace orvelant
