#pragma once
// The units rule for a table's data set: numbers of ordinary size are fitted
// as they are; any other data set is fitted with each column scaled by a
// power of ten, and its parameters go through the model's dimensions.

#include <span>
#include <vector>

#include "record/model_catalogue.hpp"

namespace orvelant {

// The factor each column is multiplied by before the fit: 1 for all three
// when every column's largest magnitude lies within [1e-2, 1e6] or is 0;
// otherwise for each column the power of ten that brings its largest
// magnitude into [1, 10) (1 for a column of zeros).
struct ColumnScales {
  double substrate = 1.0;
  double inhibitor = 1.0;
  double rate = 1.0;
  bool scaled() const { return substrate != 1.0 || inhibitor != 1.0 || rate != 1.0; }
};

ColumnScales column_scales(std::span<const double> s, std::span<const double> i, std::span<const double> v);

// The factor of each of the model's parameters: a parameter in the table's
// units times its factor is the parameter in the fitted units.
std::vector<double> parameter_scales(const Model& model, const ColumnScales& scales);

// The power of ten that brings a magnitude into [1, 10), exact to the last
// bit (the decimal text read back); 1 for 0 and for what is not finite.
double decade_factor(double magnitude);

}  // namespace orvelant
