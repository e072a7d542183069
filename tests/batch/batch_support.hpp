#pragma once
// Whole batch runs in-process, and data files made from known parameters.

#include <string>
#include <vector>

namespace orvelant::testing {

struct BatchRunResult {
  std::string out;
  std::string err;
  int status = -1;
};

BatchRunResult run_batch_args(const std::vector<std::string>& args, const std::string& stdin_text = "");

// A data file of the model made from the parameters, with rows at the
// given X1 (and X2 for models 3 to 6) and a deterministic relative noise.
std::string generated_data_file(int model, const std::vector<double>& params, const std::vector<double>& x1,
                                const std::vector<double>& x2, double noise, unsigned seed);

// The model's value as the catalogue defines it, written out in C++.
double model_formula(int model, const std::vector<double>& p, double s, double i);

// The interactive screen's stretch from the empty line before the model name
// through the plot's legend; empty when the screen has no legend.
std::string report_stretch(const std::string& screen);

// RFC 4180 records of a CSV text.
std::vector<std::vector<std::string>> read_csv(const std::string& text);

// The index of a named column of a CSV header; a missing one fails the test
// and gives the header's size.
std::size_t column(const std::vector<std::string>& header, const std::string& name);

}  // namespace orvelant::testing
