/*
 * Writes each fit event to the console as it arrives, so the order of the lines is the order of
 * the calls. The one piece of state beside the writer is the law pointer that describe sets; it is
 * not owned, so the law must live until the model event has read it.
 */
#include "report/fit_lines.hpp"

#include <vector>

namespace orvelant {

void ScreenFitObserver::bounds(std::span<const double> lo, std::span<const double> hi) {
  out_.free();
  out_.free({"Model lower and upper bounds:"});
  const std::vector<Item> lo_items(lo.begin(), lo.end());
  const std::vector<Item> hi_items(hi.begin(), hi.end());
  out_.write("(10ES14.6)", lo_items);
  out_.write("(10ES14.6)", hi_items);
}

void ScreenFitObserver::start(int ndata, int nparam) {
  out_.write("(/A)", {"Starting nonlinear regression..."});
  out_.free({"Data points:", ndata});
  out_.free({"Parameters:", nparam});
  out_.free();
}

// Without a lambda the line ends after the SSR rather than showing a zero.
void ScreenFitObserver::pass(int number, double ssr, std::optional<double> lambda) {
  if (lambda) {
    out_.write("(A,I4,A,E12.5,A,E12.5)", {"Iter ", number, " SSR: ", ssr, " Lambda: ", *lambda});
  } else {
    out_.write("(A,I4,A,E12.5)", {"Iter ", number, " SSR: ", ssr});
  }
}

void ScreenFitObserver::stop(FitEnding ending) {
  switch (ending) {
    case FitEnding::NoSensitiveParameters: out_.write("(1X,A)", {"No sensitive parameters, stopping!"}); break;
    case FitEnding::NaNSensitivity: out_.write("(1X,A)", {"NaN in Jacobian sensitivity, stopping!"}); break;
    case FitEnding::SingularAtLambdaLimit: out_.free({"Singular system at lambda limit, stopping"}); break;
    case FitEnding::LambdaTooLarge:
      out_.free();
      out_.free({"Lambda too large, stopping"});
      break;
    // Neither ending has a stop message of its own; closing words them.
    case FitEnding::Converged:
    case FitEnding::PassLimit: break;
  }
}

void ScreenFitObserver::closing(FitEnding ending) {
  out_.free();
  out_.free({ending == FitEnding::Converged ? "Convergence achieved!" : "Maximum iterations reached"});
}

// A null law_ selects the fixed lines. The equation arrives already prepared, so
// print_model_equation receives it as that alternative and takes its normal branch, not the
// parentheses one.
void ScreenFitObserver::model(std::string_view modelname, const PreparedEquation& equation) {
  if (law_) {
    print_definition_block(out_, modelname, *law_);
  } else {
    print_model_block(out_, modelname);
  }
  print_model_equation(out_, equation);
}

void ScreenFitObserver::warning(std::string_view text) { out_.free({text}); }

}  // namespace orvelant
