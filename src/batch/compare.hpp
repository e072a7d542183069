#pragma once
// The rival models of a data file fitted to the same rows and ranked: the
// corrected Akaike criterion and its weights for all of them, the
// extra-sum-of-squares F test for each nested pair, and a verdict from both.

#include <optional>
#include <span>
#include <string>
#include <utility>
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
  // Ranked when fitted with a finite SSR and rows enough for a finite
  // criterion; the others have no delta or weight.
  bool ranked = false;
  std::string not_ranked;  // why a fitted candidate is not ranked
  double delta_aicc = 0.0;
  double weight = 0.0;
  std::vector<std::string> warnings;  // of its fit, as a file's own fit has them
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
  // NaN when the larger model did not reach its minimum: it holds the
  // simpler one exactly, so it can fit no worse, and a negative F says its fit
  // stopped short. A limit inside bounds can fit worse: p is then 1.
  double p_value = 0.0;
  bool not_at_minimum = false;

  // The larger model fits significantly better.
  bool rejects() const;
};

struct Verdict {
  // The model chosen, or of those left tied the one of lowest AICc (the
  // figure's solid curve); none when nothing was ranked.
  std::optional<int> best;
  std::vector<int> tied;  // the models it cannot tell apart, ascending; empty when one is chosen
  std::vector<std::string> remarks;  // unranked, unconverged or short fits among the candidates
  std::string text;
};

// Candidates closer than this in AICc to the best cannot be told from it by the criterion.
inline constexpr double kDiscrimination = 2.0;
// An F test below this p rejects the simpler model.
inline constexpr double kSignificance = 0.05;

struct Comparison {
  std::string name;
  std::vector<std::pair<std::string, std::string>> group;  // a table's group, as its fit names it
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

// Marks the candidates with a finite SSR and a finite criterion (more
// than k + 1 rows) as ranked and gives them their difference in AICc from
// the best and their Akaike weight.
void rank_candidates(std::vector<CandidateFit>& candidates, int rows);

// The F test of each nested pair of the catalogue whose models are both candidates.
std::vector<NestedTest> nested_tests(const Comparison& cmp);

// The verdict of ranked candidates and their tests: of the candidates
// within kDiscrimination of the best, with a larger model in the place of
// any of them that its test rejects, those no test rejects; of these, the
// smallest ones (a model that holds another left is dropped). One left is
// chosen, several are tied.
Verdict judge(const Comparison& cmp);

// Ranks the candidates of cmp, runs its tests and gives its verdict.
void rank_and_judge(Comparison& cmp);

// The F test of a nested pair from the comparison's ranked candidates.
NestedTest nested_test(const Comparison& cmp, const Nesting& nesting);

// The upper tail of the F distribution with df1 and df2 degrees of freedom
// at f: 1 for f <= 0, 0 for an infinite f.
double f_test_p_value(double f, int df1, int df2);

}  // namespace orvelant::batch
