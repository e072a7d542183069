// Plates through the batch program: a generated screen of compounds with
// known mechanisms from reads and map to a verdict per compound; the
// per-well rates file; the refusals of bad reads and maps, each naming the
// file and the line; the usage errors.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch_support.hpp"
#include "plate/plate_generator.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

using Json = nlohmann::json;

// Km 20 uM, V 5e-4 uM/s, Ki 10 uM: under 2 % of the lowest substrate used in a read.
constexpr double kKm = 20.0;
constexpr double kV = 5e-4;
constexpr double kKi = 10.0;
constexpr double kEps = 10.0;

ScreenCompound compound(const std::string& name, int model) {
  return {name, [model](double s, double i) { return model_formula(model, {kKm, kV, kKi}, s, i); }};
}

ScreenDesign screen_design(int plates) {
  ScreenDesign d;
  d.plates = plates;
  d.eps = kEps;
  d.compounds = {compound("comp", 3), compound("noncomp", 4), compound("uncomp", 5)};
  d.substrate = {5, 10, 20, 40, 80, 160};
  d.inhibitor = {0, 5, 10, 20, 40};
  return d;
}

struct ScreenFiles {
  TempDir dir;
  std::vector<std::string> args;
};

void write_screen(ScreenFiles& f, const GeneratedScreen& s) {
  f.dir.write("map.csv", s.map_csv);
  f.args = {"--map", (f.dir.path() / "map.csv").string()};
  for (std::size_t k = 0; k < s.reads_csv.size(); ++k) {
    const std::string name = "plate" + std::to_string(k + 1) + ".csv";
    f.dir.write(name, s.reads_csv[k]);
    f.args.push_back("--reads");
    f.args.push_back((f.dir.path() / name).string());
  }
}

TEST(PlateBatch, ScreenGivesEachCompoundItsMechanism) {
  ScreenFiles f;
  write_screen(f, generate_screen(screen_design(2)));
  std::vector<std::string> args = f.args;
  const std::string rates = (f.dir.path() / "rates.csv").string();
  for (const char* a : {"--compare", "--scale", "0.1", "-f", "json", "-q", "--rates"}) args.emplace_back(a);
  args.push_back(rates);
  const BatchRunResult r = run_batch_args(args);
  ASSERT_EQ(r.status, 0) << r.err;
  // The comparison names its group; the fits' warnings name the plates and the wells.
  const Json j = Json::parse(r.out);
  const std::vector<std::pair<std::string, int>> expected{{"comp", 3}, {"noncomp", 4}, {"uncomp", 5}};
  ASSERT_EQ(j.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const Json& g = j[k];
    SCOPED_TRACE(expected[k].first);
    EXPECT_EQ(g["file"], f.args[1] + " [compound=" + expected[k].first + "]");
    EXPECT_EQ(g["rows"], 60);
    const Json& verdict = g["verdict"];
    // Mixed inhibition holds the other three (noncompetitive with equal
    // constants, competitive and uncompetitive as limits), so the verdict
    // prefers the true one unless its test rejects it.
    EXPECT_EQ(verdict["best"], expected[k].second) << verdict["text"];
    EXPECT_TRUE(verdict["tied"].empty()) << verdict["text"];
    for (const Json& c : g["candidates"]) {
      if (c["model"] != expected[k].second) continue;
      // Km, V and Ki near the generating ones (rates in uM/s by the scale).
      const Json& p = c["parameters"];
      EXPECT_NEAR(p[0]["value"].get<double>(), kKm, 0.1 * kKm);
      EXPECT_NEAR(p[1]["value"].get<double>(), kV, 0.05 * kV);
      EXPECT_NEAR(p[2]["value"].get<double>(), kKi, 0.1 * kKi);
    }
  }
  // One model for every compound: the warnings name the plates and the wells.
  std::vector<std::string> fit_args = f.args;
  for (const char* a : {"--model", "3", "--scale", "0.1", "-f", "json", "-q"}) fit_args.emplace_back(a);
  const BatchRunResult fit = run_batch_args(fit_args);
  ASSERT_EQ(fit.status, 0) << fit.err;
  const Json fj = Json::parse(fit.out);
  ASSERT_EQ(fj.size(), 3u);
  EXPECT_EQ(fj[0]["group"]["compound"], "comp");
  const std::string notes = fj[0]["warnings"].dump();
  EXPECT_NE(notes.find("plates plate1, plate2; 60 wells: plate1:A1, plate1:A2"), std::string::npos) << notes;
  // The rates file: a row per well of both plates, blanks too, in the read's order.
  const auto table = read_csv(f.dir.read("rates.csv"));
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table[0], (std::vector<std::string>{"plate", "well", "compound", "substrate", "inhibitor", "role", "rate",
                                                "rate_se", "t_start", "t_end", "points", "r_squared", "flags"}));
  EXPECT_EQ(table.size(), 1u + 2u * (90u + 16u));
  EXPECT_EQ(table[1][0], "plate1");
  EXPECT_EQ(table[1][1], "A1");
  // A1 holds S = 5, I = 0 of the competitive compound: v = V S / (Km + S), times eps and the scale 0.1.
  EXPECT_NEAR(std::stod(table[1][6]), kV * 5.0 / (kKm + 5.0) * kEps * 0.1, 0.03 * kV * 5.0 / (kKm + 5.0));
}

TEST(PlateBatch, RatesOnlyWritesTheTableAndFitsNothing) {
  ScreenFiles f;
  write_screen(f, generate_screen(screen_design(1)));
  std::vector<std::string> args = f.args;
  args.insert(args.end(), {"--rates", (f.dir.path() / "r.csv").string(), "--rates-only"});
  const BatchRunResult r = run_batch_args(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_csv(f.dir.read("r.csv")).size(), 1u + 90u + 16u);
}

// Bad reads and maps: the file refused with its line, the run's status 1.
TEST(PlateBatch, BadInputNamesTheFileAndTheLine) {
  const std::string good_map = "well,substrate,role\nA1,10,sample\nA2,20,sample\nA12,0,blank\n";
  const std::string good_reads = "Time,A1,A2,A12\n0,0.1,0.1,0.1\n10,0.2,0.3,0.1\n20,0.3,0.5,0.1\n30,0.4,0.7,0.1\n";
  struct Case {
    const char* what;
    std::string reads, map;
    std::string file;  // the file the message names
    std::string message;
  } cases[] = {
      {"no time column", "A1,A2,A12\n0.1,0.1,0.1\n", good_map, "reads.csv", "line 1:"},
      {"unknown well name", "Time,A1,Z9,A12\n0,0.1,0.1,0.1\n", good_map, "reads.csv", "line 1:"},
      {"time going backwards", "Time,A1,A2,A12\n0,0.1,0.1,0.1\n20,0.2,0.2,0.1\n10,0.3,0.3,0.1\n", good_map, "reads.csv",
       "line 4:"},
      {"a well twice in the map", good_reads, "well,substrate\nA1,10\nA2,20\nA1,30\n", "map.csv", "line 4:"},
      {"unknown well in the map", good_reads, "well,substrate\nA1,10\nQ2,20\n", "map.csv", "line 3:"},
      {"a grid of the wrong size", good_reads, "substrate\n,1,2,3,4,5,6,7,8,9,10\nA,1,2,3,4,5,6,7,8,9,10\n", "map.csv",
       "line 2:"},
      // Zeros without a line end, as a copy of /dev/zero gives: refused at the
      // first line, never read whole.
      {"reads that are a file of zeros", std::string((1 << 20) + 1, '\0'), good_map, "reads.csv",
       "line 1 is longer than 1 MiB (1048576 bytes): no table of reads holds such a line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("reads.csv", c.reads);
    dir.write("map.csv", c.map);
    const std::string file = (dir.path() / c.file).string();
    const BatchRunResult r = run_batch_args({"--reads", (dir.path() / "reads.csv").string(), "--map",
                                             (dir.path() / "map.csv").string(), "--model", "1", "-q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(file + ": " + c.message), std::string::npos) << r.err;
  }
}

TEST(PlateBatch, UsageErrors) {
  TempDir dir;
  dir.write("reads.csv", "Time,A1\n0,1\n");
  dir.write("map.csv", "well,conc\nA1,1\n");
  const std::string reads = (dir.path() / "reads.csv").string();
  const std::string map = (dir.path() / "map.csv").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--reads", reads, "--model", "1"}, "--reads needs --map"},
      {{"--reads", reads, "--map", map}, "plates need a model"},
      {{"--reads", reads, "--map", map, "--model", "1", "--rate-min-points", "2"}, "--rate-min-points"},
      {{"--reads", reads, "--map", map, "--model", "1", "--window", "30:10"}, "--window \"30:10\""},
      {{"--reads", reads, "--map", map, "--model", "1", "--drop-flagged", "lag,wobbly"}, "\"wobbly\" is not a flag"},
      {{"--reads", reads, "--map", map, "--rates-only"}, "--rates-only needs --rates FILE"},
      {{"--map", map, "x.dat"}, "--map, --rates and --rates-only need --reads"},
      {{"--reads", reads, "--map", map, "--model", "1", "--by", "dose"}, "--by \"dose\": the map has no column"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const BatchRunResult r = run_batch_args(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace orvelant::testing
