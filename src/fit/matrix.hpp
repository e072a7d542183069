#pragma once
// A small dense matrix stored column by column.

#include <cstddef>
#include <vector>

namespace orvelant {

class Matrix {
 public:
  Matrix() = default;
  Matrix(int rows, int cols)
      : rows_(rows), cols_(cols), data_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0.0) {}

  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // 0-based row i, column j.
  double& operator()(int i, int j) { return data_[index(i, j)]; }
  double operator()(int i, int j) const { return data_[index(i, j)]; }

  // Column j's rows, one after the other.
  const double* column(int j) const { return data_.data() + index(0, j); }

  void fill(double v) { data_.assign(data_.size(), v); }
  // rows x cols, its room kept: what it held is left unspecified, for a
  // caller that writes every element before it reads one.
  void reshape(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    data_.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  }

 private:
  std::size_t index(int i, int j) const {
    return static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(rows_);
  }

  int rows_ = 0;
  int cols_ = 0;
  std::vector<double> data_;
};

}  // namespace orvelant
