#pragma once
// Generated data sets of known mechanism for the six models: realistic
// designs (5 to 8 substrate levels, 3 to 5 inhibitor levels with 0, 2 to
// 10 % noise, with and without replicates) and the hard ones.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace orvelant::testing {

// The six models' rates, written out here as the textbook forms.
inline double rate(int model, const std::vector<double>& p, double s, double i) {
  switch (model) {
    case 1: return p[1] * s / (p[0] + s);
    case 2: return p[1] * std::pow(s, p[2]) / (std::pow(s, p[2]) + std::pow(p[0], p[2]));
    case 3: return p[1] * s / (p[0] * (1 + i / p[2]) + s);
    case 4: return p[1] * s / ((1 + i / p[2]) * (s + p[0]));
    case 5: return p[1] * s / (p[0] + s * (1 + i / p[2]));
    default: return p[1] * s / (p[0] * (1 + i / p[2]) + s * (1 + i / p[3]));
  }
}

struct Design {
  int model;
  std::vector<double> truth;
  double s_low, s_high;  // in units of Km
  int levels;            // substrate levels
  std::vector<double> inhibitor;  // in units of the first Ki
  int replicates;
  double noise;  // relative
  std::uint32_t seed;
};

struct Generated {
  std::vector<double> s, i, v;
};

// A normal draw from two uniform ones (Box-Muller), the same on every
// standard library (the engines are specified, the distributions are not).
inline double normal(std::mt19937& rng) {
  const double u1 = (static_cast<double>(rng()) + 0.5) / 4294967296.0;
  const double u2 = (static_cast<double>(rng()) + 0.5) / 4294967296.0;
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

inline Generated generate(const Design& d) {
  std::mt19937 rng(d.seed);
  Generated g;
  const double km = d.truth[0];
  const std::vector<double> levels = d.model >= 3 ? d.inhibitor : std::vector<double>{0.0};
  for (double il : levels) {
    for (int k = 0; k < d.levels; ++k) {
      const double s = km * d.s_low * std::pow(d.s_high / d.s_low, k / double(d.levels - 1));
      const double i = d.model >= 3 ? il * d.truth[2] : 0.0;
      for (int r = 0; r < d.replicates; ++r) {
        g.s.push_back(s);
        if (d.model >= 3) g.i.push_back(i);
        g.v.push_back(rate(d.model, d.truth, s, i) * (1.0 + d.noise * normal(rng)));
      }
    }
  }
  return g;
}

// At least ten designs per model: ordinary ones across the noise levels and
// substrate counts, and the hard ones (Km above or below the measured
// range, an inhibition constant far beyond the inhibitor levels).
inline std::vector<Design> designs(std::uint32_t first_seed = 1) {
  std::vector<Design> out;
  std::uint32_t seed = first_seed;
  const std::vector<std::vector<double>> inhibitors{{0, 0.5, 1, 2}, {0, 1, 3}, {0, 0.25, 0.5, 1, 2},
                                                    {0, 2, 4, 8}, {0, 0.5, 1.5, 3, 6}};
  const std::vector<double> noises{0.02, 0.05, 0.1, 0.03, 0.08};
  for (int model = 1; model <= 6; ++model) {
    std::vector<double> truth;
    switch (model) {
      case 1: truth = {12.0, 3.4}; break;
      case 2: truth = {45.0, 120.0, 2.2}; break;
      case 3: truth = {0.8, 15.0, 2.5}; break;
      case 4: truth = {5.0, 0.9, 12.0}; break;
      case 5: truth = {150.0, 42.0, 30.0}; break;
      default: truth = {3.0, 60.0, 1.5, 9.0}; break;
    }
    for (int k = 0; k < 8; ++k) {
      const int levels = 5 + k % 4;
      out.push_back({model, truth, 0.2, 5.0, levels, inhibitors[k % 5], k % 2 ? 3 : 1, noises[k % 5], seed++});
    }
    // Km above the range (the curve never bends far) and below it (it is flat).
    out.push_back({model, truth, 0.02, 0.5, 7, inhibitors[0], 2, 0.05, seed++});
    out.push_back({model, truth, 3.0, 40.0, 6, inhibitors[1], 1, 0.03, seed++});
    // A weakly determined inhibition constant (or a Hill curve of few points),
    // and one the inhibitor levels cannot reach at all.
    out.push_back({model, truth, 0.2, 5.0, 5, {0, 0.1, 0.25, 0.5}, 1, 0.08, seed++});
    out.push_back({model, truth, 0.2, 5.0, 5, {0, 0.02, 0.05, 0.1}, 1, 0.1, seed++});
  }
  return out;
}

}  // namespace orvelant::testing
