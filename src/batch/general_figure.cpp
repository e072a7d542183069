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
  if (r.weighting != "none") in.titles.residual = "weighted residuals (" + r.weighting + ")";
  in.weighted = r.weighting != "none";
  return in;
}

FigureInput global_figure_input(const GeneralResult& r) {
  const JointFit& j = r.joint;
  FigureInput in = general_figure_input(r, 0);
  in.file_name.clear();
  in.x1.clear();
  in.x2.clear();
  in.y.clear();
  for (int d = 0; d < static_cast<int>(r.data.size()); ++d) {
    const DataSet& set = r.data[static_cast<std::size_t>(d)];
    FigureSet f;
    f.name = set.name;
    for (int i = 0; i < set.rows(); ++i) f.rows.push_back(in.x1.size() + static_cast<std::size_t>(i));
    for (int k = 0; k < r.nmodel(); ++k) f.params.push_back(j.value(d, k));
    in.x1.insert(in.x1.end(), set.x1.begin(), set.x1.end());
    in.x2.insert(in.x2.end(), set.x2.begin(), set.x2.end());
    in.y.insert(in.y.end(), set.y.begin(), set.y.end());
    in.file_name += (d ? ", " : "") + set.name;
    in.sets.push_back(std::move(f));
  }
  in.resid = j.wresid;
  // The box gives what all the data sets share; their own values are in the results.
  std::vector<FigureParameter> shared;
  for (int k = 0; k < r.nmodel(); ++k) {
    if (parameter_role(r, k) != "local") shared.push_back(in.parameters[static_cast<std::size_t>(k)]);
  }
  in.parameters = std::move(shared);
  in.parameters_fitted = static_cast<std::size_t>(j.p);
  return in;
}

std::string global_figure(const GeneralResult& r, const FigureOptions& options) {
  return svg_figure(global_figure_input(r), options);
}

std::string general_figure(const GeneralResult& r, int set, const FigureOptions& options) {
  return svg_figure(general_figure_input(r, set), options);
}

}  // namespace orvelant::batch
