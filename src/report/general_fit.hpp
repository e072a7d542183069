#pragma once
// The general fit: one model fitted to several data sets at once, some of
// its parameters shared by all of them, some held at a value, and each row
// weighted. Its report as a value: the joint fit with its error analysis
// and statistics, and the separate fits of each data set that the test of
// sharing compares it with. One data set with unit weights is the ordinary
// fit; the caller may use either.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "expr/compiled_model.hpp"
#include "fit/fit_model.hpp"
#include "fit/global_layout.hpp"
#include "report/parameter_errors.hpp"

namespace orvelant {

// One data set: its rows, its weights (empty: every row weight 1) and its
// own estimates and bounds, one per model parameter.
struct DataSet {
  std::string name;
  std::vector<double> x1, x2, x3, y, weights;
  std::vector<double> pinit, lo, hi;
  int rows() const { return static_cast<int>(x1.size()); }
};

// What is shared and what is held, per model parameter.
struct Sharing {
  std::vector<int> shared;       // 1: one value for every data set
  std::vector<int> fixed;        // 1: held at fixed_value (and so shared)
  std::vector<double> fixed_value;
};

// Why a data set's weights cannot be used, or none: a weight is negative,
// infinite or not a number. row is 1-based.
struct WeightProblem {
  int row = 0;
  double weight = 0.0;
};
std::optional<WeightProblem> weight_problem(std::span<const double> weights);

// The data set without its rows of weight zero.
DataSet without_zero_weights(const DataSet& set, int& left_out);

struct JointFit {
  GlobalLayout layout;
  FitResult fit;                // polished when it ended at a bound or without converging
  bool polished = false;
  std::vector<int> at_bound;    // 1: held at its bound by the polish, per entry of the fit's vector
  ErrorAnalysis errors;         // over the fit's vector
  std::vector<double> params;   // the fit's vector
  std::vector<double> lo, hi;   // its bounds
  std::vector<double> ycalc;    // every row, the data sets one after the other
  std::vector<double> wresid;   // sqrt(w) (y - f) at every row
  int n = 0;                    // rows fitted
  int p = 0;                    // parameters fitted
  double ssr = 0.0;             // weighted sum of squares
  double rsq = 0.0;             // 1 - SSR_w / SST_w about the weighted mean
  double rse = 0.0;             // sqrt(SSR_w / (n - p))
  double aicc = 0.0;            // from the weighted SSR and p

  // Data set d's parameter k, and its standard error (0 when fixed).
  double value(int d, int k) const;
  double se(int d, int k) const;
};

// A fit of the data sets with the model, sharing as asked. Shared
// parameters start from the median of the data sets' estimates, inside the
// intersection of their bounds; a fixed one sits at its value.
// A profile's refit gives start (the fit's vector to start from) and held,
// the entry that stays at its start.
JointFit fit_jointly(const CompiledModel& model, std::span<const DataSet> sets, const Sharing& sharing,
                     std::span<const double> start = {}, int held = -1);

// The shared parameters' bounds are the intersection of the data sets':
// the first parameter (0-based) where that is empty, or none.
std::optional<int> empty_shared_bounds(std::span<const DataSet> sets, const Sharing& sharing);

// The extra-sum-of-squares test of the sharing: the joint fit against the
// data sets fitted one by one (each with the fixed parameters held).
struct SharingTest {
  std::vector<JointFit> separate;
  double ssr_separate = 0.0;
  int p_separate = 0;
  int df_num = 0;  // the parameters the sharing removes
  int df_den = 0;  // the residual degrees of freedom of the separate fits
  double f = 0.0;
  double aicc_separate = 0.0;  // of the separate fits as one model of all the rows
  double delta_aicc = 0.0;     // shared minus separate: below 0 favours sharing
};
SharingTest test_sharing(const CompiledModel& model, std::span<const DataSet> sets, const Sharing& sharing,
                         const JointFit& joint);

}  // namespace orvelant
