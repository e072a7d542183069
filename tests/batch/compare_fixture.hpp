#pragma once
// Data files for the comparison tests: generated inhibition data with a
// deterministic noise source, and files written from chosen estimates.

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "batch/batch_fit.hpp"
#include "batch/result_text.hpp"

namespace orvelant::testing::compare {

// splitmix64: the same numbers on every system and compiler.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : state_(seed) {}

  // A standard normal deviate (Box-Muller).
  double normal() {
    const double u1 = uniform();
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2);
  }

 private:
  // In (0, 1): 53 random bits, never 0.
  double uniform() { return (static_cast<double>(next() >> 11) + 0.5) / 9007199254740992.0; }
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t state_;
};

enum class Mechanism { Competitive = 3, Noncompetitive = 4, Uncompetitive = 5, Mixed = 6 };

// The true constants: Km, Vmax, and one Ki, or for mixed inhibition a
// competitive constant eight times smaller than the uncompetitive one.
inline constexpr double kKm = 2.0;
inline constexpr double kVmax = 100.0;
inline constexpr double kKi = 3.0;
inline constexpr double kKiCompetitive = 1.5;
inline constexpr double kKiUncompetitive = 12.0;

// The initial rate, from the mechanism's textbook form.
inline double rate(Mechanism m, double s, double i) {
  switch (m) {
    case Mechanism::Competitive: return kVmax * s / (kKm * (1.0 + i / kKi) + s);
    case Mechanism::Noncompetitive: return kVmax * s / ((kKm + s) * (1.0 + i / kKi));
    case Mechanism::Uncompetitive: return kVmax * s / (kKm + s * (1.0 + i / kKi));
    case Mechanism::Mixed: return kVmax * s / (kKm * (1.0 + i / kKiCompetitive) + s * (1.0 + i / kKiUncompetitive));
  }
  return 0.0;
}

// "1.5, 2.5" with 17 significant digits, so that the reader gets the doubles back.
inline std::string number_line(std::span<const double> v) {
  std::string s;
  for (std::size_t k = 0; k < v.size(); ++k) s += (k ? ", " : "") + batch::csv_number(v[k]);
  return s + "\n";
}

// Six substrate levels around Km at four inhibitor levels, 3 % noise.
inline std::string inhibition_rows(Mechanism m, std::uint64_t seed) {
  Noise noise(seed);
  std::string rows;
  for (double i : {0.0, 2.0, 6.0, 12.0}) {
    for (double s : {0.5, 1.0, 2.0, 4.0, 8.0, 16.0}) {
      const double v = rate(m, s, i) * (1.0 + 0.03 * noise.normal());
      rows += batch::csv_number(s) + " " + batch::csv_number(i) + " " + batch::csv_number(v) + "\n";
    }
  }
  return rows;
}

// A data file: model number, estimates, bounds, then the rows as given.
inline std::string data_file(int model, std::span<const double> pinit, std::span<const double> lo,
                             std::span<const double> hi, const std::string& rows) {
  return std::to_string(model) + "\n" + number_line(pinit) + number_line(lo) + number_line(hi) + rows;
}

// A generated inhibition file that states the given model: rough estimates
// (the mixed model's two constants apart), wide bounds.
inline std::string inhibition_file(int own_model, Mechanism m, std::uint64_t seed) {
  const std::vector<double> pinit{1.0, 50.0, 1.0, 5.0};
  const std::vector<double> lo{0.01, 1.0, 0.01, 0.01};
  const std::vector<double> hi{100.0, 1000.0, 1000.0, 1000.0};
  const std::size_t n = own_model == 6 ? 4 : 3;
  return data_file(own_model, std::span(pinit).first(n), std::span(lo).first(n), std::span(hi).first(n),
                   inhibition_rows(m, seed));
}

// What the README shows after a command line: the indented lines that
// follow it, and the empty lines among and after them, without the indent;
// nullopt when the README has no such command.
inline std::optional<std::string> readme_output(const std::string& readme, const std::string& command) {
  auto pos = readme.find(command);
  if (pos == std::string::npos) return std::nullopt;
  pos += command.size();
  std::string shown;
  for (;;) {
    const auto end = readme.find('\n', pos);
    if (end == std::string::npos) break;
    const std::string line = readme.substr(pos, end - pos);
    if (!line.empty() && line.rfind("    ", 0) != 0) break;
    shown += (line.empty() ? line : line.substr(4)) + "\n";
    pos = end + 1;
  }
  return shown;
}

inline batch::FileOutcome read_and_fit(const std::string& name, const std::string& text) {
  return batch::fit_source(batch::DataSource{name, "", text}, false);
}

}  // namespace orvelant::testing::compare
