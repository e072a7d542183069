#include "report/t2t95.hpp"

#include <array>
#include <cmath>
#include <cstddef>

namespace orvelant {
namespace {

// Three digits, as the interactive program has always printed its limits with.
constexpr std::array<double, 20> kStudentT{12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                                           2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086};

}  // namespace

double t2t95(int dof) {
  const double c1 = 0.0019850567083815607;  // ln(2.086/2.045)/10
  const double c2 = 0.0007416869644939928;  // ln(2.045/2.000)/30
  if (dof < 1) dof = 1;
  if (dof <= 20) return kStudentT[static_cast<std::size_t>(dof - 1)];
  if (dof <= 29) return std::exp(-(dof - 20) * c1) * 2.086;
  if (dof <= 59) return std::exp(-(dof - 30) * c2) * 2.045;
  if (dof <= 999) return std::exp(-(dof - 60) / 100.0) * 0.04 + 1.96;
  return 1.96;
}

}  // namespace orvelant
