#pragma once
// The figures of a weighted or joint fit: one per data set, its rows and
// the curve of its parameters from the joint fit, and below the weighted
// residuals, labelled so when the fit was weighted; and for a global fit
// one more with every data set.

#include <string>

#include "batch/general_result.hpp"
#include "batch/svg_figure.hpp"

namespace orvelant::batch {

// With --compare the solid curve is the fit's own model, named with its
// place in the ranking, and the most_rivals best of the other candidates
// are drawn dashed, each with its own parameters of the data set.
FigureInput general_figure_input(const GeneralResult& r, int set, std::size_t most_rivals = kDefaultRivals);
std::string general_figure(const GeneralResult& r, int set, const FigureOptions& options = {},
                           std::size_t most_rivals = kDefaultRivals);

// A global fit's figure of all its data sets, each with its curve in a colour
// and mark of its own and named in the legend; the box gives the shared
// parameters and the totals. A compared fit's rivals are dashed, a curve
// per data set in its colour.
FigureInput global_figure_input(const GeneralResult& r, std::size_t most_rivals = kDefaultRivals);
std::string global_figure(const GeneralResult& r, const FigureOptions& options = {},
                          std::size_t most_rivals = kDefaultRivals);

}  // namespace orvelant::batch
