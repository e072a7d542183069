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
  void bounds(std::span<const double> lo, std::span<const double> hi) override;
  void start(int ndata, int nparam) override;
  void pass(int number, double ssr, std::optional<double> lambda) override;
  void stop(FitEnding ending) override;
  void closing(FitEnding ending) override;
  void warning(std::string_view text) override;
  void model(std::string_view modelname, const PreparedEquation& equation) override;

 private:
  LineWriter& out_;
};

}  // namespace orvelant
