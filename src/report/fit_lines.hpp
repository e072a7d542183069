#pragma once
// The fit's events as the console shows them: the start lines, one "Iter"
// line per reported pass, the stop messages, the closing line and the
// engine's warnings where they happen.

#include "io/line_writer.hpp"
#include "report/fit_report.hpp"

namespace orvelant {

class ScreenFitObserver : public AnalysisObserver {
 public:
  explicit ScreenFitObserver(LineWriter& out) : out_(out) {}
  // A law beyond the six (or an equation of the user's) names its own
  // parameters in the model block; the six keep their fixed lines.
  void describe(const ModelDefinition* law) { law_ = law && !is_catalogue_model(*law) ? law : nullptr; }
  void bounds(std::span<const double> lo, std::span<const double> hi) override;
  void start(int ndata, int nparam) override;
  void pass(int number, double ssr, std::optional<double> lambda) override;
  void stop(FitEnding ending) override;
  void closing(FitEnding ending) override;
  void warning(std::string_view text) override;
  void model(std::string_view modelname, const PreparedEquation& equation) override;

 private:
  LineWriter& out_;
  const ModelDefinition* law_ = nullptr;
};

}  // namespace orvelant
