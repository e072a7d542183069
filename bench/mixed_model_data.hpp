#pragma once
// The largest data set a run accepts: 1004 rows of the mixed model (four
// parameters, two X variables), as a run record ready for the fit and as the
// data file a user would give the program.

#include <charconv>
#include <cmath>
#include <string>

#include "record/model_catalogue.hpp"
#include "record/run_record.hpp"

namespace orvelant::bench {

inline constexpr int kMixedModel = 6;

// Rates of the mixed model at Km 2, Vmax 100, Ki1 3, Ki2 8 with about 2 %
// noise, written with three significant digits as a measured file would
// hold them, in ascending X1 as the run's sort leaves them.
inline RunRecord mixed_model_record() {
  RunRecord rec;
  set_model(rec, kMixedModel);
  rec.ndata = kMaxRows;
  rec.pinit = {1, 80, 1, 5, 0, 0, 0, 0, 0, 0};
  rec.pboundlo_in = {0.01, 1, 0.01, 0.01, 0, 0, 0, 0, 0, 0};
  rec.pboundhi_in = {100, 1000, 100, 100, 0, 0, 0, 0, 0, 0};
  unsigned long long seed = 12345;
  auto noise = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5) * 0.04;
  };
  auto three_digits = [](double v) {
    const double scale = std::pow(10.0, 2 - std::floor(std::log10(std::fabs(v))));
    return std::round(v * scale) / scale;
  };
  for (int i = 0; i < kMaxRows; ++i) {
    const double s = 0.25 + 0.1 * (i / 4);  // 251 substrate levels
    const double inh = 3.0 * (i % 4);       // inhibitor 0, 3, 6, 9
    const double v = 100 * s / (2 * (1 + inh / 3) + s * (1 + inh / 8));
    rec.x1.push_back(s);
    rec.x2.push_back(inh);
    rec.y1.push_back(three_digits(v * (1 + noise())));
  }
  rec.x3.assign(kMaxRows, 0.0);
  rec.ycalc.assign(kMaxRows, 0.0);
  rec.var.assign(rec.pinit.begin(), rec.pinit.begin() + rec.nparam);
  rec.var.insert(rec.var.end(), static_cast<std::size_t>(rec.nxvar), 0.0);
  rec.var.push_back(1.0);
  return rec;
}

// The same rows as a data file; every value in its shortest text that reads
// back as the same double, so that the file's fit is the record's.
inline std::string mixed_model_file_text() {
  const RunRecord rec = mixed_model_record();
  auto text = [](double v) {
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  };
  std::string s =
      "6                       ! MIXED MODEL NUMBER\n"
      "1, 80, 1, 5\t ! INITIAL Km, Vmax, Ki1, Ki2\n"
      "0.01, 1, 0.01, 0.01\t ! LOWER BOUNDS\n"
      "100, 1000, 100, 100\t ! UPPER BOUNDS\n";
  for (int i = 0; i < rec.ndata; ++i) {
    const auto k = static_cast<std::size_t>(i);
    s += text(rec.x1[k]) + "  " + text(rec.x2[k]) + "  " + text(rec.y1[k]) + "\n";
  }
  return s;
}

}  // namespace orvelant::bench
