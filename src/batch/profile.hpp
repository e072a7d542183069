#pragma once
// Profile-likelihood 95 % limits: for each free parameter, the values on
// either side of the fitted one at which the sum of squares, refitted over
// the other parameters with this one held, reaches
// SSR_min * (1 + t^2 / (n - p)).

#include <functional>
#include <optional>
#include <vector>

#include "batch/read_file.hpp"
#include "fit/bounds.hpp"
#include "report/fit_report.hpp"


namespace orvelant::batch {

enum class SideKind {
  None,    // not profiled: masked, or no degrees of freedom
  Limit,   // the threshold is crossed at value
  Bound,   // the bound comes before the threshold: the side is open
  Failed,  // a refit gave no usable sum of squares
};

struct ProfileSide {
  SideKind kind = SideKind::None;
  double value = 0.0;
};

// The side is open: the parameter's bound comes before the threshold, so
// there is no limit on that side, only the word for it.
inline bool is_open(const ProfileSide& side) { return side.kind == SideKind::Bound; }
// The side has a limit, its value.
inline bool has_limit(const ProfileSide& side) { return side.kind == SideKind::Limit; }

struct ParameterProfile {
  ProfileSide lo, hi;
  int refits = 0;
};

struct ProfileLimits {
  bool applicable = false;  // false when n - p < 1
  int dof = 0;
  double t = 0.0;  // 97.5 % point of Student's t with dof degrees of freedom
  double ssr_min = 0.0;
  double threshold = 0.0;
  std::vector<ParameterProfile> params;  // one per model parameter
  // A refit below the minimum shows the fit did not reach it: its point and
  // sum of squares, the lowest one met.
  std::optional<std::vector<double>> lower_point;
  double lower_ssr = 0.0;
  int restarts = 0;  // the fit restarted from such a point before these limits
};

// The parameter's relative tolerance at which the root search stops.
inline constexpr double kProfileTolerance = 1e-6;

// The sum of squares refitted with the profiled parameter held at a value; NaN when there is none.
using ProfileSsr = std::function<double(double)>;

// One side of one profile: steps out from the fitted value (up or down)
// towards bound by step, 2 step, 4 step, ... (never past the bound; after
// 30 doublings the bound itself), then narrows the bracketed crossing of
// threshold to the relative tolerance.
// A fitted value on or past the bound leaves the side open.
ProfileSide profile_side(const ProfileSsr& ssr_at, double fitted, double ssr_min, double step, bool upward,
                         double bound, double threshold, int& refits);

// The limits of every free parameter of a fitted file, from refits on the
// same core with a silent observer, inside the file's bounds.
ProfileLimits profile_limits(const ReadFile& read, const MaskBounds& mb, const FileFit& fit);

// The limits of a fitted file; when a refit falls below the fit's minimum,
// the fit restarts from that point (and is polished), fit takes the
// new fit, and the limits are taken again; at most twice.
ProfileLimits profile_limits_restarting(const ReadFile& read, const MaskBounds& mb, FileFit& fit);

}  // namespace orvelant::batch
