#pragma once
// The rival models of a data file fitted to the same rows and ranked: the
// corrected Akaike criterion and its weights for all of them, the
// extra-sum-of-squares F test for each nested pair, and a verdict from both.

#include <memory>
#include <optional>
#include <span>
#include <string_view>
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
  // The six by their number; a law beyond them by its place in the
  // catalogue (see law_key); the user's equation 0.
  int model = 0;
  bool own = false;
  // How the results name it; empty: by its number, as the six are named
  // when they are compared among themselves.
  std::string label;
  // The model fitted, when it is given by its definition rather than its number.
  std::shared_ptr<const ModelDefinition> definition;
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
  // The nested pairs of these candidates; empty: the six's (model_nestings).
  std::vector<Nesting> nestings;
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

// A model a comparison can fit by its definition: a law of the catalogue,
// or the user's equation (law null, key 0).
struct RivalModel {
  int key = 0;
  std::string label;
  const RateLaw* law = nullptr;
  ModelDefinition definition;
};

// The key of a law in a comparison: the six's number, the others their
// place in the catalogue after the six; 0 for a name that is no law's.
int law_key(std::string_view name);

// A law of the catalogue at the enzyme concentration given.
RivalModel rival_of(const RateLaw& law, double enzyme);

// The candidates of a file whose model is `own`: for one of the six its
// rivals among the six (as compare_models has them); for a law beyond them
// the catalogue's rivals of the law (tight-binding's ordinary rival only
// with the enzyme concentration); for the user's equation itself alone. The
// laws named in `with` are added. In key order, own included; none twice.
std::vector<RivalModel> rivals_of(const RivalModel& own, std::optional<double> enzyme,
                                  const std::vector<const RateLaw*>& with = {});

// Fits the candidates to the rows of a file fitted with `own` (its fit is
// taken over as fitted) and ranks them. A rival takes its estimates and
// bounds from the file's parameter of the same name, else from the law's
// self-start on the rows. A comparison of the six alone by their numbers is
// compare_models's.
Comparison compare_rivals(const FileOutcome& outcome, const RivalModel& own, const std::vector<RivalModel>& rivals);

// The estimates and bounds of a rival fitted to the rows of a file read
// with `own`, appended to pinit, lo and hi: from the file's parameter of the
// same name, else from the law's self-start on the rows; why not, when
// neither gives them.
std::optional<std::string> rival_estimates(const RivalModel& rival, const RivalModel& own, const ReadFile& read,
                                           std::vector<double>& pinit, std::vector<double>& lo,
                                           std::vector<double>& hi);

// The nested pairs of the laws and of the six, by their keys (law_key).
std::vector<Nesting> nestings_by_key();

// Fits one candidate model to the rows of a read file from the given
// estimates and bounds, as the interactive program fits a file holding them.
CandidateFit fit_candidate(const ReadFile& read, int model, std::span<const double> pinit, std::span<const double> lo,
                           std::span<const double> hi);

// How the results name a candidate, its title, and what its parameter k
// (0 for P1) means.
std::string candidate_label(const CandidateFit& c);
std::string candidate_title(const CandidateFit& c);
std::string candidate_meaning(const CandidateFit& c, int k);
// The label of the candidate with key `model` in cmp; its number when there is none.
std::string candidate_label(const Comparison& cmp, int model);
// Whether the results name the candidates rather than number them.
bool named_candidates(const Comparison& cmp);

// Marks the candidates with a finite SSR and a finite criterion (more
// than k + 1 rows) as ranked and gives them their difference in AICc from
// the best and their Akaike weight.
void rank_candidates(std::vector<CandidateFit>& candidates, int rows);

// The F test of each nested pair of the comparison (or of the catalogue's six)
// whose models are both candidates.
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
