#include "batch/fit_warnings.hpp"

#include <cmath>

#include "batch/result_text.hpp"

namespace orvelant::batch {
namespace {

std::string pname(std::size_t k) { return "P" + std::to_string(k + 1); }

// Four significant digits, no locale; a broken matrix's huge values stay short.
std::string four_digits(double v) { return number_chars(v, std::chars_format::general, 4); }

void profile_warnings(const FileOutcome& o, std::vector<std::string>& w) {
  if (!o.profile) return;
  const ProfileLimits& pl = *o.profile;
  if (!pl.applicable) {
    w.emplace_back(pl.dof < 1 ? "no profile limits: no degrees of freedom are left"
                              : "no profile limits: the model could not be prepared again");
    return;
  }
  for (std::size_t k = 0; k < pl.params.size(); ++k) {
    if (pl.params[k].lo.kind == SideKind::Failed) w.push_back("the profile of " + pname(k) + " failed below it");
    if (pl.params[k].hi.kind == SideKind::Failed) w.push_back("the profile of " + pname(k) + " failed above it");
  }
}

}  // namespace

std::vector<std::string> fit_warnings(const FileOutcome& o) {
  std::vector<std::string> w;
  if (!o.fitted) return w;
  const FitResult& fit = o.result.fit;
  const ErrorAnalysis& errors = o.result.errors;
  const MaskBounds& mb = o.mb;
  const std::size_t np = fit.params.size();

  std::vector<std::size_t> free;
  for (std::size_t k = 0; k < np; ++k) {
    if (mb.pmask[k]) free.push_back(k);
  }
  for (std::size_t k : free) {
    const double p = fit.params[k], lo = mb.pboundlo[k], hi = mb.pboundhi[k];
    const double near = (hi - lo) * kAtBoundShare;
    if (p - lo <= near) {
      w.push_back(pname(k) + " is at its lower bound");
    } else if (hi - p <= near) {
      w.push_back(pname(k) + " is at its upper bound");
    }
  }
  for (std::size_t k : free) {
    if (fit.frozen[k]) w.push_back(pname(k) + " is masked as insensitive");
  }
  if (!errors.abandoned) {
    const Matrix& c = errors.corrmat;
    for (std::size_t a = 0; a < free.size(); ++a) {
      for (std::size_t b = a + 1; b < free.size(); ++b) {
        // The lower triangle, the one the report prints.
        const double r = c(static_cast<int>(b), static_cast<int>(a));
        if (std::fabs(r) > kCorrelationLimit) {
          w.push_back(pname(free[a]) + " and " + pname(free[b]) + " are correlated with r = " + four_digits(r));
        }
      }
    }
    for (std::size_t k : free) {
      if (errors.separ[k] > std::fabs(fit.params[k])) {
        w.push_back("the standard error of " + pname(k) + " is larger than its value");
      }
    }
  } else {
    w.emplace_back("the error analysis was abandoned: its matrix could not be inverted");
  }
  if (fit.ending != FitEnding::Converged) {
    w.push_back("the fit stopped without converging (" + std::string(ending_name(fit.ending)) + ")");
  }
  profile_warnings(o, w);
  return w;
}

}  // namespace orvelant::batch
