/*
 * Runs the batch program inside the test process and supplies test data and ways to pick its
 * output apart. Data files are text built from a formula plus repeatable noise, so equal arguments
 * give equal files. A run's output comes back as strings, from which helpers cut the report or
 * split CSV records and find a column by name.
 */
#include "batch/batch_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "batch/batch_run.hpp"

namespace orvelant::testing {

BatchRunResult run_batch_args(const std::vector<std::string>& args, const std::string& stdin_text) {
  std::istringstream in(stdin_text);
  std::ostringstream out, err;
  BatchRunResult r;
  r.status = batch::batch_main(args, {in, out, err, false});
  r.out = out.str();
  r.err = err.str();
  return r;
}

// p needs two values for model 1, three for models 2 to 5 and four for any other number. Models 1
// and 2 ignore i.
double model_formula(int model, const std::vector<double>& p, double s, double i) {
  switch (model) {
    case 1: return p[1] * s / (s + p[0]);
    case 2: return p[1] / (1.0 + std::pow(p[0] / s, p[2]));
    case 3: return p[1] / (1.0 + p[0] / s * (1.0 + i / p[2]));
    case 4: return p[1] / ((1.0 + p[0] / s) * (1.0 + i / p[2]));
    case 5: return p[1] / ((p[0] / s) + (1.0 + i / p[2]));
    default: return p[1] / ((p[0] / s) * (1.0 + i / p[2]) + (1.0 + i / p[3]));
  }
}

std::string generated_data_file(int model, const std::vector<double>& params, const std::vector<double>& x1,
                                const std::vector<double>& x2, double noise, unsigned seed) {
  std::ostringstream f;
  f.precision(6);
  f << model << "  ! generated\n";
  // A parameter of 2 is written as 2.6, then 0.02 and 200 on the next two lines. The parameters
  // should be positive, as a negative one would reverse the order of those two.
  for (std::size_t k = 0; k < params.size(); ++k) f << (k ? " " : "") << params[k] * 1.3;
  f << "\n";
  for (std::size_t k = 0; k < params.size(); ++k) f << (k ? " " : "") << params[k] / 100;
  f << "\n";
  for (std::size_t k = 0; k < params.size(); ++k) f << (k ? " " : "") << params[k] * 100;
  f << "\n";
  unsigned long long state = seed * 2654435761ULL + 1;
  for (std::size_t r = 0; r < x1.size(); ++r) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 53 bits over 2^53 give a value in [0, 1), so u lies in [-0.5, 0.5). With noise 0.05
    // the factor on y runs from 0.95 to just under 1.05.
    const double u = static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    // Rows past the end of x2 use 0.
    const double inh = r < x2.size() ? x2[r] : 0.0;
    const double y = model_formula(model, params, x1[r], inh) * (1.0 + 2.0 * noise * u);
    f << x1[r];
    if (model >= 3) f << " " << inh;
    f << " " << y << "\n";
  }
  return f.str();
}

std::string report_stretch(const std::string& screen) {
  const std::string prompt = "Is this correct [Y] or [N] to reselect: ";
  const std::string legend = "  Legend: o = observed    x = fitted    * = overlap\n";
  // Searching from the end leaves any earlier prompts outside the stretch.
  const auto from = screen.rfind(prompt);
  const auto to = screen.rfind(legend);
  if (from == std::string::npos || to == std::string::npos || to < from) return "";
  // The prompt line is ended by the empty record that stands before the model name.
  return screen.substr(from + prompt.size(), to + legend.size() - (from + prompt.size()));
}

std::vector<std::vector<std::string>> read_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one character, so both are consumed here.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        rows.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        rows.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.emplace_back(1);
      ++i;
    } else {
      rows.back().back() += c;
    }
  }
  // A final CR LF has opened a record with one empty field, which is removed. Empty text therefore
  // gives no records.
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

std::size_t column(const std::vector<std::string>& header, const std::string& name) {
  const auto it = std::find(header.begin(), header.end(), name);
  // An EXPECT lets the function go on and return a value, which a fatal ASSERT cannot do here. The
  // caller must not index a row with the size returned for a missing name.
  EXPECT_NE(it, header.end()) << name;
  return static_cast<std::size_t>(it - header.begin());
}

}  // namespace orvelant::testing
