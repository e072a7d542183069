// Weighted fits and fits that share parameters across data sets, against
// R's nls with indexed local parameters and weights (the values come from
// tests/batch/global/reference.R), and the options' and data's refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "batch/batch_support.hpp"
#include "batch/svg_figure.hpp"
#include "expr/compiled_model.hpp"
#include "record/model_catalogue.hpp"
#include "report/general_fit.hpp"
#include "support/png_pixels.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const fs::path kSets = fs::path(ORVELANT_SOURCE_DIR) / "tests" / "batch" / "global";

std::string set_path(const std::string& name) { return (kSets / name).string(); }

Json run_json(std::vector<std::string> args) {
  args.insert(args.begin(), {"-f", "json"});
  const BatchRunResult r = run_batch_args(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return Json::parse(r.out).at(0);
}

void expect_relative(double got, double want, const std::string& what) {
  EXPECT_LE(std::fabs(got - want), 1e-6 * std::fabs(want)) << what << ": " << got << " against " << want;
}

// A CSV column's place by its header.
template <class Rows>
std::size_t column_of(const Rows& rows, const std::string& name) {
  const auto it = std::find(rows[0].begin(), rows[0].end(), name);
  EXPECT_NE(it, rows[0].end()) << name;
  return static_cast<std::size_t>(it - rows[0].begin());
}

struct RCase {
  std::string name;
  std::vector<std::string> args;
  // The fit's vector in R's order of coefficients: the entries by their position in the JSON.
  std::vector<int> order;
  std::vector<double> value, se;
  double ssr, aicc;
};

// The entries of the JSON object's parameters: shared first, then local, as R's coefficients.
std::vector<Json> entries(const Json& j) {
  std::vector<Json> e;
  for (const char* part : {"shared", "local", "parameters"}) {
    if (j.contains(part)) e.insert(e.end(), j[part].begin(), j[part].end());
  }
  return e;
}

TEST(GeneralFit, AgreesWithNls) {
  const std::vector<std::string> mm{set_path("mm_1.dat"), set_path("mm_2.dat"), set_path("mm_3.dat")};
  const std::vector<std::string> comp{set_path("comp_1.dat"), set_path("comp_2.dat")};
  auto with = [](std::vector<std::string> opts, const std::vector<std::string>& files) {
    opts.insert(opts.end(), files.begin(), files.end());
    return opts;
  };
  const std::vector<RCase> cases{
      {"three data sets, Km shared",
       with({"--global", "--share", "Km"}, mm),
       {0, 1, 2, 3},
       {2.02369604333, 49.5704868965, 60.2590780831, 71.5466843259},
       {0.0978347709777, 1.07901203125, 1.16345424347, 1.26238254415},
       24.3144866149,
       16.4895333695},
      // R: Km1, Km2, V1, V2, Ki; here Ki (shared), then Km1, V1, Km2, V2.
      {"two competitive data sets, Ki shared",
       with({"--global", "--share", "P3"}, comp),
       {1, 3, 2, 4, 0},
       {0.995003908046, 1.36077068408, 39.9680637702, 46.5693639221, 0.774083092658},
       {0.0573171646903, 0.0757988531224, 0.737083941663, 0.899477719354, 0.0379180830559},
       13.0485006276,
       -12.4757244679},
      {"Km fixed at 2.5",
       with({"--global", "--fix", "Km=2.5"}, mm),
       {0, 1, 2},
       {52.4763533749, 63.8343870942, 75.7610048801},
       {1.37785771452, 1.37785770397, 1.37785771658},
       57.357130713,
       28.574943179},
      {"weights 1/y", {"--weight", "y", mm[0]}, {0, 1}, {1.93956478018, 49.0052692273},
       {0.104462451314, 1.02312645478}, 0.0875260741457, -17.365468054},
      {"weights 1/y^2", {"--weight", "y2", mm[0]}, {0, 1}, {1.98763113299, 49.3696397965},
       {0.100609830086, 1.24887566005}, 0.00377364124431, -36.2288461935},
      {"weights 1/y^2 and Km shared",
       with({"--global", "--share", "Km", "--weight", "y2"}, mm),
       {0, 1, 2, 3},
       {1.9680896018, 49.1583982882, 59.5620500235, 70.9124556874},
       {0.0603142894633, 0.912186992165, 1.10411877729, 1.31199359723},
       0.0140972761483,
       -117.661694827},
      {"a table's groups weighted by 1/sd^2, Km shared",
       {"--model", "1", "--global", "--share", "Km", "--weight", "sd", "--by", "plate", set_path("plates.csv")},
       {0, 1, 2, 3},
       {1.97863320766, 49.251453141, 59.6329785147, 71.0257288337},
       {0.0705762664303, 0.937488366602, 1.10408958748, 1.28446686137},
       9.08526972158,
       -1.22998954378},
      // Weights 1/f^2 of the fitted curve, refitted until they settle (by_curve in reference.R).
      {"weights 1/fit^2", {"--weight", "fit", mm[0]}, {0, 1}, {1.98457931397, 49.3989252986},
       {0.101655969573, 1.26090726328}, 0.00378934390014, -36.2039311451},
      {"weights 1/fit^2 and Km shared",
       with({"--global", "--share", "Km", "--weight", "fit"}, mm),
       {0, 1, 2, 3},
       {1.97031041792, 49.2448693814, 59.6863954224, 71.0779648744},
       {0.0603818804098, 0.914572518729, 1.10849185171, 1.32005534442},
       0.0142221180929,
       -117.502993018},
      // Each well's slope over a fixed window, so that R's lm gives the same rate and standard error.
      {"a plate's rates weighted by their standard errors",
       {"--model", "1", "--weight", "sd", "--window", "0:240", "--reads", set_path("plate_reads.csv"), "--map",
        set_path("plate_map.csv")},
       {0, 1},
       {1.97706579852, 0.0495021736907},
       {0.0624075646751, 0.000547188356527},
       30803.9444154,
       99.5392298502},
  };
  for (const RCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Json j = run_json(c.args);
    ASSERT_EQ(j["status"], "fitted");
    EXPECT_EQ(j["ending"], "converged");
    const std::vector<Json> e = entries(j);
    ASSERT_EQ(e.size(), c.value.size());
    for (std::size_t k = 0; k < c.value.size(); ++k) {
      const Json& entry = e[static_cast<std::size_t>(c.order[k])];
      expect_relative(entry["value"].get<double>(), c.value[k], "value " + std::to_string(k));
      expect_relative(entry["se"].get<double>(), c.se[k], "se " + std::to_string(k));
    }
    expect_relative(j["ssr"].get<double>(), c.ssr, "ssr");
    expect_relative(j["aicc"].get<double>(), c.aicc, "aicc");
  }
}

TEST(GeneralFit, WeightedRSquaredAndTheTestOfSharingAgreeWithR) {
  const Json w = run_json({"--weight", "y2", set_path("mm_1.dat")});
  EXPECT_EQ(w["weighting"], "1/y^2");
  expect_relative(w["rsq"].get<double>(), 0.99763084072, "weighted R-squared");

  const Json j = run_json({"--global", "--share", "Km", set_path("mm_1.dat"), set_path("mm_2.dat"),
                           set_path("mm_3.dat")});
  const Json& t = j["sharing_test"];
  EXPECT_EQ(t["df"], Json::array({2, 12}));
  expect_relative(t["f"].get<double>(), 0.300418337052, "F");
  expect_relative(t["p_value"].get<double>(), 0.745918161388, "p");
  expect_relative(t["separate_ssr"].get<double>(), 23.1551163565, "separate SSR");
  expect_relative(t["delta_aicc"].get<double>(), -7.68002239535, "delta AICc");
  EXPECT_EQ(t["verdict"], "the data sets share P1 (p = 0.746)");

  // The profile's root search stops at 1e-6 of the parameter.
  const Json p = run_json({"--profile", "--global", "--share", "Km", set_path("mm_1.dat"), set_path("mm_2.dat"),
                           set_path("mm_3.dat")});
  EXPECT_NEAR(p["shared"][0]["profile_lo95"].get<double>(), 1.8227638714, 2e-6 * 1.82);
  EXPECT_NEAR(p["shared"][0]["profile_hi95"].get<double>(), 2.24562104518, 2e-6 * 2.25);
}

// Each candidate of --compare fitted with the data sets' weights and sharing,
// against R (compare_y2_* and compare_y_* of reference.R), and ranked.
TEST(GeneralFit, ComparesEveryCandidateFittedTheSameWay) {
  struct Candidate {
    int model, k;
    double ssr, aicc;
  };
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<Candidate> candidates;
    std::string verdict;
  };
  const std::vector<Case> cases{
      {"Michaelis-Menten against Hill, 1/y^2, Km shared (Hill's n local)",
       {"--compare", "--global", "--share", "Km", "--weight", "y2", set_path("mm_1.dat"), set_path("mm_2.dat"),
        set_path("mm_3.dat")},
       {{1, 4, 0.0140972761483, -117.661694827}, {2, 7, 0.01292854194, -105.09641309}},
       "model 1"},
      {"the inhibition models, 1/y, Ki shared (both of the mixed model's)",
       {"--compare", "--global", "--share", "Ki", "--weight", "y", set_path("comp_1.dat"), set_path("comp_2.dat")},
       {{3, 5, 0.466095582483, -112.436858048},
        {4, 5, 7.59041206067, -28.7293450536},
        {5, 5, 22.8893909186, 4.38428428669},
        {6, 6, 0.417687419435, -112.574405335}},
       "model 3"},
  };
  for (const Case& c : cases) {
    const Json j = run_json(c.args);
    const Json& cmp = j["comparison"];
    ASSERT_EQ(cmp["candidates"].size(), c.candidates.size()) << c.name;
    for (std::size_t i = 0; i < c.candidates.size(); ++i) {
      const Json& got = cmp["candidates"][i];
      const Candidate& want = c.candidates[i];
      const std::string what = c.name + ", model " + std::to_string(want.model);
      EXPECT_EQ(got["model"], want.model) << what;
      EXPECT_EQ(got["k"], want.k) << what;
      expect_relative(got["ssr"].get<double>(), want.ssr, what + " SSR");
      expect_relative(got["aicc"].get<double>(), want.aicc, what + " AICc");
      // The own model's fit is the run's; every other is given whole, weighted as it is.
      EXPECT_EQ(got["own"], i == 0) << what;
      if (i > 0) {
        EXPECT_EQ(got["fit"]["weighting"], j["weighting"]) << what;
      }
    }
    EXPECT_EQ(cmp["verdict"]["text"], c.verdict) << c.name;
  }

  // R's anova of the two Michaelis-Menten and Hill fits.
  const Json mm = run_json(cases[0].args);
  const Json& t = mm["comparison"]["tests"][0];
  EXPECT_EQ(t["df1"], 3);
  EXPECT_EQ(t["df2"], 11);
  expect_relative(t["f"].get<double>(), 0.331464969786, "F");
  expect_relative(t["p_value"].get<double>(), 0.802853647601, "p");
  // Held where the rival's parameter means the same: Hill keeps Km = 2 as its K.
  const Json held = run_json({"--compare", "--global", "--fix", "Km=2", set_path("mm_1.dat"), set_path("mm_2.dat")});
  const Json& hill = held["comparison"]["candidates"][1]["fit"];
  ASSERT_EQ(hill["fixed"].size(), 1u);
  EXPECT_EQ(hill["fixed"][0]["name"], "P1");
  EXPECT_EQ(hill["fixed"][0]["value"], 2.0);
  EXPECT_EQ(held["comparison"]["candidates"][1]["k"], 4);
}

// A law beyond the six compared with its rivals under weights and sharing:
// every candidate named, weighted and shared as the own fit (rivals_reference.R).
TEST(GeneralFit, ComparesTheRivalsOfALawBeyondTheSixFittedTheSameWay) {
  const std::vector<std::string> weighted{"--compare", "--model", "substrate-inhibition", "--weight", "y2",
                                          set_path("si_weighted.csv")};
  const Json j = run_json(weighted);
  const Json& cmp = j["comparison"];
  ASSERT_EQ(cmp["candidates"].size(), 2u);
  const std::vector<std::tuple<std::string, int, double, double>> want{
      {"michaelis-menten", 2, 0.0746458206675, -43.2615726383},
      {"substrate-inhibition", 3, 0.000506884442953, -88.8981259652}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& [name, k, ssr, aicc] = want[i];
    const Json& got = cmp["candidates"][i];
    EXPECT_EQ(got["model"], name);
    EXPECT_EQ(got["k"], k) << name;
    EXPECT_EQ(got["own"], i == 1) << name;
    expect_relative(got["ssr"].get<double>(), ssr, name + " SSR");
    expect_relative(got["aicc"].get<double>(), aicc, name + " AICc");
  }
  EXPECT_EQ(cmp["candidates"][0]["fit"]["weighting"], "1/y^2");
  ASSERT_EQ(cmp["tests"].size(), 1u);
  const Json& t = cmp["tests"][0];
  EXPECT_EQ(t["simpler"], "michaelis-menten");
  EXPECT_EQ(t["larger"], "substrate-inhibition");
  EXPECT_EQ(t["df1"], 1);
  EXPECT_EQ(t["df2"], 7);
  expect_relative(t["f"].get<double>(), 1023.84786274, "F");
  expect_relative(t["p_value"].get<double>(), 7.52912200441e-09, "p");
  EXPECT_EQ(cmp["verdict"]["text"], "model substrate-inhibition");

  // The text and the CSV name the candidates as the JSON does.
  const BatchRunResult text = run_batch_args(weighted);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("\n                   #  Model"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n Model michaelis-menten (ONE SITE MICHAELIS-MENTEN MODEL):"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("    michaelis-menten against substrate-inhibition:  F = 1024, df 1 and 7"), std::string::npos)
      << text.out;
  std::vector<std::string> csv_args{"-f", "csv"};
  csv_args.insert(csv_args.end(), weighted.begin(), weighted.end());
  const BatchRunResult csv = run_batch_args(csv_args);
  ASSERT_EQ(csv.status, 0) << csv.err;
  const auto rows = read_csv(csv.out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][column_of(rows, "candidate")], "michaelis-menten");
  EXPECT_EQ(rows[1][column_of(rows, "model")], "michaelis-menten");
  EXPECT_EQ(rows[1][column_of(rows, "own")], "no");
  EXPECT_EQ(rows[2][column_of(rows, "candidate")], "substrate-inhibition");
  EXPECT_EQ(rows[2][column_of(rows, "own")], "yes");

  // Two plates with Km shared and Vmax local: the verdict names the law that
  // made the rows, and the rival shares Km as the own fit does.
  struct Case {
    std::string table, verdict;
  };
  for (const Case& c : {Case{"si_plates.csv", "model substrate-inhibition"}, Case{"mm_plates.csv", "model michaelis-menten"}}) {
    const Json g = run_json({"--compare", "--model", "substrate-inhibition", "--global", "--by", "plate", "--share", "Km",
                             set_path(c.table)});
    const Json& gc = g["comparison"];
    ASSERT_EQ(gc["candidates"].size(), 2u) << c.table;
    EXPECT_EQ(gc["candidates"][0]["k"], 3) << c.table;  // Km, and a Vmax per plate
    EXPECT_EQ(gc["candidates"][1]["k"], 5) << c.table;  // and a Ksi per plate
    const Json& mm = gc["candidates"][0]["fit"];
    ASSERT_EQ(mm["shared"].size(), 1u) << c.table;
    EXPECT_EQ(mm["shared"][0]["name"], "P1") << c.table;
    EXPECT_EQ(gc["tests"][0]["df1"], 2) << c.table;
    EXPECT_EQ(gc["verdict"]["text"], c.verdict) << c.table;
  }

  // Ksi held: substrate inhibition then has no more free parameters than
  // Michaelis-Menten, so no F test is computed between them.
  const Json held = run_json({"--compare", "--model", "substrate-inhibition", "--global", "--by", "plate", "--share", "Km",
                              "--fix", "Ksi=300", set_path("si_plates.csv")});
  EXPECT_EQ(held["comparison"]["candidates"][1]["k"], 3);
  EXPECT_EQ(held["comparison"]["tests"][0]["computed"], false);
}

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// Two enzyme lots of one inhibitor, made here from competitive inhibition
// (Km 2 and Ki 0.5 for both, Vmax 10 and 14) with normal noise of SD 0.1.
std::string competitive_lots() {
  std::mt19937 gen(20261221);
  std::normal_distribution<double> noise(0.0, 0.1);
  std::string t = "lot,S,I,v\n";
  for (const auto& [lot, vmax] : {std::pair{"A", 10.0}, std::pair{"B", 14.0}}) {
    for (double i : {0.0, 0.5, 1.0, 2.0}) {
      for (double s : {0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0}) {
        const double v = vmax * s / (2.0 * (1.0 + i / 0.5) + s) + noise(gen);
        t += std::string(lot) + "," + number_text(s) + "," + number_text(i) + "," + number_text(v) + "\n";
      }
    }
  }
  return t;
}

// A table's groups name no model: with --compare every candidate of their
// columns is self-started on each group and fitted together, a name of
// --share or --fix standing for the parameter of that meaning in each.
TEST(GeneralFit, ComparesATablesGroupsAmongTheSixSharingByMeaning) {
  TempDir dir;
  dir.write("lots.csv", competitive_lots());
  const std::string lots = (dir.path() / "lots.csv").string();
  struct Case {
    std::string name;
    std::vector<std::string> options;
    std::vector<int> k;  // of models 3 to 6: shared and held once, the rest once per lot
    std::vector<std::vector<std::string>> shared, fixed;  // of the competitive and mixed fits
  };
  const std::vector<Case> cases{
      {"Km shared", {"--share", "Km"}, {5, 5, 5, 7}, {{"P1"}, {"P1"}}, {{}, {}}},
      {"Km and Ki shared: Ki stands for both of the mixed model's", {"--share", "Km,Ki"}, {4, 4, 4, 5},
       {{"P1", "P3"}, {"P1", "P3", "P4"}}, {{}, {}}},
      {"by P-number and in any case", {"--share", "p1,KI"}, {4, 4, 4, 5}, {{"P1", "P3"}, {"P1", "P3", "P4"}}, {{}, {}}},
      {"Ki held", {"--share", "Km", "--fix", "Ki=0.5"}, {3, 3, 3, 3}, {{"P1"}, {"P1"}}, {{"P3"}, {"P3", "P4"}}},
      {"weighted by 1/y^2", {"--share", "Km", "--weight", "y2"}, {5, 5, 5, 7}, {{"P1"}, {"P1"}}, {{}, {}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--compare", "--global", "--by", "lot"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(lots);
    const Json j = run_json(args);
    const Json& cmp = j["comparison"];
    EXPECT_EQ(cmp["verdict"]["text"], "model 3") << c.name;
    EXPECT_EQ(j["model"]["number"], 3) << c.name;
    EXPECT_EQ(j["data_sets"].size(), 2u) << c.name;
    ASSERT_EQ(cmp["candidates"].size(), c.k.size()) << c.name;
    for (std::size_t m = 0; m < c.k.size(); ++m) {
      const Json& got = cmp["candidates"][m];
      EXPECT_EQ(got["model"], static_cast<int>(m) + 3) << c.name;
      EXPECT_EQ(got["k"], c.k[m]) << c.name << ", model " << m + 3;
      EXPECT_EQ(got["own"], m == 0) << c.name;
      EXPECT_EQ(got["fitted"], true) << c.name;
    }
    const auto names = [](const Json& part) {
      std::vector<std::string> n;
      for (const Json& e : part) n.push_back(e["name"].get<std::string>());
      return n;
    };
    const Json& mixed = cmp["candidates"][3]["fit"];
    EXPECT_EQ(names(j["shared"]), c.shared[0]) << c.name;
    EXPECT_EQ(names(mixed["shared"]), c.shared[1]) << c.name;
    EXPECT_EQ(names(j["fixed"]), c.fixed[0]) << c.name;
    EXPECT_EQ(names(mixed["fixed"]), c.fixed[1]) << c.name;
    EXPECT_EQ(mixed["weighting"], j["weighting"]) << c.name;
  }

  // A lot no candidate can fit is refused alone; the others are compared.
  dir.write("three.csv", competitive_lots() + "C,1,0,3\n");
  const BatchRunResult three = run_batch_args(
      {"-f", "json", "--compare", "--global", "--share", "Km", "--by", "lot", (dir.path() / "three.csv").string()});
  EXPECT_EQ(three.status, 1) << three.err;
  const Json both = Json::parse(three.out);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0]["status"], "refused");
  EXPECT_NE(both[0]["message"].get<std::string>().find("the group has 1 usable rows"), std::string::npos) << both[0];
  EXPECT_EQ(both[1]["data_sets"].size(), 2u);
  EXPECT_EQ(both[1]["comparison"]["verdict"]["text"], "model 3");

  // Without --global each lot is a comparison of its own, weighted as asked.
  const BatchRunResult apart = run_batch_args({"-f", "json", "--compare", "--weight", "y", "--by", "lot", lots});
  ASSERT_EQ(apart.status, 0) << apart.err;
  const Json results = Json::parse(apart.out);
  ASSERT_EQ(results.size(), 2u);
  for (const Json& r : results) {
    EXPECT_EQ(r["fit"], "single");
    EXPECT_EQ(r["weighting"], "1/y");
    EXPECT_EQ(r["comparison"]["candidates"].size(), 4u);
    EXPECT_EQ(r["comparison"]["verdict"]["text"], "model 3");
  }
}

// The two plates of mm_plates.csv weighted by 1/y^2 with Km shared: each
// candidate's weighted SSR and AICc and the F test of the pair, against R
// (table_compare_reference.R).
TEST(GeneralFit, AWeightedComparisonOfATablesGroupsAgreesWithR) {
  const Json j = run_json({"--compare", "--global", "--by", "plate", "--share", "Km", "--weight", "y2",
                           set_path("mm_plates.csv")});
  const Json& cmp = j["comparison"];
  const std::vector<std::tuple<int, int, double, double>> want{{1, 3, 0.00117446052471, -187.353572765},
                                                               {2, 5, 0.000214908920234, -214.534856114}};
  ASSERT_EQ(cmp["candidates"].size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& [model, k, ssr, aicc] = want[i];
    const Json& got = cmp["candidates"][i];
    const std::string what = "model " + std::to_string(model);
    EXPECT_EQ(got["model"], model);
    EXPECT_EQ(got["k"], k) << what;
    expect_relative(got["ssr"].get<double>(), ssr, what + " SSR");
    expect_relative(got["aicc"].get<double>(), aicc, what + " AICc");
  }
  ASSERT_EQ(cmp["tests"].size(), 1u);
  const Json& t = cmp["tests"][0];
  EXPECT_EQ(t["df1"], 2);
  EXPECT_EQ(t["df2"], 15);
  expect_relative(t["f"].get<double>(), 33.4869163447, "F");
  expect_relative(t["p_value"].get<double>(), 2.9384623822e-06, "p");
  EXPECT_EQ(cmp["verdict"]["text"], "model 2");
}

// With --compare the CSV has a record per candidate and data set, the text
// a table of the candidates; the ranking's columns are the comparison's.
TEST(GeneralFit, ComparisonIsInEveryFormat) {
  const std::vector<std::string> args{"--compare", "--global", "--share", "Km", "--weight", "y2", set_path("mm_1.dat"),
                                      set_path("mm_2.dat")};
  std::vector<std::string> csv_args{"-f", "csv"};
  csv_args.insert(csv_args.end(), args.begin(), args.end());
  const BatchRunResult csv = run_batch_args(csv_args);
  ASSERT_EQ(csv.status, 0) << csv.err;
  const auto rows = read_csv(csv.out);
  ASSERT_EQ(rows.size(), 5u);
  auto column = [&](const std::string& name) { return column_of(rows, name); };
  const std::vector<std::pair<std::string, std::string>> want{{"1", "yes"}, {"1", "yes"}, {"2", "no"}, {"2", "no"}};
  double weights = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][column("candidate")], want[i - 1].first);
    EXPECT_EQ(rows[i][column("model")], want[i - 1].first);
    EXPECT_EQ(rows[i][column("own")], want[i - 1].second);
    EXPECT_EQ(rows[i][column("weighting")], "1/y^2");
    EXPECT_EQ(rows[i][column("comparison_verdict")], rows[1][column("comparison_verdict")]);
    if (i % 2) weights += std::stod(rows[i][column("akaike_weight")]);
  }
  EXPECT_NEAR(weights, 1.0, 1e-12);
  EXPECT_EQ(rows[3][column("total_parameters")], "5");  // K shared, Vmax and n of each

  const BatchRunResult text = run_batch_args(args);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find(" Candidate models, fitted the same way (weighting 1/y^2, the same parameters shared"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("   1 against 2:  F = "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(" Verdict of the comparison: model "), std::string::npos) << text.out;
}

TEST(GeneralFit, TheOutputIsNotWhereTheGlobalFigureGoes) {
  TempDir dir;
  const std::string figures = (dir.path() / "figures").string();
  const std::string output = (fs::path(figures) / "global.svg").string();
  const BatchRunResult r = run_batch_args({"-q", "--svg", figures, "-o", output, "--global", "--share", "Km",
                                           set_path("mm_1.dat"), set_path("mm_2.dat")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the output file " + output + " is where a figure goes"), std::string::npos) << r.err;
}

// The README's worked example: the program against R (readme_example.R in
// tests/batch/global), and the README's numbers as the program gives them.
TEST(GeneralFit, TheReadmesWorkedExampleAgreesWithRAndIsWhatTheProgramGives) {
  const fs::path examples = fs::path(ORVELANT_SOURCE_DIR) / "examples";
  const std::string a = (examples / "two_plates_a_model1.dat").string();
  const std::string b = (examples / "two_plates_b_model1.dat").string();
  const Json j = run_json({"--global", "--share", "Km", a, b});
  const Json& km = j["shared"][0];
  const Json& t = j["sharing_test"];
  const double vmax_a = j["local"][0]["value"].get<double>(), vmax_b = j["local"][1]["value"].get<double>();
  expect_relative(km["value"].get<double>(), 0.526831519638, "shared Km");
  expect_relative(km["se"].get<double>(), 0.0145474566911, "its SE");
  expect_relative(vmax_a, 102.775605998, "Vmax of plate a");
  expect_relative(vmax_b, 84.1279281244, "Vmax of plate b");
  expect_relative(j["ssr"].get<double>(), 37.7865311987, "SSR");
  expect_relative(j["aicc"].get<double>(), 18.0935733909, "AICc");
  expect_relative(t["f"].get<double>(), 0.28122719248, "F");
  EXPECT_EQ(t["df"], Json::array({1, 20}));
  expect_relative(t["p_value"].get<double>(), 0.601736963379, "p");
  expect_relative(t["delta_aicc"].get<double>(), -2.57014117899, "delta AICc");
  // Each plate alone, its Km and SE from its own residual variance.
  std::vector<std::pair<double, double>> alone;
  for (const auto& [file, want, want_se] : {std::tuple{a, 0.520565948271, 0.0175831273387},
                                            std::tuple{b, 0.536697215575, 0.0253478334436}}) {
    const Json p = run_json({file})["parameters"][0];
    expect_relative(p["value"].get<double>(), want, file + " Km");
    expect_relative(p["std_error"].get<double>(), want_se, file + " SE");
    alone.emplace_back(p["value"].get<double>(), p["std_error"].get<double>());
  }

  std::string readme = read_file(fs::path(ORVELANT_SOURCE_DIR) / "README.md");
  const std::size_t from = readme.find("## Shared parameters and weights");
  ASSERT_NE(from, std::string::npos);
  std::string section = readme.substr(from, readme.find("\n## ", from + 1) - from);
  std::replace(section.begin(), section.end(), '\n', ' ');
  auto fixed = [](double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return std::string(buf);
  };
  auto pm = [&](double v, double se) { return fixed(v, 3) + " \u00b1 " + fixed(se, 3); };
  const std::vector<std::string> shown{
      "the shared Km (" + pm(km["value"].get<double>(), km["se"].get<double>()) + " mM",
      "the plates alone give " + pm(alone[0].first, alone[0].second) + " and " + pm(alone[1].first, alone[1].second),
      "each plate's Vmax (" + fixed(vmax_a, 1) + " and " + fixed(vmax_b, 1) + ")",
      "here " + fixed(t["f"].get<double>(), 2) + " on 1 and 20 degrees of freedom, p = " +
          fixed(t["p_value"].get<double>(), 2),
      "\u0394AICc = AICc_shared \u2212 AICc_separate = \u2212" + fixed(-t["delta_aicc"].get<double>(), 1),
  };
  for (const std::string& text : shown) EXPECT_NE(section.find(text), std::string::npos) << text;
}

TEST(GeneralFit, RefusesATablesGroupWithAMissingOrInfiniteWeight) {
  TempDir dir;
  dir.write("sd.csv", "plate,s,v,sd\nA,1,10,1\nA,2,15,NA\nA,4,20,1\nB,1,9,1\nB,2,14,0\nB,4,19,1\n");
  const std::string table = (dir.path() / "sd.csv").string();
  const BatchRunResult r = run_batch_args({"--model", "1", "--weight", "sd", "--by", "plate", table});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("data row 2 has no sd: its weight is missing"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the sd of data row 2 is 0: its weight 1/sd^2 must be finite"), std::string::npos) << r.out;
}

TEST(GeneralFit, CsvHasARowPerDataSetWithTheSharedRepeated) {
  const BatchRunResult r = run_batch_args({"-f", "csv", "--global", "--share", "Km", set_path("mm_1.dat"),
                                           set_path("mm_2.dat"), set_path("mm_3.dat")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = read_csv(r.out);
  ASSERT_EQ(rows.size(), 4u);
  auto column = [&](const std::string& name) { return column_of(rows, name); };
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][column("shared")], "P1");
    EXPECT_EQ(rows[i][column("p1")], rows[1][column("p1")]);
    EXPECT_EQ(rows[i][column("f_df1")], "2");
    EXPECT_EQ(rows[i][column("total_parameters")], "4");
  }
  EXPECT_EQ(rows[2][column("data_set")], set_path("mm_2.dat"));
  expect_relative(std::stod(rows[3][column("p2")]), 71.5466843259, "local Vmax of the third");
}

// 24 data sets of the Hill model, K and n shared and Vmax local: 26 parameters. The fit from the
// files' estimates ends at the minimum that a fit from the true values finds.
TEST(GeneralFit, TwentyFourDataSetsReachTheMinimumOfAFitFromTheTruth) {
  const std::vector<double> s{0.25, 0.5, 1, 2, 4, 8, 16};
  std::vector<DataSet> sets;
  // K and n shared (the fit's vector starts with them), Vmax local.
  std::vector<double> truth{2.0, 1.5};
  for (int d = 0; d < 24; ++d) {
    DataSet set;
    set.name = "plate" + std::to_string(d + 1);
    const double v = 40.0 + 2.5 * d;
    for (std::size_t i = 0; i < s.size(); ++i) {
      set.x1.push_back(s[i]);
      // A deterministic relative noise of up to 3 %.
      const double h = std::pow(s[i], 1.5);
      set.y.push_back(v * h / (h + std::pow(2.0, 1.5)) * (1.0 + 0.03 * std::sin(1.7 * static_cast<double>(i + 7 * d))));
    }
    set.pinit = {1.0, 30.0, 1.0};
    set.lo = {0.01, 1.0, 0.1};
    set.hi = {100.0, 1000.0, 10.0};
    sets.push_back(set);
  }
  for (int d = 0; d < 24; ++d) truth.push_back(40.0 + 2.5 * d);
  const auto compiled = CompiledModel::compile(
      std::get<PreparedEquation>(prepare_equation(funchar(2))).letters, 3, 1, std::vector<double>{1.0});
  const CompiledModel& model = std::get<CompiledModel>(compiled);
  const Sharing sharing{{1, 0, 1}, {0, 0, 0}, {0.0, 0.0, 0.0}};
  const JointFit from_files = fit_jointly(model, sets, sharing);
  const JointFit from_truth = fit_jointly(model, sets, sharing, truth);
  ASSERT_EQ(from_files.p, 26);
  EXPECT_EQ(from_files.fit.ending, FitEnding::Converged);
  EXPECT_EQ(from_truth.fit.ending, FitEnding::Converged);
  expect_relative(from_files.ssr, from_truth.ssr, "SSR");
  for (std::size_t e = 0; e < from_files.params.size(); ++e) {
    expect_relative(from_files.params[e], from_truth.params[e], "entry " + std::to_string(e));
  }
}

TEST(GeneralFit, RefusesOptionsThatDoNotFitTheData) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::string a = set_path("mm_1.dat"), b = set_path("mm_2.dat");
  const std::vector<Case> cases{
      {{"--global", "--share", "Ki", a, b}, 2, "--share names \"Ki\", which model 1"},
      {{"--global", "--share", "P3", a, b}, 2, "does not have (it has P1 to P2)"},
      {{"--global", "--fix", "Km=500", a, b}, 2, "--fix Km=500: the value is outside the bounds of P1"},
      {{"--global", "--fix", "Km", a, b}, 2, "--fix takes NAME=VALUE"},
      {{"--global", a}, 2, "--global fits several data sets together, and one data set was given"},
      {{"--share", "Km", a, b}, 2, "--share needs --global"},
      {{"--weight", "sd", a}, 2, "needs a table with a column of standard deviations: " + a + " is a data file"},
      {{"--weight", "x", a}, 2, "the weighting must be none, y, y2, fit, sd or sd:COLUMN"},
      {{"--compare", "--global", "--share", "Ki", "--by", "plate", set_path("plates.csv")}, 2,
       "--share names \"Ki\", which none of the candidate models (1, 2) has"},
      {{"--compare", "--global", "--fix", "Vmax=1e9", "--by", "plate", set_path("plates.csv")}, 2,
       "--fix Vmax=1e9: the value is outside the bounds of P2 in "},
      {{"--compare", "--global", "--by", "plate", set_path("plates.csv"), a}, 2,
       "--compare with --global fits a table's or plate's groups, or data files, not both"},
      {{"--global", "--share", "Km", a, set_path("comp_1.dat")}, 1, "the data sets are not all of one model"},
  };
  for (const Case& c : cases) {
    const BatchRunResult r = run_batch_args(c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(GeneralFit, RefusesWeightsOfTheWrongSignAndLeavesZeroWeightsOut) {
  TempDir dir;
  dir.write("negative.dat", "1\n1, 40\n0.01, 1\n100, 1000\n0.5 9\n1 16\n2 -1\n4 32\n");
  const BatchRunResult r = run_batch_args({"--weight", "y", (dir.path() / "negative.dat").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("refused: " + (dir.path() / "negative.dat").string() +
                       ": the weight 1/y of data row 3 is -1: weights must be finite and not negative"),
            std::string::npos)
      << r.out;

  // A curve through the origin cannot weight a row at S = 0 by 1/fit^2.
  dir.write("origin.dat", "1\n1, 40\n0.01, 1\n100, 1000\n0 0.1\n0.5 9\n1 16\n2 24\n4 32\n");
  const BatchRunResult origin = run_batch_args({"--weight", "fit", (dir.path() / "origin.dat").string()});
  EXPECT_EQ(origin.status, 1);
  EXPECT_NE(origin.out.find("the fitted curve is 0 at data row 1: a weight 1/fit^2 needs a positive fitted rate"),
            std::string::npos)
      << origin.out;

  DataSet set{"zero", {0.5, 1, 2, 4, 8}, {}, {}, {9.6, 16.9, 99.0, 32.8, 38.4}, {1, 1, 0, 1, 1}, {1, 40}, {0.01, 1},
              {100, 1000}};
  int left = 0;
  const DataSet kept = without_zero_weights(set, left);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(kept.y, (std::vector<double>{9.6, 16.9, 32.8, 38.4}));
  EXPECT_FALSE(weight_problem(set.weights));
  EXPECT_EQ(weight_problem(std::vector<double>{1, INFINITY})->row, 2);
  EXPECT_EQ(weight_problem(std::vector<double>{NAN})->row, 1);
}

// Lines of a document that hold both texts.
int lines_with(const std::string& doc, const std::string& a, const std::string& b) {
  int n = 0;
  std::size_t at = 0;
  while (at < doc.size()) {
    const std::size_t end = std::min(doc.find('\n', at), doc.size());
    const std::string_view line(doc.data() + at, end - at);
    n += line.find(a) != std::string_view::npos && line.find(b) != std::string_view::npos;
    at = end + 1;
  }
  return n;
}

#ifndef _WIN32
// Pixels of a rendered figure within a few units of a colour, in a box.
int pixels_of(const Pixels& p, std::string_view hex, unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
  const auto channel = [&](std::size_t at) { return std::stoi(std::string(hex.substr(at, 2)), nullptr, 16); };
  const int r = channel(1), g = channel(3), b = channel(5);
  int n = 0;
  for (unsigned y = y0; y < y1 && y < p.height; ++y) {
    for (unsigned x = x0; x < x1 && x < p.width; ++x) {
      const std::uint8_t* c = p.at(x, y);
      n += std::abs(c[0] - r) < 12 && std::abs(c[1] - g) < 12 && std::abs(c[2] - b) < 12;
    }
  }
  return n;
}
#endif

// The global fit's one figure: every data set's points and curve in a
// colour of its own, the legend naming them, weighted residuals below.
TEST(GeneralFit, OneFigureDrawsEveryDataSetOfAGlobalFit) {
  TempDir dir;
  const fs::path figures = dir.path() / "figures";
  const BatchRunResult r = run_batch_args({"-q", "--svg", figures.string(), "--global", "--share", "Km", "--weight",
                                           "y2", set_path("mm_1.dat"), set_path("mm_2.dat"), set_path("mm_3.dat")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = read_file(figures / "global.svg");
  for (const char* name : {"mm_1.dat", "mm_2.dat", "mm_3.dat"}) {
    EXPECT_EQ(lines_with(svg, "class=\"data-set\"", std::string(name) + "</text>"), 1) << name;
  }
  EXPECT_NE(svg.find(">weighted residuals (1/y^2)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">weighted SSR = "), std::string::npos);
  EXPECT_NE(svg.find(">18 rows, 4 parameters</text>"), std::string::npos);
  // Three curves, one colour each; six points per data set above, six residuals below.
  const std::vector<std::string> colours{"#0072B2", "#D55E00", "#009E73"};
  for (const std::string& c : colours) {
    EXPECT_EQ(lines_with(svg, "<polyline class=\"curve\"", "stroke=\"" + c + "\""), 1) << c;
    EXPECT_EQ(lines_with(svg, "class=\"marker\"", "fill=\"" + c + "\""), 6) << c;
    EXPECT_EQ(lines_with(svg, "class=\"residual\"", "fill=\"" + c + "\""), 6) << c;
  }

  // A real renderer draws it at its size, each data set's colour in the top panel.
#ifndef _WIN32
  if (std::system("rsvg-convert --version >/dev/null 2>&1") != 0 || !can_read_png()) {
    GTEST_SKIP() << "rsvg-convert or zlib not found: the figure is not rendered";
  }
  const fs::path png = dir.path() / "global.png";
  ASSERT_EQ(std::system(("rsvg-convert -o '" + png.string() + "' '" + (figures / "global.svg").string() + "'").c_str()), 0);
  const auto pixels = read_png(read_file(png));
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->width, 800u);
  EXPECT_EQ(pixels->height, 600u);
  for (const std::string& c : colours) EXPECT_GT(pixels_of(*pixels, c, 74, 60, 556, 382), 200) << c;
#endif
}

// With --compare the figures draw the rivals dashed beside the fit's own
// model, as a compared file's figure does: the global one a curve per data
// set and inhibitor level in the data set's colour, from that data set's own
// parameters of the rival's joint fit.
TEST(GeneralFit, ComparedGlobalFiguresDrawTheRivalsDashed) {
  TempDir dir;
  dir.write("lots.csv", competitive_lots());
  const fs::path figures = dir.path() / "figures";
  const auto run = [&](const std::string& rivals) {
    fs::remove_all(figures);
    const BatchRunResult r = run_batch_args({"-q", "--svg", figures.string(), "--rivals", rivals, "--compare", "--global",
                                             "--share", "Km", "--by", "lot", (dir.path() / "lots.csv").string()});
    EXPECT_EQ(r.status, 0) << r.err;
  };
  run("all");
  const std::string svg = read_file(figures / "global.svg");
  const std::string lot_a = read_file(figures / "lots-lot=A.svg");
  const std::vector<std::string> colours{"#0072B2", "#D55E00"};
  for (const std::string& c : colours) {
    EXPECT_EQ(lines_with(svg, "<polyline class=\"curve\"", "stroke=\"" + c + "\""), 4) << c;
    // Three rivals (models 4, 5 and 6) at four inhibitor levels.
    EXPECT_EQ(lines_with(svg, "<polyline class=\"rival\"", "stroke=\"" + c + "\""), 12) << c;
  }
  EXPECT_EQ(lines_with(svg, "<polyline class=\"rival\"", "stroke-dasharray=\""), 24);
  EXPECT_NE(svg.find(">model 3 COMPETITIVE"), std::string::npos);
  for (const char* rival : {">model 6 MIXED", ">model 4 NONCOMPETITIVE", ">model 5 UNCOMPETITIVE"}) {
    EXPECT_NE(svg.find(rival), std::string::npos) << rival;
    EXPECT_NE(lot_a.find(rival), std::string::npos) << rival;
  }
  // The lots' Vmax differ, so a rival's curves of the two lots do too.
  const auto points_of = [&](const std::string& colour) {
    std::vector<std::string> p;
    std::size_t at = 0;
    while ((at = svg.find("<polyline class=\"rival\"", at)) != std::string::npos) {
      const std::string line = svg.substr(at, svg.find('\n', at) - at);
      if (line.find("stroke=\"" + colour + "\"") != std::string::npos) p.push_back(line.substr(line.find("points=")));
      ++at;
    }
    return p;
  };
  const auto a = points_of(colours[0]), b = points_of(colours[1]);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NE(a[k], b[k]) << "rival curve " << k;
  // One lot's figure: its own levels, one colour each.
  EXPECT_EQ(lines_with(lot_a, "<polyline class=\"rival\"", "stroke-dasharray=\""), 12);

  run("1");
  const std::string one = read_file(figures / "global.svg");
  EXPECT_EQ(lines_with(one, "<polyline class=\"rival\"", "stroke-dasharray=\""), 8);
  EXPECT_NE(one.find(">model 6 MIXED"), std::string::npos);
  EXPECT_NE(one.find("\u2026 and 2 more models not drawn"), std::string::npos);

  // A real renderer draws the dashed curves in the data sets' colours: the
  // top panel holds more of them than the same figure without its rivals.
#ifndef _WIN32
  if (std::system("rsvg-convert --version >/dev/null 2>&1") != 0 || !can_read_png()) {
    GTEST_SKIP() << "rsvg-convert or zlib not found: the figure is not rendered";
  }
  std::string bare;
  std::size_t from = 0;
  for (std::size_t end; (end = svg.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = svg.substr(from, end + 1 - from);
    if (!line.starts_with("<polyline class=\"rival\"")) bare += line;
  }
  dir.write("bare.svg", bare);
  const auto rendered = [&](const fs::path& file) {
    const fs::path png = dir.path() / (file.stem().string() + ".png");
    EXPECT_EQ(std::system(("rsvg-convert -o '" + png.string() + "' '" + file.string() + "'").c_str()), 0);
    auto pixels = read_png(read_file(png));
    EXPECT_TRUE(pixels);
    return pixels.value_or(Pixels{});
  };
  const Pixels with = rendered(figures / "global.svg"), without = rendered(dir.path() / "bare.svg");
  ASSERT_EQ(with.rgba.size(), without.rgba.size());
  // Pixels of the top panel the rivals change, by the hue they take: the
  // first lot's blue, the second's vermillion.
  int bluish = 0, reddish = 0;
  for (unsigned y = 60; y < 382; ++y) {
    for (unsigned x = 74; x < 556; ++x) {
      const std::uint8_t *p = with.at(x, y), *q = without.at(x, y);
      if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) continue;
      bluish += p[2] > p[0] + 40;
      reddish += p[0] > p[2] + 40;
    }
  }
  EXPECT_GT(bluish, 300);
  EXPECT_GT(reddish, 300);
#endif
}

// More data sets than the legend holds: those named and a line for the rest.
TEST(GeneralFit, TheFiguresLegendCountsTheDataSetsItCannotName) {
  batch::FigureInput in;
  in.heading = "many";
  in.fitted.modelno = 1;
  in.fitted.params = {1.0, 10.0};
  in.parameters.push_back({"Km (shared)", 1.0, 0.1, std::nullopt, false, batch::ParameterMark::None});
  for (std::size_t d = 0; d < 15; ++d) {
    batch::FigureSet set{"plate" + std::to_string(d + 1) + ".dat", {}, {1.0, 10.0 + static_cast<double>(d)}};
    for (double x : {0.5, 1.0, 2.0}) {
      set.rows.push_back(in.x1.size());
      in.x1.push_back(x);
      in.y.push_back((10.0 + static_cast<double>(d)) * x / (x + 1.0));
      in.resid.push_back(0.0);
    }
    in.sets.push_back(std::move(set));
  }
  const std::string svg = batch::svg_figure(in);
  const int named = lines_with(svg, "class=\"data-set\"", ".dat</text>");
  EXPECT_GT(named, 0);
  EXPECT_LT(named, 15);
  EXPECT_NE(svg.find(">\u2026 and " + std::to_string(15 - named) + " more data sets</text>"), std::string::npos);
  EXPECT_EQ(lines_with(svg, "<polyline class=\"curve\"", "stroke="), 15);
}

TEST(GeneralFit, DrawsEveryDataSetWithItsCurveAndLabelsWeightedResiduals) {
  TempDir dir;
  const fs::path figures = dir.path() / "figures";
  const BatchRunResult r = run_batch_args({"-q", "--svg", figures.string(), "--global", "--share", "Km", "--weight",
                                           "y2", set_path("mm_1.dat"), set_path("mm_2.dat"), set_path("mm_3.dat")});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"mm_1.svg", "mm_2.svg", "mm_3.svg"}) {
    const std::string svg = read_file(figures / name);
    EXPECT_NE(svg.find("weighted residuals (1/y^2)"), std::string::npos) << name;
    EXPECT_NE(svg.find("global fit of 3 data sets"), std::string::npos) << name;
    EXPECT_NE(svg.find("Km (shared)"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace orvelant::testing
