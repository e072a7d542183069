#pragma once
// The inverse of the error analysis's matrix by LU with partial pivoting.

#include "fit/matrix.hpp"

namespace orvelant {

// Inverse in place; info = k (1-based) at an exactly zero pivot, A then
// unchanged.
void lumatinv(Matrix& a, int n, int& info);

}  // namespace orvelant
