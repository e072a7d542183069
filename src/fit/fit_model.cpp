/*
 * Runs one fit in two stages: a simplex search from the initial estimates, then
 * Levenberg-Marquardt passes from where it ended. The parameter part of var carries the current
 * point between the stages, and the caller must have put the initial estimates there as well as in
 * pinit. Events go through a recorder that stores the passes in the result and forwards everything
 * to the caller's observer.
 */
#include "fit/fit_model.hpp"

#include <algorithm>

#include "fit/nelder_mead.hpp"

namespace orvelant {

using namespace fit_constants;

namespace {

// Records every reported pass and hands each event on.
class RecordingObserver : public FitObserver {
 public:
  // Keeps references only, so both the observer and the list must outlive it.
  RecordingObserver(FitObserver& next, std::vector<FitPass>& passes) : next_(next), passes_(passes) {}
  void bounds(std::span<const double> lo, std::span<const double> hi) override { next_.bounds(lo, hi); }
  void start(int ndata, int nparam) override { next_.start(ndata, nparam); }
  void pass(int number, double ssr, std::optional<double> lambda) override {
    passes_.push_back({number, ssr, lambda});
    next_.pass(number, ssr, lambda);
  }
  void stop(FitEnding ending) override { next_.stop(ending); }
  void closing(FitEnding ending) override { next_.closing(ending); }

 private:
  FitObserver& next_;
  std::vector<FitPass>& passes_;
};

}  // namespace

FitResult fit_model(const FitData& data, std::span<double> var, std::span<const double> pinit, const MaskBounds& mb,
                    FitState& state, FitObserver& observer, const FitOptions& options) {
  const auto unp = static_cast<std::size_t>(data.nparam());
  FitResult result;
  RecordingObserver obs(observer, result.passes);

  obs.bounds(mb.pboundlo, mb.pboundhi);
  obs.start(data.ndata(), data.nparam());

  // Evaluated at var as the caller left it; pinit is first used for the simplex.
  calculate_residuals(data, var, state.resid);
  const double ssr0 = sum_of_squares(state.resid);
  obs.pass(0, ssr0, std::nullopt);

  std::vector<double> nmstep(unp, kSimplexStep);
  std::vector<int> held = options.held;
  // An empty held list, the default, becomes all zeros: nothing is held.
  held.resize(unp, 0);
  for (std::size_t k = 0; k < unp; ++k) {
    // A zero step gives the simplex no extent along a held parameter.
    if (held[k]) nmstep[k] = 0.0;
  }
  std::vector<double> start(pinit.begin(), pinit.begin() + static_cast<std::ptrdiff_t>(unp));
  result.simplex.assign(unp, 0.0);
  nelder_mead(start, data, var, mb, nmstep, kSimplexTolerance, kSimplexIterations, result.simplex);
  // The simplex's centroids may move a held value by rounding: put it back.
  for (std::size_t k = 0; k < unp; ++k) {
    if (held[k]) result.simplex[k] = start[k];
  }
  std::copy(result.simplex.begin(), result.simplex.end(), var.begin());

  LevenbergMarquardt lm(data, var, mb, state, obs, options.solve, held);
  // Until the first accepted pass the test compares with the SSR before the simplex stage.
  lm.init(ssr0);
  obs.pass(1, lm.ssr(), std::nullopt);

  // Numbers 0 and 1 are already taken by the start and the simplex. If no pass reports an ending,
  // the result keeps its default, PassLimit.
  for (int iter = 2; iter <= kLastPass; ++iter) {
    result.last_pass = iter;
    const PassOutcome outcome = lm.one_step(iter);
    if (const std::optional<FitEnding> ending = ending_of(outcome)) {
      result.ending = *ending;
      // Convergence is told through closing alone; other endings found here are told through both
      // calls.
      if (outcome != PassOutcome::Converged) obs.stop(result.ending);
      break;
    }
  }
  obs.closing(result.ending);

  result.params.assign(var.begin(), var.begin() + static_cast<std::ptrdiff_t>(unp));
  result.pmask = mb.pmask;
  result.frozen.assign(unp, 0);
  // The flags count only once a pass has begun, hence the test on last_pass.
  for (std::size_t k = 0; k < unp; ++k) result.frozen[k] = state.sensflag[k] == 0 && result.last_pass >= 2 ? 1 : 0;
  result.ssr = lm.ssr();
  return result;
}

}  // namespace orvelant
