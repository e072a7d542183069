#pragma once
// Generated kinetic reads with known initial rates: progress curves
// integrated (RK4, 1/100 of the read interval) from the Michaelis-Menten rate
// law with product inhibition, dP/dt = a(t) Vmax S / (Km (1 + P/Kp) + S),
// S = S0 - P, where a(t) = 1 - exp(-t/tau) for a well with a lag and 1
// otherwise. The signal is baseline + eps P + the plate's drift t + noise
// (a floor and a part proportional to the signal), written to four decimals
// and clipped at the reader's ceiling. Deterministic for a seed on every
// platform (its own generator and normal deviates).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plate/well_names.hpp"

namespace orvelant::testing {

enum class WellKind { Clean, Lag, Depleted, Saturated, Blank };

struct GeneratedWell {
  WellName well;
  WellKind kind = WellKind::Clean;
  double true_rate = 0.0;  // eps Vmax S0 / (Km + S0): signal per second at time 0 (after the lag)
  double substrate = 0.0;
  std::string compound;
};

struct PlateDesign {
  PlateSize size = PlateSize::Wells96;
  std::uint64_t seed = 1;
  double interval = 10.0;  // seconds between reads
  int reads = 60;
  bool clock_times = false;     // h:mm:ss in place of seconds
  bool overflow_token = false;  // the reader writes OVRFLW in place of its ceiling
  double noise_floor = 0.002;
  double noise_relative = 0.002;
};

struct GeneratedPlate {
  std::vector<GeneratedWell> wells;  // the blanks in the last column
  std::string reads_csv;
  std::string map_long_csv;  // well,compound,substrate,role
  std::string map_grid_csv;  // the same as grids
  double ceiling = 5.0;
  double drift = 0.0;
};

GeneratedPlate generate_plate(const PlateDesign& design);

// A screen of compounds, each with its own rate law v(S, I) in uM/s: every
// compound's wells hold each substrate level at each inhibitor level, in
// order along the rows, the plate's last column blanks (with the drift).
// Progress curves integrated as above from dP/dt = v(S0 - P, I); the signal
// is baseline + eps P + drift t + noise. Every plate has the same layout,
// so one map (no plate column) serves them all.
struct ScreenCompound {
  std::string name;
  std::function<double(double s, double i)> rate;
};

struct ScreenDesign {
  PlateSize size = PlateSize::Wells384;
  std::uint64_t seed = 1;
  int plates = 1;
  double interval = 10.0;
  int reads = 60;
  double eps = 10.0;  // signal per uM of product
  std::vector<ScreenCompound> compounds;
  std::vector<double> substrate, inhibitor;  // the levels
  double noise_floor = 0.002;
  double noise_relative = 0.002;
};

struct GeneratedScreen {
  std::vector<std::string> reads_csv;  // one per plate
  std::string map_csv;                 // well,compound,substrate,inhibitor,role
};

GeneratedScreen generate_screen(const ScreenDesign& design);

}  // namespace orvelant::testing
