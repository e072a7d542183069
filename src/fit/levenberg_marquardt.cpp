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
      resid_trial(static_cast<std::size_t>(ndata)),
      separ(static_cast<std::size_t>(nparam)),
      clpar(static_cast<std::size_t>(nparam)),
      corrmat(nparam, nparam) {}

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

void write_start_lines(Screen& out, const RunRecord& rec, const MaskBounds& mb) {
  out.free();
  out.free({"Model lower and upper bounds:"});
  std::vector<Item> lo(mb.pboundlo.begin(), mb.pboundlo.end());
  std::vector<Item> hi(mb.pboundhi.begin(), mb.pboundhi.end());
  out.write("(10ES14.6)", lo);
  out.write("(10ES14.6)", hi);
  out.write("(/A)", {"Starting nonlinear regression..."});
  out.free({"Data points:", rec.ndata});
  out.free({"Parameters:", rec.nparam});
  out.free();
}

}  // namespace

FitEnding fit_model(Screen& out, const FitData& data, RunRecord& rec, const MaskBounds& mb, FitState& state) {
  const int np = rec.nparam;
  const auto unp = static_cast<std::size_t>(np);
  std::span<double> params(rec.var.data(), unp);

  write_start_lines(out, rec, mb);
  double lambda = kInitialLambda;

  calculate_residuals(data, rec.var, state.resid);
  double ssr_now = sum_of_squares(state.resid);
  out.write("(A,I4,A,E12.5)", {"Iter ", 0, " SSR: ", ssr_now});
  // Until the first accepted pass the test compares with the SSR before the simplex stage.
  double ssr_prev = ssr_now;

  std::fill(rec.nmstep.begin(), rec.nmstep.end(), kSimplexStep);
  double fbest = 0;
  int simplex_iterations = 0;
  std::span<double> pinit(rec.pinit.data(), unp);
  nelder_mead(pinit, data, rec.var, mb, rec.nmstep, kSimplexTolerance, kSimplexIterations, pinit, fbest,
              simplex_iterations);
  std::copy(pinit.begin(), pinit.end(), params.begin());

  calculate_residuals(data, rec.var, state.resid);
  ssr_now = sum_of_squares(state.resid);
  out.write("(A,I4,A,E12.5)", {"Iter ", 1, " SSR: ", ssr_now});

  std::vector<double> pwork(unp), ptrial(unp);
  FitEnding ending = FitEnding::PassLimit;
  for (int iter = 2; iter <= kLastPass; ++iter) {
    calculate_jacobian(data, rec.var, state.jac);

    for (int k = 0; k < np; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      const double scale = params[kk] == 0.0 ? 1.0 : std::fabs(params[kk]);
      double s = 0.0;
      for (int i = 0; i < rec.ndata; ++i) {
        const double t = state.jac(i, k) * scale;
        s += t * t;
      }
      state.sens[kk] = s;
    }
    const double smax = max_ignoring_nan(state.sens);
    for (std::size_t k = 0; k < unp; ++k) {
      state.sensflag[k] = (smax > 0 && state.sens[k] > smax * kSensitivity) ? 1 : 0;
    }
    if (smax <= kSensitivity) {
      out.write("(1X,A)", {"No sensitive parameters, stopping!"});
      ending = FitEnding::NoSensitiveParameters;
      break;
    }
    if (std::any_of(state.sens.begin(), state.sens.end(), [](double s) { return std::isnan(s); })) {
      out.write("(1X,A)", {"NaN in Jacobian sensitivity, stopping!"});
      ending = FitEnding::NaNSensitivity;
      break;
    }

    matrix_multiply_jtj(state.jac, state.jtj, rec.ndata, np);
    matrix_multiply_jtr(state.jac, state.resid, state.jtr, rec.ndata, np);
    for (int k = 0; k < np; ++k) state.jtjdiag[static_cast<std::size_t>(k)] = state.jtj(k, k);
    for (int k = 0; k < np; ++k) {
      const double d = state.jtj(k, k);
      // Marquardt's damping, proportional to the diagonal; a NaN becomes the floor.
      state.jtj(k, k) = (d > kDiagonalFloor ? d : kDiagonalFloor) * (1.0 + lambda);
    }
    for (int k = 0; k < np; ++k) {
      if (state.sensflag[static_cast<std::size_t>(k)] != 0) continue;
      for (int j = 0; j < np; ++j) {
        state.jtj(k, j) = 0.0;
        state.jtj(j, k) = 0.0;
      }
      state.jtj(k, k) = 1.0;
      state.jtr[static_cast<std::size_t>(k)] = 0.0;
    }

    int ok = 0;
    solve_scaled(state.jtj, state.jtr, state.dp, np, ok);
    if (ok == 0) {
      if (lambda >= kLambdaLimit) {
        out.free({"Singular system at lambda limit, stopping"});
        ending = FitEnding::SingularAtLambdaLimit;
        break;
      }
      lambda = std::min(std::max(10.0 * lambda, kLambdaFloorFailed), kLambdaLimit);
      continue;
    }

    std::copy(params.begin(), params.end(), pwork.begin());
    for (std::size_t k = 0; k < unp; ++k) ptrial[k] = pwork[k] - state.dp[k];
    pboundalpha(pwork, ptrial, np, mb);
    std::copy(ptrial.begin(), ptrial.end(), params.begin());
    calculate_residuals(data, rec.var, state.resid_trial);
    std::copy(pwork.begin(), pwork.end(), params.begin());
    const double ssr_trial = sum_of_squares(state.resid_trial);

    if (ssr_now > ssr_trial) {
      pwork = ptrial;
      std::copy(ptrial.begin(), ptrial.end(), params.begin());
      state.resid = state.resid_trial;
      lambda = std::max(lambda / 10.0, kLambdaFloorAccepted);
      ssr_now = ssr_trial;
      out.write("(A,I4,A,E12.5,A,E12.5)", {"Iter ", iter, " SSR: ", ssr_now, " Lambda: ", lambda});

      const double rel = std::fabs(ssr_prev - ssr_now) / std::max(ssr_now, kSsrTolerance);
      for (std::size_t k = 0; k < unp; ++k) {
        state.gscale[k] = state.jtjdiag[k] > 0 ? std::fabs(state.jtr[k]) / std::sqrt(state.jtjdiag[k]) : 0.0;
      }
      const double gmax = max_ignoring_nan(state.gscale);
      const double dpnorm = norm(state.dp);
      const double pnorm = norm(pwork);
      if (rel < kSsrTolerance && (gmax < kGradientTolerance || dpnorm < kStepTolerance * (pnorm + kStepTolerance))) {
        ending = FitEnding::Converged;
        break;
      }
      ssr_prev = ssr_now;
    } else {
      lambda = std::min(10.0 * lambda, kLambdaLimit);
      if (lambda >= kLambdaLimit) {
        out.free();
        out.free({"Lambda too large, stopping"});
        ending = FitEnding::LambdaTooLarge;
        break;
      }
    }
  }

  out.free();
  out.free({ending == FitEnding::Converged ? "Convergence achieved!" : "Maximum iterations reached"});
  return ending;
}

}  // namespace orvelant
