#pragma once
// Estimates and bounds for a rate law beyond the six from its rows alone.
// The parameters that enter linearly (the catalogue marks them) are solved
// by least squares at each point of a grid over the others: a constant of
// concentration on 15 points evenly spaced in its logarithm from a tenth of
// the smallest positive X1 to ten times the largest, an exponent on
// 0.5, 0.7, 1, 1.4, 2, 2.8 and 4. The grid point of the least sum of squares
// is the start; the bounds are the start/1000 to start*1000, a parameter that
// may fall below 0 the start plus and minus ten times the largest |Y|.

#include <span>
#include <vector>

#include "expr/compiled_model.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant {

struct LawStart {
  std::vector<double> start, lower, upper;
};

// x1 and y are the rows; model is the law compiled with its constants.
LawStart law_start(const RateLaw& law, const CompiledModel& model, std::span<const double> x1,
                   std::span<const double> y);

}  // namespace orvelant
