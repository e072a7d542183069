/*
 * Makes synthetic plate reads whose true kinetics are known, together with the plate maps that
 * describe them. For each filled well a rate law is integrated to product over time, then turned
 * into signal by adding a baseline, the plate's drift and noise, and written as CSV text.
 * generate_plate draws the kind and kinetics of its wells itself, while generate_screen lays out
 * the compounds and rate laws it is given and repeats that layout over several plates. Each takes
 * its random numbers from one seeded stream, so adding, removing or reordering a draw changes the
 * wells after it.
 */
#include "plate_generator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace orvelant::testing {
namespace {

// splitmix64: fully specified, so the same reads on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  double uniform() {  // [0, 1)
    // The state only steps by a constant and the mixing works on a copy, so a seed of 0 serves as
    // well as another.
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    // The top 53 bits fill a double exactly; the largest result is 1 - 2^-53, so 1 is never
    // returned. The index draws below rely on that.
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }
  double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  double normal() {  // Box-Muller, one deviate per call
    // uniform() can return 0, whose logarithm is infinite; 1 - u lies in (0, 1]. The two draws are
    // separate statements so that their order is fixed.
    const double u1 = 1.0 - uniform();
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2);
  }

 private:
  std::uint64_t state_;
};

constexpr double kKm = 20.0;  // µM
constexpr double kEps = 0.5;  // signal per µM of product
constexpr double kCeiling = 5.0;

struct Kinetics {
  double vmax = 0.0;
  double s0 = 0.0;
  // Large enough that 1 + p / kp is practically 1, which means no product inhibition unless a well
  // sets a smaller value.
  double kp = 1e12;
  double tau = 0.0;  // 0: no lag
};

// Product at each read time by RK4 with steps of interval/100.
std::vector<double> progress(const Kinetics& k, double interval, int reads) {
  auto rate = [&](double t, double p) {
    // A trial step can overshoot the substrate that is left; the clamp makes the rate 0 there
    // instead of negative.
    const double s = std::max(k.s0 - p, 0.0);
    const double activity = k.tau > 0.0 ? 1.0 - std::exp(-t / k.tau) : 1.0;
    return activity * k.vmax * s / (kKm * (1.0 + p / k.kp) + s);
  };
  std::vector<double> out;
  double p = 0.0;
  double t = 0.0;
  const int steps = 100;
  const double h = interval / steps;
  for (int r = 0; r < reads; ++r) {
    // Stored before stepping, so entry r is the product at r * interval and the first entry is 0.
    out.push_back(p);
    for (int i = 0; i < steps; ++i) {
      const double k1 = rate(t, p);
      const double k2 = rate(t + h / 2, p + h / 2 * k1);
      const double k3 = rate(t + h / 2, p + h / 2 * k2);
      const double k4 = rate(t + h, p + h * k3);
      p += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
      t += h;
    }
  }
  return out;
}

std::string number(double v, const char* format = "%.4f") {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Rounds to whole seconds, so 3675.2 becomes "1:01:15"; an interval with a fraction would lose it
// in this form.
std::string clock(double seconds) {
  const long s = std::lround(seconds);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return buf;
}

}  // namespace

// Wells are made row by row, and plate.wells, the header and the cells of each read all keep that
// order. The design needs at least two reads, since the rates are divided by the span between the
// first and the last.
GeneratedPlate generate_plate(const PlateDesign& d) {
  Random rng(d.seed);
  GeneratedPlate plate;
  plate.ceiling = kCeiling;
  // One drift for the whole plate, blanks included, so the blanks' slope can correct it. It is not
  // part of true_rate.
  plate.drift = rng.uniform(-3e-5, 4e-5);
  const int rows = plate_rows(d.size);
  const int cols = plate_columns(d.size);
  const double span = d.interval * (d.reads - 1);
  const double s0_levels[] = {10, 20, 40, 80, 160, 320};
  // Indexed by read, then by well: the wells are filled one after another, but the file is written
  // one read at a time.
  std::vector<std::vector<std::string>> cells(static_cast<std::size_t>(d.reads));
  std::string header = "Time," + std::string(d.size == PlateSize::Wells96 ? "T\xc2\xb0 340" : "Temperature");
  plate.map_long_csv = "well,compound,substrate,role\n";
  for (int r = 0; r < rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      GeneratedWell w;
      w.well = WellName{r, c};
      Kinetics k;
      // Drawn for the blank column too, where it decides nothing; skipping it there would shift
      // the later draws.
      const double u = rng.uniform();
      if (c == cols) {
        w.kind = WellKind::Blank;
      } else {
        // Splits the rows into four equal bands: with 8 rows, row 3 gives 1 + 12 / 8 = 2, so C2.
        w.compound = "C" + std::to_string(1 + r * 4 / rows);
        w.kind = u < 0.55   ? WellKind::Clean
                 : u < 0.70 ? WellKind::Lag
                 : u < 0.85 ? WellKind::Depleted
                            : WellKind::Saturated;
      }
      const double baseline = rng.uniform(0.15, 0.25);
      switch (w.kind) {
        case WellKind::Clean:
        case WellKind::Lag: {
          // A lag well's lag must show: its substrate starts at 40 µM or more.
          const std::size_t lowest = w.kind == WellKind::Lag ? 2 : 0;
          // The noise at a signal of 0.2, the middle of the baseline range.
          const double sigma = d.noise_floor + d.noise_relative * 0.2;
          double rise = 0.0;
          for (std::size_t level = lowest; level < 6; ++level) {
            // Picks evenly among the levels from this one upwards. If the rise is too small, the
            // next pass leaves out the lowest level, because more substrate allows a larger rise.
            k.s0 = s0_levels[level + static_cast<std::size_t>(rng.uniform() * static_cast<double>(6 - level))];
            // Initial-rate conditions: at most a 1.5 % fall of the rate over
            // the read (to first order).
            const double most = 0.015 * k.s0 * (kKm + k.s0) / kKm * kEps;
            // For 20 µM the cap is 0.015 * 20 * 40 / 20 = 0.6 µM of product, a signal of 0.3. At
            // 320 µM it is 40.8, so there the draw decides.
            rise = std::min(rng.uniform(0.3, 1.5), most);
            // Clear of the noisy flag: R-squared about 0.95 or more.
            if (rise >= 16.0 * sigma) break;
          }
          const double v0 = rise / kEps / span;
          // Solves the rate law for vmax so that the rate at full substrate is v0; at 20 µM, equal
          // to kKm, vmax is twice v0.
          k.vmax = v0 * (kKm + k.s0) / k.s0;
          // The read lasts 4 to 10 time constants, so the lag is visible and a nearly straight
          // part follows it.
          if (w.kind == WellKind::Lag) k.tau = rng.uniform(0.1, 0.25) * span;
          break;
        }
        case WellKind::Depleted: {
          // 2, 4 or 6 µM, well below kKm, so the rate falls as substrate is used up.
          k.s0 = 2.0 * (1.0 + static_cast<double>(static_cast<int>(rng.uniform() * 3.0)));
          const double converted = rng.uniform(0.6, 0.95);
          // The integrated rate law at the end of the read. For 4 µM and 80 % converted, vmax *
          // span is 3.2 + 20 * ln 5, about 35.4 µM.
          k.vmax = (converted * k.s0 + kKm * std::log(1.0 / (1.0 - converted))) / span;
          // Half of these wells also get product inhibition, and then convert less than the
          // fraction drawn.
          if (rng.uniform() < 0.5) k.kp = 20.0;
          break;
        }
        case WellKind::Saturated: {
          k.s0 = 320.0;
          // The rise is 1.6 to 3 times the room below the ceiling, so a nearly constant rate
          // reaches it about a third to five eighths of the way through.
          const double rise = rng.uniform(1.6, 3.0) * (kCeiling - baseline);
          k.vmax = rise / kEps / span * (kKm + k.s0) / k.s0;
          break;
        }
        case WellKind::Blank: break;
      }
      w.substrate = k.s0;
      // Signal per second at the starting substrate and full activity. For a lag well this is the
      // rate after the lag; for a blank it is 0.
      w.true_rate = kEps * k.vmax * k.s0 / (kKm + k.s0);
      const std::vector<double> p =
          w.kind == WellKind::Blank ? std::vector<double>(d.reads, 0.0) : progress(k, d.interval, d.reads);
      for (int i = 0; i < d.reads; ++i) {
        const double t = d.interval * i;
        const double clean = baseline + kEps * p[static_cast<std::size_t>(i)] + plate.drift * t;
        double value = clean + (d.noise_floor + d.noise_relative * clean) * rng.normal();
        // Rounded before the ceiling is tested, so 4.99996 counts as 5 and a cell at the ceiling
        // is treated the same as it prints.
        value = std::round(value * 1e4) / 1e4;
        std::string text = number(std::min(value, kCeiling));
        if (value >= kCeiling && d.overflow_token) text = "OVRFLW";
        cells[static_cast<std::size_t>(i)].push_back(text);
      }
      // 384-well plates name their wells with two-digit columns.
      const std::string name = d.size == PlateSize::Wells384 && c < 10
                                   ? std::string(1, static_cast<char>('A' + r)) + "0" + std::to_string(c)
                                   : well_text(w.well);
      header += "," + name;
      const bool blank = w.kind == WellKind::Blank;
      plate.map_long_csv += name + "," + w.compound + "," + (blank ? "0" : number(k.s0, "%g")) + "," +
                            (blank ? "blank" : "sample") + "\n";
      plate.wells.push_back(w);
    }
  }
  plate.reads_csv = header + "\n";
  for (int i = 0; i < d.reads; ++i) {
    const double t = d.interval * i;
    plate.reads_csv += d.clock_times ? clock(t) : number(t, "%g");
    plate.reads_csv += "," + number(37.0 + 0.1 * std::sin(t / 100.0), "%.1f");
    for (const auto& cell : cells[static_cast<std::size_t>(i)]) plate.reads_csv += "," + cell;
    plate.reads_csv += "\n";
  }
  // Writes one block of the grid map: a title, the column numbers, then a lettered line for each
  // row. The index r * cols + c - 1 holds only while plate.wells is in row order.
  auto grid = [&](const std::string& name, const std::function<std::string(const GeneratedWell&)>& value) {
    std::string g = name + "\n";
    for (int c = 1; c <= cols; ++c) g += "," + std::to_string(c);
    g += "\n";
    for (int r = 0; r < rows; ++r) {
      g += std::string(1, static_cast<char>('A' + r));
      for (int c = 1; c <= cols; ++c) g += "," + value(plate.wells[static_cast<std::size_t>(r * cols + c - 1)]);
      g += "\n";
    }
    return g;
  };
  plate.map_grid_csv =
      grid("compound", [](const GeneratedWell& w) { return w.compound; }) + "\n" +
      grid("substrate",
           [](const GeneratedWell& w) {
             return w.kind == WellKind::Blank ? std::string("0") : number(w.substrate, "%g");
           }) +
      "\n" +
      grid("role", [](const GeneratedWell& w) { return std::string(w.kind == WellKind::Blank ? "blank" : "sample"); });
  return plate;
}

namespace {

// Product at each read time by RK4 with steps of interval/100, as progress() does for any rate law.
std::vector<double> screen_progress(const std::function<double(double, double)>& v, double s0, double i, double interval,
                                    int reads) {
  // Unlike progress(), the rate depends on the product alone, so no time is carried through the
  // steps.
  auto rate = [&](double p) { return v(std::max(s0 - p, 0.0), i); };
  std::vector<double> out;
  double p = 0.0;
  const int steps = 100;
  const double h = interval / steps;
  for (int r = 0; r < reads; ++r) {
    out.push_back(p);
    for (int k = 0; k < steps; ++k) {
      const double k1 = rate(p);
      const double k2 = rate(p + h / 2 * k1);
      const double k3 = rate(p + h / 2 * k2);
      const double k4 = rate(p + h * k3);
      p += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
    }
  }
  return out;
}

}  // namespace

// The layout is settled first and shared by the map and all plates; drift, baselines and noise are
// drawn anew for each plate.
GeneratedScreen generate_screen(const ScreenDesign& d) {
  Random rng(d.seed);
  GeneratedScreen screen;
  const int rows = plate_rows(d.size);
  const int cols = plate_columns(d.size);
  struct Content {
    // Points into the design's compounds, which must outlive the layout.
    const ScreenCompound* compound = nullptr;  // none: empty; the last column: blank
    double s = 0.0, i = 0.0;
  };
  std::vector<Content> layout(static_cast<std::size_t>(rows * cols));
  std::size_t at = 0;
  // Substrate changes fastest, then inhibitor, then compound. The last column is stepped over, as
  // it holds the blanks.
  for (const ScreenCompound& c : d.compounds) {
    for (double i : d.inhibitor) {
      for (double s : d.substrate) {
        while (at < layout.size() && static_cast<int>(at % static_cast<std::size_t>(cols)) == cols - 1) ++at;
        // Once the plate is full, further conditions are left out.
        if (at < layout.size()) layout[at++] = {&c, s, i};
      }
    }
  }
  screen.map_csv = "well,compound,substrate,inhibitor,role\n";
  for (int r = 0; r < rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      const Content& w = layout[static_cast<std::size_t>(r * cols + c - 1)];
      const std::string name = well_text(WellName{r, c});
      if (c == cols) {
        screen.map_csv += name + ",,0,0,blank\n";
      } else if (w.compound) {
        screen.map_csv += name + "," + w.compound->name + "," + number(w.s, "%g") + "," + number(w.i, "%g") + ",sample\n";
      }
    }
  }
  for (int plate = 0; plate < d.plates; ++plate) {
    const double drift = rng.uniform(-3e-5, 4e-5);
    std::string header = "Time,Temperature";
    std::vector<std::string> lines(static_cast<std::size_t>(d.reads));
    for (int r = 0; r < rows; ++r) {
      for (int c = 1; c <= cols; ++c) {
        const Content& w = layout[static_cast<std::size_t>(r * cols + c - 1)];
        // An empty well is skipped in the header and in the lines alike, which keeps the columns
        // aligned; the map has no row for it either.
        if (!w.compound && c != cols) continue;
        header += "," + well_text(WellName{r, c});
        const std::vector<double> p = w.compound ? screen_progress(w.compound->rate, w.s, w.i, d.interval, d.reads)
                                                 : std::vector<double>(static_cast<std::size_t>(d.reads), 0.0);
        const double baseline = rng.uniform(0.15, 0.25);
        for (int k = 0; k < d.reads; ++k) {
          const double clean = baseline + d.eps * p[static_cast<std::size_t>(k)] + drift * d.interval * k;
          const double value = clean + (d.noise_floor + d.noise_relative * clean) * rng.normal();
          // Values are not clipped here, as a screen has no ceiling. Each begins with a comma
          // because the time and temperature are put in front later.
          lines[static_cast<std::size_t>(k)] += "," + number(value);
        }
      }
    }
    std::string csv = header + "\n";
    for (int k = 0; k < d.reads; ++k) {
      csv += number(d.interval * k, "%g") + ",37.0" + lines[static_cast<std::size_t>(k)] + "\n";
    }
    screen.reads_csv.push_back(std::move(csv));
  }
  return screen;
}

}  // namespace orvelant::testing
