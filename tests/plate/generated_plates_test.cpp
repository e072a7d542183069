// Rates from generated plates with known initial rates, 96- and 384-well,
// both map forms, both time forms, a ceiling written as a number and as
// OVRFLW. Every clean well unflagged, every lag, depletion and saturation
// well flagged. Without noise (the readings still rounded to four decimals)
// every clean well's rate lies within 2 % of the truth. With a reader's
// noise a rate's error is a draw, about normal with the line's standard
// error: each clean well lies within 2 % or within two standard errors,
// except as often as chance puts a draw beyond two (one in twenty; the test
// allows one in ten), and none beyond four.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <variant>

#include "plate/kinetic_reads.hpp"
#include "plate/plate_map.hpp"
#include "plate/plate_rates.hpp"
#include "plate_fixture.hpp"
#include "plate_generator.hpp"

namespace orvelant::testing {
namespace {

struct Tally {
  double worst_relative = 0.0;  // of a clean well
  double worst_in_se = 0.0;     // of a clean well beyond 2 %: its error in standard errors
  int clean = 0;
  int beyond_2se = 0;  // beyond both 2 % and two standard errors
  int clean_flagged = 0;
  int flags_needed = 0;
  int flags_found = 0;
};

PlateDesign design(std::uint64_t seed, bool noise) {
  PlateDesign d;
  d.seed = seed;
  d.size = seed % 3 == 0 ? PlateSize::Wells384 : PlateSize::Wells96;
  d.interval = d.size == PlateSize::Wells384 ? 15.0 : 10.0;
  d.clock_times = seed % 2 == 0;
  d.overflow_token = seed % 4 == 1;
  if (!noise) {
    d.noise_floor = d.noise_relative = 0.0;
  } else if (seed % 5 == 0) {  // a noisier reader
    d.noise_floor = 0.006;
    d.noise_relative = 0.004;
  }
  return d;
}

PlateRates rates_of(const GeneratedPlate& g, bool grid_map) {
  const auto reads = read_kinetic_reads("plate.csv", "plate", cells_of(g.reads_csv));
  const auto map = read_plate_map("map.csv", cells_of(grid_map ? g.map_grid_csv : g.map_long_csv));
  EXPECT_TRUE(std::holds_alternative<KineticReads>(reads));
  EXPECT_TRUE(std::holds_alternative<PlateMap>(map));
  return plate_rates(std::get<KineticReads>(reads), std::get<PlateMap>(map), RateOptions{}, 1.0);
}

void check_plate(std::uint64_t seed, const GeneratedPlate& g, const PlateRates& rates, Tally& tally) {
  ASSERT_EQ(rates.wells.size(), g.wells.size());
  EXPECT_TRUE(rates.warnings.empty());
  for (std::size_t i = 0; i < g.wells.size(); ++i) {
    const GeneratedWell& truth = g.wells[i];
    const PlateWell& got = rates.wells[i];
    ASSERT_EQ(got.well, truth.well);
    const WellRate& r = got.rate;
    const std::string where = "plate " + std::to_string(seed) + " well " + well_text(truth.well) + " (S0 " +
                              std::to_string(truth.substrate) + ")";
    EXPECT_EQ(got.blank, truth.kind == WellKind::Blank) << where;
    if (truth.kind == WellKind::Blank) continue;
    if (truth.kind == WellKind::Clean) {
      ++tally.clean;
      const double error = std::abs(r.rate - truth.true_rate);
      const double relative = error / truth.true_rate;
      tally.worst_relative = std::max(tally.worst_relative, relative);
      if (relative > 0.02) {
        tally.worst_in_se = std::max(tally.worst_in_se, error / r.rate_se);
        if (error > 2.0 * r.rate_se) ++tally.beyond_2se;
      }
      if (r.flags.any()) ++tally.clean_flagged;
      EXPECT_FALSE(r.flags.any()) << where << " is clean but flagged " << r.flags.bits;
      continue;
    }
    const RateFlag needed = truth.kind == WellKind::Lag        ? RateFlag::Lag
                            : truth.kind == WellKind::Depleted ? RateFlag::Curved
                                                               : RateFlag::Saturated;
    ++tally.flags_needed;
    if (r.flags.has(needed)) ++tally.flags_found;
    EXPECT_TRUE(r.flags.has(needed)) << where << " of kind " << static_cast<int>(truth.kind) << " has the flags "
                                     << r.flags.bits << ", window " << r.t_start << ".." << r.t_end;
  }
}

Tally run_plates(bool noise) {
  Tally tally;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    const GeneratedPlate g = generate_plate(design(seed, noise));
    check_plate(seed, g, rates_of(g, seed % 2 == 1), tally);
  }
  std::printf(
      "%s: %d clean wells, worst relative error %.4f, %d beyond 2 %% and 2 SE (worst %.2f SE), %d flagged; "
      "flags found %d of %d\n",
      noise ? "with noise" : "noise-free", tally.clean, tally.worst_relative, tally.beyond_2se, tally.worst_in_se,
      tally.clean_flagged, tally.flags_found, tally.flags_needed);
  return tally;
}

TEST(GeneratedPlates, WithoutNoiseCleanWellsWithinTwoPercent) {
  const Tally tally = run_plates(false);
  EXPECT_GT(tally.clean, 1000);
  EXPECT_LE(tally.worst_relative, 0.02);
}

TEST(GeneratedPlates, WithNoiseCleanWellsWithinTwoPercentOrTheirErrors) {
  const Tally tally = run_plates(true);
  EXPECT_GT(tally.clean, 1000);
  EXPECT_LE(tally.beyond_2se, tally.clean / 10);
  EXPECT_LE(tally.worst_in_se, 4.0);
}

}  // namespace
}  // namespace orvelant::testing
