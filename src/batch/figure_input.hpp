#pragma once
// What a figure shows, as a value: the rows, the model of the solid curves
// with its parameters as the box tells them, the rival models drawn dashed,
// and the texts. Made from a fitted file, or from a file and the comparison
// of its rival models; the drawing itself never looks at a fit.

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_fit.hpp"
#include "batch/compare.hpp"

namespace orvelant::batch {

// What makes a parameter's value not an ordinary estimate.
enum class ParameterMark { None, AtLowerBound, AtUpperBound, Fixed, Insensitive };

// One side of a 95 % interval.
struct LimitSide {
  enum Kind { Value, Bound, Unknown } kind = Unknown;  // Bound: open, it lies beyond the bound
  double value = 0.0;
};

struct FigureParameter {
  std::string name;  // Km, Vmax, ... as the catalogue names it
  double value = std::numeric_limits<double>::quiet_NaN();
  std::optional<double> se;  // none for a held parameter or an abandoned error analysis
  std::optional<std::pair<LimitSide, LimitSide>> limits;  // 95 %
  bool profile = false;                                   // the limits are profile limits
  ParameterMark mark = ParameterMark::None;
};

// A model drawn on the figure.
struct FigureModel {
  int modelno = 0;
  std::string name;            // as the legend names it
  std::vector<double> params;  // P1 onwards
  std::optional<double> delta_aicc;
  bool own = false;  // the file's own model
  std::shared_ptr<const ModelDefinition> law;  // a law beyond the six; null: modelno's
  // In a figure of several data sets: each one's parameters, in their order
  // (a curve per data set); empty: params for all of them.
  std::vector<std::vector<double>> set_params;
};

// One of several data sets fitted together and drawn in one figure: its
// rows (indices into the figure's rows), its name and its own parameters.
struct FigureSet {
  std::string name;
  std::vector<std::size_t> rows;
  std::vector<double> params;  // P1 onwards
};

struct AxisTitles {
  std::string x = "[S] (X1)";
  std::string y = "rate (Y)";
  std::string residual = "residual";
};

struct FigureInput {
  std::string heading;    // the model's name, or the comparison's verdict
  std::string file_name;  // as the results name the file
  std::vector<double> x1, x2, y;  // the rows; x2 empty without an inhibitor
  std::vector<double> resid;      // of the solid model, one per row
  FigureModel fitted;             // the solid curves
  std::vector<FigureParameter> parameters;
  double rsq = std::numeric_limits<double>::quiet_NaN();
  double ssr = std::numeric_limits<double>::quiet_NaN();
  double stderror = std::numeric_limits<double>::quiet_NaN();  // of the rates
  double aicc = std::numeric_limits<double>::quiet_NaN();
  std::string ending;                      // how the fit ended: converged, pass_limit, ...
  std::optional<std::string> unconverged;  // the ending, when the fit did not converge
  bool errors_abandoned = false;
  std::vector<FigureModel> rivals;  // dashed, best first
  std::size_t rivals_left_out = 0;  // ranked rivals not drawn
  AxisTitles titles;
  // Several data sets, each in a colour and mark of its own with its curve,
  // the legend naming them; empty: the rows are one data set.
  std::vector<FigureSet> sets;
  std::size_t parameters_fitted = 0;  // when more than the box lists (the locals of the sets)
  bool weighted = false;              // the sum of squares and R² are weighted
};

// Rivals drawn by default: the best two.
inline constexpr std::size_t kDefaultRivals = 2;
inline constexpr std::size_t kAllRivals = std::numeric_limits<std::size_t>::max();

// "model 3 COMPETITIVE INHIBITION MODEL": a candidate as a figure's legend names it.
std::string model_label(const CandidateFit& c);

// The figure of a fitted file's own model (profile limits when it has them);
// nullopt for a refused file.
std::optional<FigureInput> figure_input(const FileOutcome& o, AxisTitles titles = {});

// The figure of a compared file: headed by the verdict, the verdict's best
// model solid, and dashed the most_rivals best of the others by AICc, and
// the file's own model wherever it ranks (when it is not the best). nullopt when nothing was
// ranked; then the file's own figure serves.
std::optional<FigureInput> comparison_figure_input(const FileOutcome& o, const Comparison& cmp,
                                                   std::size_t most_rivals = kDefaultRivals, AxisTitles titles = {});

}  // namespace orvelant::batch
