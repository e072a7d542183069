// The rate laws beyond the six, fitted through the analysis on rows
// generated from each law, against R's nls on the same rows
// (rate_laws_reference.R prints the rows and the reference values); the
// first model typed as an equation of one's own, against the built-in; and
// the derived quantities against hand-worked values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "expr/compiled_model.hpp"
#include "fit/law_start.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"
#include "report/analyse.hpp"
#include "report/derived_quantities.hpp"

namespace orvelant::testing {
namespace {

// Builds the record that the analysis reads from plain columns. The three x buffers and ybuf are
// all x.size() long, so x and y must have equal lengths; x2 and x3 are zeros, since these laws are
// run on one x column.
RunRecord record_of(const ModelDefinition& d, const std::vector<double>& x, const std::vector<double>& y,
                    const std::vector<double>& start) {
  RunRecord rec;
  rec.modelname = d.title;
  rec.nparam = d.nparam;
  rec.nxvar = d.nxvar;
  rec.ndata = static_cast<int>(x.size());
  rec.pinit = start;
  // Bounds lie a factor of 1000 either side of each start, so a start of 90 may move between 0.09
  // and 90000. This relies on positive starts: a negative one would put the lower bound above the
  // upper, and a zero would give 0 for both.
  for (double p : start) {
    rec.pboundlo_in.push_back(p / 1000);
    rec.pboundhi_in.push_back(p * 1000);
  }
  rec.x1buf = x;
  rec.x2buf.assign(x.size(), 0.0);
  rec.x3buf.assign(x.size(), 0.0);
  rec.ybuf = y;
  return rec;
}

// Runs one whole analysis from the given start with the wide bounds of record_of. An empty return
// from analyse_definition counts as success; anything else is recorded as a test failure, and the
// result is still handed back as the call left it.
FileFit fit(const ModelDefinition& d, const std::vector<double>& x, const std::vector<double>& y,
            const std::vector<double>& start) {
  RunRecord rec = record_of(d, x, y, start);
  MaskBounds mb;
  mb.reset(rec.nparam, rec.pboundlo_in, rec.pboundhi_in);
  AnalysisObserver silent;
  FileFit result;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so cannot
  // be used in a function that returns a FileFit.
  EXPECT_FALSE(analyse_definition(rec, d, mb, silent, result).has_value()) << d.title;
  return result;
}

// One law with its rows, its start and the expected parameters, standard errors and SSR. The
// vectors start, p and se run in the law's parameter order and must have the same length; enzyme
// is 0.0 for the laws that are not given a concentration.
struct LawCase {
  const char* law;
  double enzyme;
  std::vector<double> x, y, start, p, se;
  double ssr;
};

// Doubles at each step, from 0.25 to 128. The y rows below pair with these ten values by position,
// so changing the grid invalidates both the rows and the reference values.
const std::vector<double> kS{0.25, 0.5, 1, 2, 4, 8, 16, 32, 64, 128};
// The leading 0 gives each inhibition data set a row without inhibitor.
const std::vector<double> kI{0, 0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8, 12, 16};
// Twelve values evenly spaced in the logarithm from 0.01 to 1000: each is 10^(5/11), about 2.848,
// times the one before.
const std::vector<double> kD{0.01,
                             0.028480358684358019,
                             0.081113083078968723,
                             0.23101297000831592,
                             0.65793322465756787,
                             1.873817422860383,
                             5.3366992312063068,
                             15.199110829529332,
                             43.287612810830574,
                             123.28467394420659,
                             351.11917342151276,
                             1000};

TEST(RateLaws, EachLawFitsItsOwnRowsAsNlsDoes) {
  const std::vector<LawCase> cases{
      {"substrate-inhibition", 0.0, kS,
       {1.1424193715448161, 2.0395801190285243, 3.3205213065169668, 4.7754500513201554, 5.8609438077016636,
        6.0147799832102793, 5.1471175621672209, 3.7297909944965935, 2.3717355841288774, 1.3871985374491542},
       {1, 8, 30}, {1.87595867858, 9.72366644341, 20.8160118005}, {0.0176818834873, 0.0445764181388, 0.197439302706},
       0.00141461791693},
      {"tight-binding", 1.0, kI,
       {100.52558927897503, 85.099518966281266, 71.380002629483599, 50.216724630646297, 36.259994242846943,
        27.344423402109008, 17.851064041243138, 13.328620080099217, 9.0793018502559253, 7.2275506070899915,
        5.1311274396879512, 3.8056730697276526},
       {90, 1}, {100.879454522, 0.486112204454}, {0.388436332023, 0.00801653571323}, 2.73156779314},
      {"hyperbolic-inhibition", 0.0, kI,
       {50.262794639487517, 44.840687386722394, 40.334662255414422, 33.441695648656484, 28.400155503630113,
        24.633391380833746, 19.618498938896209, 16.458046265831904, 12.566942280121122, 10.309556272623155,
        7.5426652062894357, 5.8488316835848719},
       {40, 1}, {50.3645573069, 1.96587808219}, {0.212859798537, 0.0257420780344}, 0.810440042519},
      {"dose-response", 0.0, kD,
       {100.55589484968756, 100.63660082492609, 99.605194436513898, 96.083323365821087, 86.333769959408656,
        64.651063703962308, 35.754159929466674, 16.340576652206042, 8.8770145459545162, 6.8607688714037849,
        6.3116207081615787, 5.8222870187724673},
       {1, 90, 2, 1}, {5.76207105674, 100.76170272, 2.7914537974, 1.20620216222},
       {0.144233409705, 0.149702450617, 0.0220687180148, 0.0102452532624}, 0.523697421694},
      {"dose-response-3", 0.0, kD,
       {100.5505742313175, 100.61796890225405, 99.540380689039054, 95.862924290953359, 85.637030624087856,
        62.838831348797989, 32.422997433794364, 11.964899160326723, 4.0722597483572374, 1.9179729866588318,
        1.3280470528763602, 0.82697631870400301},
       {90, 2, 1}, {100.895447273, 2.84570710005, 1.18118687278}, {0.296168697523, 0.0393406075512, 0.0163740213152},
       2.33783586624},
  };
  for (const LawCase& c : cases) {
    const RateLaw* law = rate_law(c.law);
    // ASSERT, since the next line dereferences the pointer.
    ASSERT_NE(law, nullptr) << c.law;
    const FileFit r = fit(model_definition(*law, c.enzyme), c.x, c.y, c.start);
    for (std::size_t k = 0; k < c.p.size(); ++k) {
      // The tolerance is relative, so parameters of very different size are held to the same
      // number of digits: 100.88 may be off by about 1e-4, 0.486 by about 5e-7.
      EXPECT_NEAR(r.fit.params[k], c.p[k], 1e-6 * std::fabs(c.p[k])) << c.law << " P" << k + 1;
      EXPECT_NEAR(r.errors.separ[k], c.se[k], 1e-6 * c.se[k]) << c.law << " SE of P" << k + 1;
    }
    EXPECT_NEAR(r.fit.ssr, c.ssr, 1e-6 * c.ssr) << c.law;
  }
}

// Michaelis-Menten typed as an equation of one's own, in another hand,
// fits to the same bits as the built-in.
TEST(RateLaws, TheFirstModelTypedAsAnEquationIsTheBuiltIn) {
  const std::vector<double> s{0.5, 1, 2, 4, 8, 16}, v{3.1, 4.9, 6.4, 8.1, 8.8, 9.6};
  const ModelDefinition builtin = model_definition(1);
  // Differs from a plain spelling in its lower case, its spaces, the "v =" on the left and the
  // order of the terms, none of which may change a bit of the result.
  ModelDefinition typed{"MY OWN", "v = p2 * x1/( x1+p1 )", 2, 1, {1.0}, {"Km", "Vmax"}};
  const FileFit a = fit(builtin, s, v, {1, 10});
  const FileFit b = fit(typed, s, v, {1, 10});
  // Exact equality is intended here and in the lines below. The number of passes is compared too,
  // so that the two fits must take equally long routes and not merely end at the same point.
  EXPECT_EQ(a.fit.params, b.fit.params);
  EXPECT_EQ(a.errors.separ, b.errors.separ);
  EXPECT_EQ(a.fit.ssr, b.fit.ssr);
  EXPECT_EQ(a.fit.passes.size(), b.fit.passes.size());
}

// By hand: Vmax 12 +- 0.6 at E = 0.004 gives kcat 3000 +- 150. kcat/Km
// with Km 3 +- 0.3, r = 0.5: 1000, and relative variance
// 0.1^2 + 0.05^2 - 2(0.5)(0.1)(0.05) = 0.0075, so SE 1000 sqrt(0.0075).
// Cheng-Prusoff at S = 10, Km 5 +- 1, IC50 30 +- 3: competitive Ki = 10,
// dKi/dIC50 = 1/3, dKi/dKm = 30*10/225 = 4/3, SE sqrt(1 + 16/9) = 5/3;
// uncompetitive Ki = 20, dKi/dIC50 = 2/3, dKi/dKm = -4/3, SE sqrt(4 + 16/9);
// noncompetitive Ki = IC50.
TEST(DerivedQuantities, HandWorkedValues) {
  const Estimate kcat = turnover_number({12, 0.6}, 0.004);
  EXPECT_NEAR(kcat.value, 3000, 1e-9);
  EXPECT_NEAR(kcat.se, 150, 1e-9);
  // The arguments are Km, Vmax, their correlation and E, each estimate written as value and
  // standard error. The positive correlation makes the error smaller: without it the relative
  // variance would be 0.0125 instead of 0.0075.
  const Estimate ratio = specificity_constant({3, 0.3}, {12, 0.6}, 0.5, 0.004);
  EXPECT_NEAR(ratio.value, 1000, 1e-9);
  EXPECT_NEAR(ratio.se, 1000 * std::sqrt(0.0075), 1e-9);
  const Estimate comp = cheng_prusoff(Mechanism::Competitive, {30, 3}, 10, {5, 1});
  EXPECT_NEAR(comp.value, 10, 1e-12);
  EXPECT_NEAR(comp.se, 5.0 / 3.0, 1e-12);
  const Estimate unc = cheng_prusoff(Mechanism::Uncompetitive, {30, 3}, 10, {5, 1});
  EXPECT_NEAR(unc.value, 20, 1e-12);
  EXPECT_NEAR(unc.se, std::sqrt(4 + 16.0 / 9.0), 1e-12);
  const Estimate non = cheng_prusoff(Mechanism::Noncompetitive, {30, 3}, 10, {5, 1});
  // Compared exactly, because the IC50 and its error should pass through with no arithmetic done
  // on them.
  EXPECT_EQ(non.value, 30);
  EXPECT_EQ(non.se, 3);
  // Without Km's error only the IC50's counts.
  EXPECT_NEAR(cheng_prusoff(Mechanism::Competitive, {30, 3}, 10, {5, 0}).se, 1.0, 1e-12);
  // "mixed" names a rate law, but it has no single Cheng-Prusoff conversion here and must give an
  // empty optional.
  EXPECT_EQ(mechanism_named("mixed"), std::nullopt);
  EXPECT_EQ(mechanism_named("uncompetitive"), Mechanism::Uncompetitive);
}

// Takes a definition through the two steps from text to a model that can be evaluated: the
// equation is padded to 512 characters and prepared, then its letters are compiled. If either step
// yields its other alternative, std::get throws and the test fails there.
CompiledModel compiled(const ModelDefinition& d) {
  const auto prepared = prepare_equation(pad_to(d.equation, 512));
  auto built = CompiledModel::compile(std::get<PreparedEquation>(prepared).letters, d.nparam, d.nxvar, d.constants);
  return std::get<CompiledModel>(std::move(built));
}

// A small generator of its own, so that the data sets are the same everywhere.
struct Draw {
  unsigned long long state;
  double uniform() {
    // Unsigned arithmetic wraps modulo 2^64 by definition, which keeps the sequence identical on
    // every platform.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Dropping 11 bits leaves 53, which a double holds exactly; dividing by 2^53 gives a value
    // from 0 up to but not including 1.
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
  double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  // Uniform in the logarithm, so each decade is equally likely: between 0.1 and 100, a third of
  // the draws fall below 1. Both limits must be above 0.
  double log_between(double lo, double hi) { return std::exp(between(std::log(lo), std::log(hi))); }
};

// The self-start's fit ends no higher than a fit from the parameters that
// made the rows, on 24 data sets per law: true values drawn across a wide
// range, rows with 2 % noise of the largest rate.
TEST(RateLaws, SelfStartReachesTheBestMinimum) {
  struct Law {
    const char* name;
    double enzyme;
    std::vector<double> x;
  };
  const std::vector<Law> laws{{"substrate-inhibition", 0.0, kS},
                              {"tight-binding", 1.0, kI},
                              {"hyperbolic-inhibition", 0.0, kI},
                              {"dose-response", 0.0, kD},
                              {"dose-response-3", 0.0, kD}};
  // One generator runs through all laws and sets, so adding, removing or reordering a draw changes
  // every data set after it.
  Draw draw{12345};
  for (const Law& l : laws) {
    const RateLaw& law = *rate_law(l.name);
    const ModelDefinition d = model_definition(law, l.enzyme);
    const CompiledModel m = compiled(d);
    int reached = 0;
    for (int set = 0; set < 24; ++set) {
      std::vector<double> truth;
      const std::string name(l.name);
      if (name == "substrate-inhibition") {
        const double km = draw.log_between(0.5, 20);
        // The third parameter is drawn as 3 to 30 times the first, not on its own. Draws inside
        // braces are evaluated left to right, so their order is fixed.
        truth = {km, draw.log_between(1, 1000), km * draw.log_between(3, 30)};
      } else if (name == "tight-binding") {
        truth = {draw.log_between(1, 1000), draw.log_between(0.05, 5)};
      } else if (name == "hyperbolic-inhibition") {
        truth = {draw.log_between(1, 1000), draw.log_between(0.1, 10)};
      } else if (name == "dose-response") {
        // The top is drawn first because the bottom is a share of it, at most 20 %, which keeps a
        // clear span between the two plateaus.
        const double top = draw.log_between(10, 1000);
        truth = {top * draw.between(0, 0.2), top, draw.log_between(0.1, 100), draw.between(0.6, 2.5)};
      } else {
        truth = {draw.log_between(10, 1000), draw.log_between(0.1, 100), draw.between(0.6, 2.5)};
      }
      const std::span<const double> columns[] = {l.x};
      std::vector<double> y(l.x.size());
      m.values(truth, columns, y);
      // Taken before the noise is added, so that every row gets noise of the same size: with a
      // largest rate of 100, each moves by at most 2 either way. Small rates can therefore turn
      // negative.
      const double ymax = *std::max_element(y.begin(), y.end());
      for (double& v : y) v += 0.02 * ymax * (2 * draw.uniform() - 1);
      // The self-start sees only the noisy rows, never the true values.
      const LawStart start = law_start(law, m, l.x, y);
      RunRecord rec = record_of(d, l.x, y, start.start);
      // The bounds from law_start replace the factor-of-1000 ones set by record_of. This has to
      // come before mb.reset, which takes the bounds from the record.
      rec.pboundlo_in = start.lower;
      rec.pboundhi_in = start.upper;
      MaskBounds mb;
      mb.reset(rec.nparam, rec.pboundlo_in, rec.pboundhi_in);
      AnalysisObserver silent;
      FileFit self;
      ASSERT_FALSE(analyse_definition(rec, d, mb, silent, self).has_value());
      const FileFit from_truth = fit(d, l.x, y, truth);
      // The check is one-sided: a lower SSR than the fit from the truth also counts. The slack
      // covers rounding, so against an SSR of 2 the self-started fit may end at 2.000002; the
      // 1e-12 matters only when the SSR is close to 0.
      if (self.fit.ssr <= from_truth.fit.ssr * (1 + 1e-6) + 1e-12) ++reached;
      else ADD_FAILURE() << l.name << " set " << set << ": " << self.fit.ssr << " against " << from_truth.fit.ssr;
    }
    EXPECT_EQ(reached, 24) << l.name;
  }
}

TEST(RateLaws, TheSixByNameAreTheCatalogueModels) {
  // Listed in the order of the catalogue numbers, as names[n - 1] is checked against model n.
  const char* names[] = {"michaelis-menten", "hill", "competitive", "noncompetitive", "uncompetitive", "mixed"};
  for (int n = 1; n <= kModelCount; ++n) {
    const RateLaw* law = rate_law(names[n - 1]);
    ASSERT_NE(law, nullptr) << names[n - 1];
    EXPECT_EQ(law->number, n);
    EXPECT_EQ(law->equation, catalogue_model(n).equation);
    EXPECT_EQ(law->nparam, catalogue_model(n).nparam);
  }
  // A name must match in full; a leading part of one finds nothing.
  EXPECT_EQ(rate_law("michaelis"), nullptr);
  EXPECT_TRUE(rate_law("tight-binding")->needs_enzyme);
}

}  // namespace
}  // namespace orvelant::testing
