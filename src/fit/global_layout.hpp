#pragma once
// Where each data set's model parameters sit in the vector a fit of several
// data sets moves: a shared parameter has one entry for all of them, a local
// one an entry per data set, and a fixed one none (it keeps its value).

#include <span>
#include <vector>

namespace orvelant {

struct GlobalLayout {
  int nmodel = 0;              // the model's parameters
  std::vector<int> row_start;  // data set d holds rows row_start[d] .. row_start[d+1]-1
  // index[d][k]: the entry of data set d's parameter k in the fit's vector, -1 when fixed.
  std::vector<std::vector<int>> index;
  std::vector<double> fixed;  // the value of a fixed parameter k
  int nfit = 0;               // entries of the fit's vector

  int nsets() const { return static_cast<int>(index.size()); }
  int rows_of(int d) const { return row_start[static_cast<std::size_t>(d) + 1] - row_start[static_cast<std::size_t>(d)]; }
  // The data set that row i belongs to.
  int set_of_row(int i) const;
  // Data set d's model parameters taken from the fit's vector p.
  void local_params(int d, std::span<const double> p, std::span<double> out) const;
};

// shared[k]: parameter k takes one value for every data set; fixed[k]: it is
// held at fixed_value[k] (and so shared). rows[d]: data set d's row count.
GlobalLayout make_layout(int nmodel, std::span<const int> rows, std::span<const int> shared,
                         std::span<const int> fixed, std::span<const double> fixed_value);

}  // namespace orvelant
