#include "fit/levenberg_marquardt.hpp"

#include <algorithm>
#include <cmath>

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
      params_(var.data(), static_cast<std::size_t>(data.nparam())),
      mb_(mb),
      state_(state),
      observer_(observer),
      solve_(std::move(solve)),
      pwork_(static_cast<std::size_t>(data.nparam())),
      ptrial_(static_cast<std::size_t>(data.nparam())),
      held_(std::move(held)) {
  held_.resize(static_cast<std::size_t>(data.nparam()), 0);
}

void LevenbergMarquardt::init(double ssr_before) {
  calculate_residuals(data_, var_, state_.resid);
  ssr_now_ = sum_of_squares(state_.resid);
  ssr_prev_ = ssr_before;
}

std::optional<FitEnding> ending_of(PassOutcome outcome) {
  switch (outcome) {
    case PassOutcome::Accepted:
    case PassOutcome::Rejected:
    case PassOutcome::SolveFailed: return std::nullopt;
    case PassOutcome::Converged: return FitEnding::Converged;
    case PassOutcome::NoSensitiveParameters: return FitEnding::NoSensitiveParameters;
    case PassOutcome::NaNSensitivity: return FitEnding::NaNSensitivity;
    case PassOutcome::SingularAtLambdaLimit: return FitEnding::SingularAtLambdaLimit;
    case PassOutcome::LambdaTooLarge: return FitEnding::LambdaTooLarge;
  }
  return std::nullopt;
}

// The Jacobian at the current point and each parameter's sensitivity: the
// sum of squares of its column scaled by the parameter. A parameter far
// below the largest, or held, is frozen for this pass.
void LevenbergMarquardt::sensitivities() {
  FitState& st = state_;
  const int np = data_.nparam();
  calculate_jacobian(data_, var_, st.jac, jacobian_work_);
  for (int k = 0; k < np; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const double scale = params_[kk] == 0.0 ? 1.0 : std::fabs(params_[kk]);
    double s = 0.0;
    for (int i = 0; i < data_.ndata(); ++i) {
      const double t = st.jac(i, k) * scale;
      s += t * t;
    }
    st.sens[kk] = s;
  }
  smax_ = max_ignoring_nan(st.sens);
  for (std::size_t k = 0; k < static_cast<std::size_t>(np); ++k) {
    // A held parameter is frozen like an insensitive one: its step is exactly 0.
    st.sensflag[k] = (smax_ > 0 && st.sens[k] > smax_ * kSensitivity && !held_[k]) ? 1 : 0;
  }
}

bool LevenbergMarquardt::none_sensitive() const { return smax_ <= kSensitivity; }

bool LevenbergMarquardt::sensitivity_nan() const {
  return std::any_of(state_.sens.begin(), state_.sens.end(), [](double s) { return std::isnan(s); });
}

// The normal equations damped on their diagonal, the frozen parameters'
// rows and columns replaced by those of the identity.
void LevenbergMarquardt::damped_system() {
  FitState& st = state_;
  const int np = data_.nparam();
  matrix_multiply_jtj(st.jac, st.jtj, data_.ndata(), np);
  matrix_multiply_jtr(st.jac, st.resid, st.jtr, data_.ndata(), np);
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
}

bool LevenbergMarquardt::solve_damped() {
  if (!solve_) return solve_scaled(state_.jtj, state_.jtr, state_.dp, data_.nparam(), work_);
  return solve_(state_.jtj, state_.jtr, state_.dp, data_.nparam());
}

// The step taken from the current point and cut back into the box; the
// residuals there in resid_trial and their sum of squares returned. The
// current point stays as it was.
double LevenbergMarquardt::trial_point() {
  FitState& st = state_;
  std::copy(params_.begin(), params_.end(), pwork_.begin());
  for (std::size_t k = 0; k < pwork_.size(); ++k) ptrial_[k] = pwork_[k] - st.dp[k];
  pboundalpha(pwork_, ptrial_, data_.nparam(), mb_);
  std::copy(ptrial_.begin(), ptrial_.end(), params_.begin());
  calculate_residuals(data_, var_, st.resid_trial);
  std::copy(pwork_.begin(), pwork_.end(), params_.begin());
  return sum_of_squares(st.resid_trial);
}

void LevenbergMarquardt::accept(double ssr_trial) {
  pwork_ = ptrial_;
  std::copy(ptrial_.begin(), ptrial_.end(), params_.begin());
  state_.resid = state_.resid_trial;
  lambda_ = std::max(lambda_ / 10.0, kLambdaFloorAccepted);
  ssr_now_ = ssr_trial;
}

// After an acceptance: the SSR has stopped falling and either the scaled
// gradient or the step is negligible.
bool LevenbergMarquardt::converged() const {
  const FitState& st = state_;
  const double rel = std::fabs(ssr_prev_ - ssr_now_) / std::max(ssr_now_, kSsrTolerance);
  const double gmax = max_ignoring_nan(st.gscale);
  const double dpnorm = norm(st.dp);
  const double pnorm = norm(pwork_);
  return rel < kSsrTolerance && (gmax < kGradientTolerance || dpnorm < kStepTolerance * (pnorm + kStepTolerance));
}

PassOutcome LevenbergMarquardt::one_step(int iter) {
  sensitivities();
  if (none_sensitive()) return PassOutcome::NoSensitiveParameters;
  if (sensitivity_nan()) return PassOutcome::NaNSensitivity;

  damped_system();
  if (!solve_damped()) {
    if (lambda_ >= kLambdaLimit) return PassOutcome::SingularAtLambdaLimit;
    lambda_ = std::min(std::max(10.0 * lambda_, kLambdaFloorFailed), kLambdaLimit);
    return PassOutcome::SolveFailed;
  }

  const double ssr_trial = trial_point();
  if (!(ssr_now_ > ssr_trial)) {
    lambda_ = std::min(10.0 * lambda_, kLambdaLimit);
    if (lambda_ >= kLambdaLimit) return PassOutcome::LambdaTooLarge;
    return PassOutcome::Rejected;
  }

  accept(ssr_trial);
  observer_.pass(iter, ssr_now_, lambda_);
  for (std::size_t k = 0; k < state_.gscale.size(); ++k) {
    state_.gscale[k] = state_.jtjdiag[k] > 0 ? std::fabs(state_.jtr[k]) / std::sqrt(state_.jtjdiag[k]) : 0.0;
  }
  if (converged()) return PassOutcome::Converged;
  ssr_prev_ = ssr_now_;
  return PassOutcome::Accepted;
}

}  // namespace orvelant
