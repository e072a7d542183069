#pragma once
// Orders the data rows by X1, carrying the other columns along.

#include <span>

namespace orvelant {

// Sorts x1 ascending (kflag > 0) or descending (kflag < 0) in place; |kflag|
// says how many of y1, x2, x3 move with it (1: none ... 4: all three). The
// order of equal keys follows from the method and shows in the report.
// Throws RunStop ("ERROR STOP ...", status 1) for n < 1 or a bad kflag.
void dsort3(std::span<double> x1, std::span<double> y1, std::span<double> x2, std::span<double> x3, int n, int kflag);

}  // namespace orvelant
