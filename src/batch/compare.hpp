#pragma once
// The rival models of a data file fitted to the same rows and ranked: the
// corrected Akaike criterion and its weights for all of them, the
// extra-sum-of-squares F test for each nested pair, and a verdict.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "batch/batch_fit.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {

// The candidates, the sources of their parameters and the nested pairs are the catalogue's.
using ::orvelant::candidate_models;
using ::orvelant::parameter_sources;
using ::orvelant::ParameterSource;

struct CandidateFit {
  int model = 0;
  bool own = false;
  int k = 0;                          // parameters
  std::vector<double> pinit, lo, hi;  // the estimates and bounds it was fitted from
  bool fitted = false;
  std::string message;  // why there is no fit, when fitted is false
  MaskBounds mb;
  FileFit result;
  // Ranked when fitted with a finite SSR; the others have no delta or weight.
  bool ranked = false;
  double delta_aicc = 0.0;
  double weight = 0.0;
};

// The extra-sum-of-squares F test of a simpler model against a larger one.
struct NestedTest {
  int simpler = 0;
  int larger = 0;
  // The simpler model is a limit of the larger (a constant going to
  // infinity) rather than a constraint on it: the F distribution is then
  // only an approximation.
  bool approximate = false;
  bool computed = false;  // both fits ranked and degrees of freedom left
  double f = 0.0;
  int df1 = 0;
  int df2 = 0;
  double p_value = 0.0;
};

struct Verdict {
  std::optional<int> best;       // lowest AICc among the ranked candidates
  std::optional<int> runner_up;  // set only when within kDiscrimination of the best
  std::string text;
};

// A runner-up closer than this in AICc cannot be told from the best.
inline constexpr double kDiscrimination = 2.0;

struct Comparison {
  std::string name;
  bool compared = false;
  std::string message;  // the refusal of the file, when compared is false
  int own_model = 0;
  int rows = 0;
  std::vector<CandidateFit> candidates;  // in model order
  std::vector<NestedTest> tests;         // one per simpler model of a nested pair
  Verdict verdict;

  const CandidateFit* candidate(int model) const;
  // The test in which the model is the simpler one.
  const NestedTest* test_of(int model) const;
};

// Fits every candidate of a file that fit_source has read and fitted (its
// own model is taken over as fitted) and ranks them. A refused file gives a
// comparison that is refused for the same reason.
Comparison compare_models(const FileOutcome& own);

// Fits one candidate model to the rows of a read file from the given
// estimates and bounds, as the interactive program fits a file holding them.
CandidateFit fit_candidate(const ReadFile& read, int model, std::span<const double> pinit, std::span<const double> lo,
                           std::span<const double> hi);

// Marks the candidates with a finite SSR as ranked, gives them their
// difference in AICc from the best and their Akaike weight, and names the
// best, or the best and the runner-up when they are too close to tell apart.
Verdict rank_candidates(std::vector<CandidateFit>& candidates);

// The F test of a nested pair from the comparison's ranked candidates.
NestedTest nested_test(const Comparison& cmp, const Nesting& nesting);

// The upper tail of the F distribution with df1 and df2 degrees of freedom
// at f: 1 for f <= 0, 0 for an infinite f.
double f_test_p_value(double f, int df1, int df2);

}  // namespace orvelant::batch
