#include "batch/general_figure.hpp"

#include "batch/result_text.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {

FigureInput general_figure_input(const GeneralResult& r, int set) {
  const JointFit& j = r.joint;
  const DataSet& d = r.data[static_cast<std::size_t>(set)];
  const auto start = static_cast<std::size_t>(j.layout.row_start[static_cast<std::size_t>(set)]);
  FigureInput in;
  in.heading = general_model_name(r) + (r.global ? " (global fit of " + std::to_string(r.sets.size()) + " data sets)" : "");
  in.file_name = d.name;
  in.x1 = d.x1;
  in.x2 = d.x2;
  in.y = d.y;
  in.resid.assign(j.wresid.begin() + static_cast<std::ptrdiff_t>(start),
                  j.wresid.begin() + static_cast<std::ptrdiff_t>(start) + d.rows());
  in.fitted.modelno = r.modelno;
  in.fitted.law = r.law;
  in.fitted.name = general_model_name(r);
  in.fitted.own = true;
  for (int k = 0; k < r.nmodel(); ++k) {
    in.fitted.params.push_back(j.value(set, k));
    FigureParameter p;
    const std::string meaning = general_meaning(r, k);
    p.name = meaning.empty() ? "P" + std::to_string(k + 1) : std::string(meaning);
    if (parameter_role(r, k) == "shared") p.name += " (shared)";
    p.value = j.value(set, k);
    const int e = j.layout.index[static_cast<std::size_t>(set)][static_cast<std::size_t>(k)];
    if (e < 0) {
      p.mark = ParameterMark::Fixed;
    } else if (!j.errors.abandoned) {
      p.se = j.se(set, k);
      const Limits& l = r.asymptotic[static_cast<std::size_t>(e)];
      p.limits = std::pair{LimitSide{LimitSide::Value, l.lower}, LimitSide{LimitSide::Value, l.upper}};
    }
    in.parameters.push_back(std::move(p));
  }
  in.rsq = j.rsq;
  in.ssr = j.ssr;
  in.stderror = j.rse;
  in.aicc = j.aicc;
  in.ending = general_ending(r);
  if (j.fit.ending != FitEnding::Converged) in.unconverged = in.ending;
  in.errors_abandoned = j.errors.abandoned;
  if (r.weighting != "none") in.titles.residual = "weighted residual (" + r.weighting + ")";
  return in;
}

std::string general_figure(const GeneralResult& r, int set, const FigureOptions& options) {
  return svg_figure(general_figure_input(r, set), options);
}

}  // namespace orvelant::batch
