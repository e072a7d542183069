#pragma once
// The figures of a weighted or joint fit: one per data set, its rows and
// the curve of its parameters from the joint fit, and below the weighted
// residuals, labelled so when the fit was weighted.

#include <string>

#include "batch/general_result.hpp"
#include "batch/svg_figure.hpp"

namespace orvelant::batch {

FigureInput general_figure_input(const GeneralResult& r, int set);
std::string general_figure(const GeneralResult& r, int set, const FigureOptions& options = {});

}  // namespace orvelant::batch
