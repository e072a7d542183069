/*
 * Numbers the entries of the vector that a fit of several data sets moves, and translates between
 * that vector and each set's own parameters. Row offsets are running sums of the row counts, so a
 * row's set is found by binary search.
 */
#include "fit/global_layout.hpp"

#include <algorithm>

namespace orvelant {

// With 3 and 2 rows row_start is {0, 3, 5}; row 3 finds the 5 at position 2 and so belongs to set
// 1.
int GlobalLayout::set_of_row(int i) const {
  const auto it = std::upper_bound(row_start.begin(), row_start.end(), i);
  return static_cast<int>(it - row_start.begin()) - 1;
}

void GlobalLayout::local_params(int d, std::span<const double> p, std::span<double> out) const {
  const std::vector<int>& ix = index[static_cast<std::size_t>(d)];
  for (std::size_t k = 0; k < ix.size(); ++k) out[k] = ix[k] < 0 ? fixed[k] : p[static_cast<std::size_t>(ix[k])];
}

GlobalLayout make_layout(int nmodel, std::span<const int> rows, std::span<const int> shared,
                         std::span<const int> fixed, std::span<const double> fixed_value) {
  GlobalLayout g;
  g.nmodel = nmodel;
  const auto un = static_cast<std::size_t>(nmodel);
  g.fixed.assign(fixed_value.begin(), fixed_value.begin() + static_cast<std::ptrdiff_t>(un));
  g.row_start.push_back(0);
  for (int r : rows) g.row_start.push_back(g.row_start.back() + r);
  g.index.assign(rows.size(), std::vector<int>(un, -1));
  // The shared parameters first, in model order, then each data set's locals.
  for (std::size_t k = 0; k < un; ++k) {
    if (fixed[k] || !shared[k]) continue;
    for (auto& ix : g.index) ix[k] = g.nfit;
    ++g.nfit;
  }
  for (auto& ix : g.index) {
    for (std::size_t k = 0; k < un; ++k) {
      // For two sets with parameter 0 shared, 1 local and 2 fixed, index is {0, 1, -1} and {0, 2,
      // -1}, and nfit is 3.
      if (!fixed[k] && !shared[k]) ix[k] = g.nfit++;
    }
  }
  return g;
}

}  // namespace orvelant
