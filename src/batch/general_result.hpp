#pragma once
// A weighted fit, or a fit of several data sets sharing parameters, as the
// writers render it: the joint fit, its limits and the test of sharing.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/compare.hpp"
#include "record/model_catalogue.hpp"
#include "report/general_fit.hpp"

namespace orvelant::batch {

// How the rows are weighted: by 1, 1/y, 1/y^2, 1/sd^2 from a column, or
// 1/f^2 by the fitted curve f (refitted until the weights settle).
enum class Weighting { None, InverseY, InverseY2, InverseSd2, InverseFit2 };

struct WeightChoice {
  Weighting kind = Weighting::None;
  std::string column;  // for InverseSd2
};

// The choice --weight names; none when the text is not one.
std::optional<WeightChoice> weight_choice(std::string_view text);
// As the reports state it: none, 1/y, 1/y^2, 1/sd^2, 1/fit^2.
std::string weighting_text(const WeightChoice& w);

// A parameter limit pair, lower and upper.
struct Limits {
  double lower = 0.0, upper = 0.0;
  bool found = false;  // a profile limit pair that was found
};

// One general fit, as the writers render it.
struct GeneralResult {
  std::string name;  // the data file, or "global" with the files after it
  bool fitted = false;
  std::string message;  // why it was refused
  bool global = false;
  int modelno = 0;
  std::shared_ptr<const ModelDefinition> law;  // a law beyond the six or a user's equation; null: modelno's
  std::string weighting;
  int reweightings = 0;  // refits with the weights of the fitted curve (weighting by the fit)
  std::vector<std::string> sets;  // the data sets' names
  std::vector<std::string> figure_names;  // as the figure folder names each data set's figure
  std::vector<int> left_out;      // rows of weight zero, per data set
  Sharing sharing;
  JointFit joint;
  double t = 0.0;                         // the asymptotic limits' Student t
  std::vector<Limits> asymptotic;         // per entry of the fit's vector
  std::optional<std::vector<Limits>> profile;
  std::optional<SharingTest> test;
  double p_value = 1.0;  // of the test's F
  std::string verdict;
  std::vector<DataSet> data;  // as fitted, for the figure
  // With --compare: the rival models fitted the same way (the same weights,
  // the same sharing where a rival has the parameter, the fixed ones held),
  // in model order, and the ranking of all of them with this fit among them.
  std::vector<GeneralResult> rivals;
  std::optional<Comparison> ranking;
  int candidate = 0;  // a rival's key in the ranking (its CandidateFit's model)

  // The parameters' names: P1, P2, ...
  int nmodel() const { return joint.layout.nmodel; }
};

// Which model parameter an entry of the fit's vector is: of every data set
// when shared, else of data set `set`.
struct EntryOf {
  int set = 0;
  int k = 0;
  bool shared = false;
};
EntryOf entry_of(const GeneralResult& r, int entry);

// P1 (Km), or P2 (Vmax) [plate1.dat] for a local one of a global fit.
std::string entry_label(const GeneralResult& r, int entry);

// The model's name, its key as --model names it (the number for the six),
// and what parameter k (0 for P1) means in it.
std::string general_model_name(const GeneralResult& r);
std::string general_model_key(const GeneralResult& r);
std::string general_meaning(const GeneralResult& r, int k);

// P1 (Km): the number and what it means in the model.
std::string parameter_label(const GeneralResult& r, int k);

// The joint fit's ending as the results name it: converged_at_bound when the
// polish held entries at their bounds and converged.
std::string general_ending(const GeneralResult& r);

// "shared", "fixed" or "local".
std::string_view parameter_role(const GeneralResult& r, int k);

}  // namespace orvelant::batch
