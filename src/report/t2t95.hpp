#pragma once
// The two-sided 95 % Student t of the report's limits: a three-digit table
// to 20 degrees of freedom, then smooth curves through the table's ends.

namespace orvelant {

double t2t95(int dof);

}  // namespace orvelant
