/*
 * Turns a weighted or joint fit into the input of an SVG figure, for one data set or for all of
 * them together. The one-set builder cuts that set's rows out of the joint fit and adds its
 * parameters and the fit's totals. The builder for all data sets starts from the figure of set 0,
 * keeps its heading and totals, and replaces the rows, residuals and parameter box. Both finish
 * with the ranked rivals, which also rename the solid curve, so that step follows the setting of
 * the fitted name.
 */
#include "batch/general_figure.hpp"

#include <algorithm>
#include <utility>

#include "batch/result_text.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {
namespace {

// A compared fit's candidates beside its own: the solid curves named with
// their place in the ranking, and dashed the most_rivals best of the others
// by AICc, each with its own parameters of data set `set`, or of every data
// set for the figure of them all (set < 0).
void add_rivals(FigureInput& in, const GeneralResult& r, int set, std::size_t most_rivals) {
  if (!r.ranking) return;
  const Comparison& cmp = *r.ranking;
  const auto own = std::find_if(cmp.candidates.begin(), cmp.candidates.end(), [](const CandidateFit& c) { return c.own; });
  // An unranked own fit has no AICc difference to show, so the figure keeps the plain model name
  // and gets no rivals.
  if (own == cmp.candidates.end() || !own->ranked) return;
  in.fitted.name = model_label(*own);
  in.fitted.delta_aicc = own->delta_aicc;
  std::vector<std::pair<const CandidateFit*, const GeneralResult*>> others;
  for (const GeneralResult& rival : r.rivals) {
    const CandidateFit* c = cmp.candidate(rival.candidate);
    // The loop below indexes a rival's parameters by this fit's data sets, so a rival with another
    // number of them is passed over.
    if (c && c->ranked && !c->own && rival.fitted && rival.data.size() == r.data.size()) others.push_back({c, &rival});
  }
  // The stable sort leaves rivals of equal AICc difference in the order they were fitted.
  std::stable_sort(others.begin(), others.end(),
                   [](const auto& a, const auto& b) { return a.first->delta_aicc < b.first->delta_aicc; });
  for (const auto& [c, rival] : others) {
    // With most_rivals 2 and five others, two are drawn and three are counted as left out.
    if (in.rivals.size() >= most_rivals) {
      ++in.rivals_left_out;
      continue;
    }
    FigureModel m{rival->modelno, model_label(*c), {}, c->delta_aicc, false, rival->law, {}};
    for (int d = 0; d < static_cast<int>(r.data.size()); ++d) {
      std::vector<double> params;
      for (int k = 0; k < rival->nmodel(); ++k) params.push_back(rival->joint.value(d, k));
      // The figure of all data sets passes -1, so params then holds set 0's values. The copy must
      // come before the move below empties the vector.
      if (d == std::max(set, 0)) m.params = params;
      if (set < 0) m.set_params.push_back(std::move(params));
    }
    in.rivals.push_back(std::move(m));
  }
}

}  // namespace

FigureInput general_figure_input(const GeneralResult& r, int set, std::size_t most_rivals) {
  const JointFit& j = r.joint;
  const DataSet& d = r.data[static_cast<std::size_t>(set)];
  // Residuals of all data sets lie end to end in the joint fit: after a first set of 8 rows, a
  // second of 10 takes residuals 8 to 17.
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
    // Standard errors and limits belong to entries of the fitted vector, not to model parameters.
    // A held parameter has no entry, and its index is negative.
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
  // Tests the fit's own ending, not its text, so a fit that converged at a bound is not marked
  // unconverged.
  if (j.fit.ending != FitEnding::Converged) in.unconverged = in.ending;
  in.errors_abandoned = j.errors.abandoned;
  if (r.weighting != "none") in.titles.residual = "weighted residuals (" + r.weighting + ")";
  in.weighted = r.weighting != "none";
  add_rivals(in, r, set, most_rivals);
  return in;
}

FigureInput global_figure_input(const GeneralResult& r, std::size_t most_rivals) {
  const JointFit& j = r.joint;
  FigureInput in = general_figure_input(r, 0, 0);
  // The call above allowed no rivals and so counted them as left out; without this reset they
  // would be counted twice.
  in.rivals_left_out = 0;
  add_rivals(in, r, -1, most_rivals);
  in.file_name.clear();
  in.x1.clear();
  in.x2.clear();
  in.y.clear();
  for (int d = 0; d < static_cast<int>(r.data.size()); ++d) {
    const DataSet& set = r.data[static_cast<std::size_t>(d)];
    FigureSet f;
    f.name = set.name;
    // The indices must be taken before this set's rows are appended, while the size of x1 is still
    // its first row.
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
    // The box was built from set 0, whose value of a shared or fixed parameter holds for every
    // set; its local values do not.
    if (parameter_role(r, k) != "local") shared.push_back(in.parameters[static_cast<std::size_t>(k)]);
  }
  in.parameters = std::move(shared);
  in.parameters_fitted = static_cast<std::size_t>(j.p);
  return in;
}

std::string global_figure(const GeneralResult& r, const FigureOptions& options, std::size_t most_rivals) {
  return svg_figure(global_figure_input(r, most_rivals), options);
}

std::string general_figure(const GeneralResult& r, int set, const FigureOptions& options, std::size_t most_rivals) {
  return svg_figure(general_figure_input(r, set, most_rivals), options);
}

}  // namespace orvelant::batch
