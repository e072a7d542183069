#pragma once
// A model equation and a few data rows, ready for the fit and report
// routines: the equation in its prepared form (upper case, no blanks), the
// data columns, the evaluation vector and wide bounds.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "expr/compiled_model.hpp"
#include "fit/bounds.hpp"
#include "fit/residuals_jacobian.hpp"
#include "io/console.hpp"
#include "io/screen.hpp"

namespace orvelant::testing {

struct ModelFixture {
  ModelFixture(std::string equation, int nparam_, int nxvar_, std::vector<double> x1_, std::vector<double> y1_,
               std::vector<double> x2_ = {})
      : eqn(std::move(equation)),
        nparam(nparam_),
        nxvar(nxvar_),
        x1(std::move(x1_)),
        y1(std::move(y1_)),
        x2(std::move(x2_)) {
    x2.resize(x1.size(), 0.0);
    x3.assign(x1.size(), 0.0);
    std::vector<double> lo(static_cast<std::size_t>(nparam), -1.0e6), hi(static_cast<std::size_t>(nparam), 1.0e6);
    bounds.reset(nparam, lo, hi);
  }

  // The equation compiled on first use, with C1 = 1; its build's and its
  // evaluations' warnings are written on the screen.
  FitData data() { return FitData{x1, x2, x3, y1, model(), warnings}; }

  const CompiledModel& model() {
    if (!compiled) {
      const double c1 = 1.0;
      auto built = CompiledModel::compile(eqn, nparam, nxvar, std::span<const double>(&c1, 1), warnings);
      if (auto* m = std::get_if<CompiledModel>(&built)) {
        compiled.emplace(std::move(*m));
      } else {
        screen.free({std::get<EquationError>(built).message});
        const double zero = 0.0;
        compiled.emplace(std::get<CompiledModel>(CompiledModel::compile("F=0", 0, 0, std::span<const double>(&zero, 0))));
      }
    }
    return *compiled;
  }

  // P part from the parameters, X part 0, C1 = 1.
  std::vector<double> var(const std::vector<double>& p) const {
    std::vector<double> v(p);
    v.resize(static_cast<std::size_t>(nparam + nxvar), 0.0);
    v.push_back(1.0);
    return v;
  }

  void set_bounds(const std::vector<double>& lo, const std::vector<double>& hi) { bounds.reset(nparam, lo, hi); }

  std::string out() const { return console.out(); }

  struct ScreenWarnings : ModelWarnings {
    explicit ScreenWarnings(Screen& s) : out(s) {}
    void warning(std::string_view text) override { out.free({text}); }
    Screen& out;
  };

  MemoryConsole console{".", {}};
  Screen screen{console};
  ScreenWarnings warnings{screen};
  std::optional<CompiledModel> compiled;
  std::string eqn;
  int nparam;
  int nxvar;
  std::vector<double> x1, y1, x2, x3;
  MaskBounds bounds;
};

}  // namespace orvelant::testing
