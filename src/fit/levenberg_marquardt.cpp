#include "fit/levenberg_marquardt.hpp"

#include <algorithm>
#include <cmath>

#include "fit/nelder_mead.hpp"
#include "fit/scaled_solve.hpp"

namespace orvelant {

using namespace fit_constants;

FitState::FitState(int ndata, int nparam)
    : jac(ndata, nparam),
      jtj(nparam, nparam),
      jtr(static_cast<std::size_t>(nparam)),
      jtjdiag(static_cast<std::size_t>(nparam)),
      dp(static_cast<std::size_t>(nparam)),
      gscale(static_cast<std::size_t>(nparam)),
      sens(static_cast<std::size_t>(nparam)),
      sensflag(static_cast<std::size_t>(nparam)),
      resid(static_cast<std::size_t>(ndata)),
      resid_trial(static_cast<std::size_t>(ndata)) {}

namespace {

// Largest value, NaN entries ignored; NaN when all are NaN.
double max_ignoring_nan(const std::vector<double>& v) {
  double m = std::nan("");
  for (double x : v) {
    if (std::isnan(x)) continue;
    if (std::isnan(m) || x > m) m = x;
  }
  return m;
}

double norm(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}

}  // namespace

LevenbergMarquardt::LevenbergMarquardt(const FitData& data, std::span<double> var, const MaskBounds& mb,
                                       FitState& state, FitObserver& observer, ScaledSolve solve, std::vector<int> held)
    : data_(data),
      var_(var),
      params_(var.data(), static_cast<std::size_t>(data.nparam)),
      mb_(mb),
      state_(state),
      observer_(observer),
      solve_(solve ? std::move(solve) : ScaledSolve(solve_scaled)),
      pwork_(static_cast<std::size_t>(data.nparam)),
      ptrial_(static_cast<std::size_t>(data.nparam)),
      held_(std::move(held)) {
  held_.resize(static_cast<std::size_t>(data.nparam), 0);
}

void LevenbergMarquardt::init(double ssr_before) {
  calculate_residuals(data_, var_, state_.resid);
  ssr_now_ = sum_of_squares(state_.resid);
  ssr_prev_ = ssr_before;
}

PassResult LevenbergMarquardt::one_step(int iter) {
  const int np = data_.nparam;
  const auto unp = static_cast<std::size_t>(np);
  FitState& st = state_;
  calculate_jacobian(data_, var_, st.jac);

  for (int k = 0; k < np; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const double scale = params_[kk] == 0.0 ? 1.0 : std::fabs(params_[kk]);
    double s = 0.0;
    for (int i = 0; i < data_.ndata; ++i) {
      const double t = st.jac(i, k) * scale;
      s += t * t;
    }
    st.sens[kk] = s;
  }
  const double smax = max_ignoring_nan(st.sens);
  for (std::size_t k = 0; k < unp; ++k) {
    // A held parameter is frozen like an insensitive one: its step is exactly 0.
    st.sensflag[k] = (smax > 0 && st.sens[k] > smax * kSensitivity && !held_[k]) ? 1 : 0;
  }
  if (smax <= kSensitivity) return {PassOutcome::Stopped, FitEnding::NoSensitiveParameters};
  if (std::any_of(st.sens.begin(), st.sens.end(), [](double s) { return std::isnan(s); })) {
    return {PassOutcome::Stopped, FitEnding::NaNSensitivity};
  }

  matrix_multiply_jtj(st.jac, st.jtj, data_.ndata, np);
  matrix_multiply_jtr(st.jac, st.resid, st.jtr, data_.ndata, np);
  for (int k = 0; k < np; ++k) st.jtjdiag[static_cast<std::size_t>(k)] = st.jtj(k, k);
  for (int k = 0; k < np; ++k) {
    const double d = st.jtj(k, k);
    // Marquardt's damping, proportional to the diagonal; a NaN becomes the floor.
    st.jtj(k, k) = (d > kDiagonalFloor ? d : kDiagonalFloor) * (1.0 + lambda_);
  }
  for (int k = 0; k < np; ++k) {
    if (st.sensflag[static_cast<std::size_t>(k)] != 0) continue;
    for (int j = 0; j < np; ++j) {
      st.jtj(k, j) = 0.0;
      st.jtj(j, k) = 0.0;
    }
    st.jtj(k, k) = 1.0;
    st.jtr[static_cast<std::size_t>(k)] = 0.0;
  }

  int ok = 0;
  solve_(st.jtj, st.jtr, st.dp, np, ok);
  if (ok == 0) {
    if (lambda_ >= kLambdaLimit) return {PassOutcome::Stopped, FitEnding::SingularAtLambdaLimit};
    lambda_ = std::min(std::max(10.0 * lambda_, kLambdaFloorFailed), kLambdaLimit);
    return {PassOutcome::SolveFailed, std::nullopt};
  }

  std::copy(params_.begin(), params_.end(), pwork_.begin());
  for (std::size_t k = 0; k < unp; ++k) ptrial_[k] = pwork_[k] - st.dp[k];
  pboundalpha(pwork_, ptrial_, np, mb_);
  std::copy(ptrial_.begin(), ptrial_.end(), params_.begin());
  calculate_residuals(data_, var_, st.resid_trial);
  std::copy(pwork_.begin(), pwork_.end(), params_.begin());
  const double ssr_trial = sum_of_squares(st.resid_trial);

  if (!(ssr_now_ > ssr_trial)) {
    lambda_ = std::min(10.0 * lambda_, kLambdaLimit);
    if (lambda_ >= kLambdaLimit) return {PassOutcome::Stopped, FitEnding::LambdaTooLarge};
    return {PassOutcome::Rejected, std::nullopt};
  }

  pwork_ = ptrial_;
  std::copy(ptrial_.begin(), ptrial_.end(), params_.begin());
  st.resid = st.resid_trial;
  lambda_ = std::max(lambda_ / 10.0, kLambdaFloorAccepted);
  ssr_now_ = ssr_trial;
  observer_.pass(iter, ssr_now_, lambda_);

  const double rel = std::fabs(ssr_prev_ - ssr_now_) / std::max(ssr_now_, kSsrTolerance);
  for (std::size_t k = 0; k < unp; ++k) {
    st.gscale[k] = st.jtjdiag[k] > 0 ? std::fabs(st.jtr[k]) / std::sqrt(st.jtjdiag[k]) : 0.0;
  }
  const double gmax = max_ignoring_nan(st.gscale);
  const double dpnorm = norm(st.dp);
  const double pnorm = norm(pwork_);
  if (rel < kSsrTolerance && (gmax < kGradientTolerance || dpnorm < kStepTolerance * (pnorm + kStepTolerance))) {
    return {PassOutcome::Converged, FitEnding::Converged};
  }
  ssr_prev_ = ssr_now_;
  return {PassOutcome::Accepted, std::nullopt};
}

namespace {

// Records every reported pass and hands each event on.
class RecordingObserver : public FitObserver {
 public:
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
  const auto unp = static_cast<std::size_t>(data.nparam);
  FitResult result;
  RecordingObserver obs(observer, result.passes);

  obs.bounds(mb.pboundlo, mb.pboundhi);
  obs.start(data.ndata, data.nparam);

  calculate_residuals(data, var, state.resid);
  const double ssr0 = sum_of_squares(state.resid);
  obs.pass(0, ssr0, std::nullopt);

  std::vector<double> nmstep(unp, kSimplexStep);
  std::vector<int> held = options.held;
  held.resize(unp, 0);
  for (std::size_t k = 0; k < unp; ++k) {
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

  for (int iter = 2; iter <= kLastPass; ++iter) {
    result.last_pass = iter;
    const PassResult r = lm.one_step(iter);
    if (r.outcome == PassOutcome::Converged) {
      result.ending = FitEnding::Converged;
      break;
    }
    if (r.outcome == PassOutcome::Stopped) {
      result.ending = *r.ending;
      obs.stop(result.ending);
      break;
    }
  }
  obs.closing(result.ending);

  result.params.assign(var.begin(), var.begin() + static_cast<std::ptrdiff_t>(unp));
  result.pmask = mb.pmask;
  result.frozen.assign(unp, 0);
  for (std::size_t k = 0; k < unp; ++k) result.frozen[k] = state.sensflag[k] == 0 && result.last_pass >= 2 ? 1 : 0;
  result.ssr = lm.ssr();
  return result;
}

}  // namespace orvelant
