#pragma once
// The fit's events as the console shows them: the start lines, one "Iter"
// line per reported pass, the stop messages and the closing line.

#include "fit/fit_observer.hpp"
#include "io/screen.hpp"

namespace orvelant {

class ScreenFitObserver : public FitObserver {
 public:
  explicit ScreenFitObserver(Screen& out) : out_(out) {}
  void bounds(std::span<const double> lo, std::span<const double> hi) override;
  void start(int ndata, int nparam) override;
  void pass(int number, double ssr, std::optional<double> lambda) override;
  void stop(FitEnding ending) override;
  void closing(FitEnding ending) override;

 private:
  Screen& out_;
};

}  // namespace orvelant
