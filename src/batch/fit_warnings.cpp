/*
 * Puts what a reader should know about a fit into warning lines. The overload for a whole file
 * joins its notes, the findings on the fit and the warnings from reading; the other works out the
 * findings from the bounds, result, rates and profile. That one first lists the free parameters,
 * and its later checks of bounds, intervals, correlations and errors run over this list. The order
 * of the checks is the order of the lines, with the profile's last.
 */
#include "batch/fit_warnings.hpp"

#include <cmath>

#include "batch/result_text.hpp"
#include "fit/bound_polish.hpp"

namespace orvelant::batch {
namespace {

// A sum of squares this small a share of the sum of the squared rates is an exact fit.
constexpr double kExactShare = 1e-20;

// Indices count from 0, names from 1: index 0 is "P1".
std::string pname(std::size_t k) { return "P" + std::to_string(k + 1); }

// Four significant digits, no locale; a broken matrix's huge values stay short.
std::string four_digits(double v) { return number_chars(v, std::chars_format::general, 4); }

void profile_warnings(const ProfileLimits* profile, std::vector<std::string>& w) {
  if (!profile) return;
  const ProfileLimits& pl = *profile;
  // Told before the test of applicable, so a restart is reported even when there are no profile
  // limits.
  if (pl.restarts > 0) {
    w.emplace_back("a profile refit found a smaller sum of squares than the fit: the fit was restarted from there");
  }
  if (!pl.applicable) {
    w.emplace_back(pl.dof < 1 ? "no profile limits: no degrees of freedom are left"
                              : "no profile limits: the model could not be prepared again");
    // The sides are not looked at when the profile does not apply.
    return;
  }
  for (std::size_t k = 0; k < pl.params.size(); ++k) {
    if (is_open(pl.params[k].lo)) {
      w.push_back("the profile of " + pname(k) + " is open below: its lower bound comes before the threshold");
    }
    if (is_open(pl.params[k].hi)) {
      w.push_back("the profile of " + pname(k) + " is open above: its upper bound comes before the threshold");
    }
  }
  // A second pass, so that all open sides are listed before the failed ones.
  for (std::size_t k = 0; k < pl.params.size(); ++k) {
    if (pl.params[k].lo.kind == SideKind::Failed) w.push_back("the profile of " + pname(k) + " failed below it");
    if (pl.params[k].hi.kind == SideKind::Failed) w.push_back("the profile of " + pname(k) + " failed above it");
  }
}

}  // namespace

// A value outside the box counts as at the bound it has passed. The lower bound is tested first
// and wins when both match.
BoundSide bound_side(double p, double lo, double hi) {
  if (p <= lo || at_bound(p, lo)) return BoundSide::Lower;
  if (p >= hi || at_bound(p, hi)) return BoundSide::Upper;
  return BoundSide::None;
}

std::vector<std::string> fit_warnings(const FileOutcome& o) {
  std::vector<std::string> w = o.notes;
  // A refused file has only its notes; its result is not read.
  if (!o.fitted) return w;
  // Findings already stored with the outcome are used as they are; otherwise they are worked out
  // now.
  const std::vector<std::string> of_fit =
      o.fit_findings ? *o.fit_findings : fit_warnings(o.mb, o.result, o.read.rows.y, o.profile ? &*o.profile : nullptr);
  w.insert(w.end(), of_fit.begin(), of_fit.end());
  w.insert(w.end(), o.read_warnings.begin(), o.read_warnings.end());
  return w;
}

std::vector<std::string> fit_warnings(const MaskBounds& mb, const FileFit& result, std::span<const double> rates,
                                      const ProfileLimits* profile) {
  std::vector<std::string> w;
  const FitResult& fit = result.fit;
  const ErrorAnalysis& errors = result.errors;
  // The bounds, the mask and fit.frozen are indexed up to np without a test, so each needs an
  // entry for every parameter.
  const std::size_t np = fit.params.size();

  std::vector<std::size_t> free;
  for (std::size_t k = 0; k < np; ++k) {
    // Equal bounds hold a parameter where they are: it was not fitted.
    if (mb.pboundlo[k] == mb.pboundhi[k]) {
      w.push_back(pname(k) + " is held at " + number_chars(mb.pboundlo[k]) +
                  " by equal bounds: it has no standard error or limits");
    } else if (mb.pmask[k]) {
      // A parameter masked out with unequal bounds gets no line and is not in the list, so the
      // checks below pass over it.
      free.push_back(k);
    }
  }
  // Marks parameters already reported at a bound, so the interval check does not warn about them
  // again.
  std::vector<int> at(np, 0);
  for (std::size_t k : free) {
    const BoundSide side = bound_side(fit.params[k], mb.pboundlo[k], mb.pboundhi[k]);
    if (side == BoundSide::Lower) {
      w.push_back(pname(k) + " is at its lower bound");
      at[k] = 1;
    } else if (side == BoundSide::Upper) {
      w.push_back(pname(k) + " is at its upper bound");
      at[k] = 1;
    }
  }
  // Softer: the asymptotic interval runs out of the box, where it means nothing.
  for (std::size_t k : free) {
    // A half-width that is missing, infinite or NaN says nothing about the box and is passed over.
    if (at[k] || errors.abandoned || k >= errors.clpar.size() || !std::isfinite(errors.clpar[k])) continue;
    const double p = fit.params[k], hw = errors.clpar[k];
    // Value 2 with half-width 3 reaches down to -1 and crosses a lower bound of 0. An interval
    // that crosses both bounds is reported for the lower one only.
    if (p - hw < mb.pboundlo[k]) {
      w.push_back("the 95 % interval of " + pname(k) + " crosses its lower bound: use the profile limits");
    } else if (p + hw > mb.pboundhi[k]) {
      w.push_back("the 95 % interval of " + pname(k) + " crosses its upper bound: use the profile limits");
    }
  }
  for (std::size_t k : free) {
    if (fit.frozen[k]) w.push_back(pname(k) + " is masked as insensitive");
  }
  if (!errors.abandoned) {
    // The matrix is addressed by position in the free list, not by parameter number: with P2 held
    // the list is {0, 2}, and entry (1, 0) is reported as P1 and P3.
    const Matrix& c = errors.corrmat;
    for (std::size_t a = 0; a < free.size(); ++a) {
      for (std::size_t b = a + 1; b < free.size(); ++b) {
        // The lower triangle, the one the report prints.
        const double r = c(static_cast<int>(b), static_cast<int>(a));
        // The size counts, not the sign, and a NaN compares false and gives no line.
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
  if (!rates.empty()) {
    double sum_y2 = 0.0;
    for (double y : rates) sum_y2 += y * y;
    // Five rates and five unmasked parameters leave 0. This comes before the test for an exact
    // fit, so only one of the two lines appears.
    if (static_cast<int>(rates.size()) - mb.unmasked <= 0) {
      // The limit is relative to the rates, so their unit does not matter: squared rates summing
      // to 100 put it at 1e-18.
      w.emplace_back("no residual degrees of freedom are left: the standard errors are only floors");
    } else if (result.stats.ssr <= kExactShare * sum_y2) {
      w.emplace_back("the fit is exact: the standard errors are only floors");
    }
  }
  if (fit.ending != FitEnding::Converged) {
    w.push_back("the fit stopped without converging (" + std::string(ending_name(fit.ending)) + ")");
  }
  profile_warnings(profile, w);
  return w;
}

}  // namespace orvelant::batch
