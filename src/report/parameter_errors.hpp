#pragma once
// Standard errors, 95 % confidence half-widths and correlations of the
// fitted parameters, and the final parameter table.

#include <span>
#include <string_view>

#include "fit/bounds.hpp"
#include "fit/levenberg_marquardt.hpp"
#include "fit/matrix.hpp"
#include "fit/residuals_jacobian.hpp"
#include "io/screen.hpp"

namespace orvelant {

// Fills state.separ, state.clpar and state.corrmat and prints the analysis.
void stderrpar(Screen& out, const FitData& data, std::span<double> var, const MaskBounds& mb, FitState& state);

// Inverse in place by LU with partial pivoting; info = k (1-based) at an
// exactly zero pivot, A then unchanged.
void lumatinv(Matrix& a, int n, int& info);

// Two-sided 95 % Student t critical value.
double t2t95(int dof);

void corrprint(Screen& out, int n, const Matrix& c, std::string_view title);

void print_final_parameters(Screen& out, std::span<const double> var, const FitState& state, int nparam);

}  // namespace orvelant
