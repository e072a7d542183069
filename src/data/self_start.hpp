#pragma once
// Estimates and bounds for a data set that gives none: a linearised first
// guess from the rows, bounds a fixed multiple around it, then a few fits
// from nearby starts, keeping the start whose fit reaches the lowest sum
// of squares.
//
// The first guess, by what each parameter stands for (the catalogue's kinds):
// - Km and Vmax from a Hanes-Woolf line, S/v = Km/Vmax + S/Vmax;
// - with an inhibitor, one Hanes-Woolf line per inhibitor level, whose
//   intercept a(I) = Km/Vmax (1 + I/Kslope) and slope b(I) = (1 + I/Kint)/Vmax
//   run straight in I: Km and Vmax from their values at I = 0, a slope
//   constant from a's trend, an intercept constant from b's, a constant of
//   both from the two together (their geometric mean); a flat or
//   wrong-signed trend gives 10 times the largest inhibitor concentration,
//   and no constant starts beyond 100 times it;
// - Hill's exponent and K from the line through ln S and ln(v / (Vmax - v))
//   over the rows between 10 % and 90 % of Vmax, for a few Vmax above the
//   largest rate and a few fixed exponents beside the line's, the curve
//   closest to the rates winning.
// Bounds: start/1000 to start*1000 (the other way round for a negative
// start), the Hill exponent 0.1 to 10.

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "record/model_catalogue.hpp"

namespace orvelant {

struct StartBox {
  std::vector<double> start, lower, upper;
};

// RateRows of one data set; i is empty for a model without an inhibitor.
struct RateRows {
  std::span<const double> s, i, v;
};

// The linearised first guess (bounds around it included).
StartBox first_guess(const Model& model, const RateRows& rows);

// Bounds around a start, as the rule above says.
StartBox bounds_around(const Model& model, std::span<const double> start);

// The starts the refinement fits from: the box's own start first, then for
// each parameter the start with that one multiplied and divided by 4 (the
// Hill exponent by 2), each moved inside the box.
std::vector<std::vector<double>> nearby_starts(const Model& model, const StartBox& box);

// Values the user gave for some parameters (index k for Pk+1).
struct StartOverrides {
  std::vector<std::optional<double>> start, lower, upper;
};

// What a fit from the box's start reaches inside its bounds.
struct TrialResult {
  double ssr = 0.0;
  std::vector<double> params;
};

// A fit from the box's start; nullopt when it fails.
using TrialFit = std::function<std::optional<TrialResult>(const StartBox& box)>;

struct StartChoice {
  StartBox box;
  std::optional<double> ssr;  // of the chosen start's fit, when fits were tried
  int fits = 0;               // trial fits made
};

// The first guess with the user's values put in; bounds around the start
// with the user's bounds put in. When the user gave no start at all, the
// nearby starts are fitted, then the best fit's parameters are fitted again
// while that lowers the sum of squares (a long flat valley, where a fit
// stops on the way, is walked to its end), and the start of the lowest
// fit is chosen.
StartChoice choose_start(const Model& model, const RateRows& rows, const StartOverrides& overrides, const TrialFit& fit);

}  // namespace orvelant
