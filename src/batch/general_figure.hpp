#pragma once
// The figures of a weighted or joint fit: one per data set, its rows and
// the curve of its parameters from the joint fit, and below the weighted
// residuals, labelled so when the fit was weighted; and for a global fit
// one more with every data set.

#include <string>

#include "batch/general_result.hpp"
#include "batch/svg_figure.hpp"

namespace orvelant::batch {

FigureInput general_figure_input(const GeneralResult& r, int set);
std::string general_figure(const GeneralResult& r, int set, const FigureOptions& options = {});

// A global fit's figure of all its data sets, each with its curve in a colour
// and mark of its own and named in the legend; the box gives the shared
// parameters and the totals.
FigureInput global_figure_input(const GeneralResult& r);
std::string global_figure(const GeneralResult& r, const FigureOptions& options = {});

}  // namespace orvelant::batch
