/*
 * Puts a general fit into the words its reports use: the weighting, the model, its parameters, the
 * ending and the entries of the fitted vector. Entry labels are found by searching the joint
 * layout back to a data set and parameter, then adding the parameter's meaning in the model.
 */
#include "batch/general_result.hpp"

#include <algorithm>

#include "batch/read_file.hpp"
#include "batch/result_text.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {

std::optional<WeightChoice> weight_choice(std::string_view text) {
  if (text == "none") return WeightChoice{Weighting::None, {}};
  if (text == "y") return WeightChoice{Weighting::InverseY, {}};
  if (text == "y2") return WeightChoice{Weighting::InverseY2, {}};
  if (text == "fit") return WeightChoice{Weighting::InverseFit2, {}};
  if (text == "sd") return WeightChoice{Weighting::InverseSd2, "sd"};
  // A bare "sd:" names no column and is refused; "sd:err" takes the column err.
  if (text.starts_with("sd:") && text.size() > 3) return WeightChoice{Weighting::InverseSd2, std::string(text.substr(3))};
  return std::nullopt;
}

std::string weighting_text(const WeightChoice& w) {
  switch (w.kind) {
    case Weighting::None: return "none";
    case Weighting::InverseY: return "1/y";
    case Weighting::InverseY2: return "1/y^2";
    case Weighting::InverseSd2: return "1/" + w.column + "^2";
    case Weighting::InverseFit2: return "1/fit^2";
  }
  return "none";
}

EntryOf entry_of(const GeneralResult& r, int entry) {
  const GlobalLayout& g = r.joint.layout;
  for (int d = 0; d < g.nsets(); ++d) {
    for (int k = 0; k < g.nmodel; ++k) {
      // A shared parameter has the same entry in several data sets, so the search stops at the
      // first of them and its set number carries no meaning.
      if (g.index[static_cast<std::size_t>(d)][static_cast<std::size_t>(k)] == entry) {
        return {d, k, r.sharing.shared[static_cast<std::size_t>(k)] != 0};
      }
    }
  }
  // An entry not in the layout comes back as set 0, parameter 0, not shared, which looks like a
  // real answer; callers must pass a valid entry.
  return {};
}

std::string entry_label(const GeneralResult& r, int entry) {
  const EntryOf e = entry_of(r, entry);
  const std::string p = parameter_label(r, e.k);
  return e.shared || !r.global ? p : p + " [" + r.sets[static_cast<std::size_t>(e.set)] + "]";
}

namespace {

// The naming functions take a file as read, so this fills in the model number and law alone; its
// rows, estimates and bounds stay empty.
ReadFile model_view(const GeneralResult& r) {
  ReadFile f;
  f.modelno = r.modelno;
  f.law = r.law;
  return f;
}

}  // namespace

std::string general_model_name(const GeneralResult& r) { return model_title(model_view(r)); }
std::string general_model_key(const GeneralResult& r) { return model_key(model_view(r)); }
std::string general_meaning(const GeneralResult& r, int k) { return parameter_name(model_view(r), k); }

std::string parameter_label(const GeneralResult& r, int k) {
  const std::string meaning = general_meaning(r, k);
  const std::string p = "P" + std::to_string(k + 1);
  return meaning.empty() ? p : p + " (" + std::string(meaning) + ")";
}

std::string general_ending(const GeneralResult& r) {
  const JointFit& j = r.joint;
  const bool held = std::find(j.at_bound.begin(), j.at_bound.end(), 1) != j.at_bound.end();
  // A fit that stopped for another reason keeps that ending's name even with entries held at a
  // bound.
  if (j.polished && held && j.fit.ending == FitEnding::Converged) return "converged_at_bound";
  return std::string(ending_name(j.fit.ending));
}

std::string_view parameter_role(const GeneralResult& r, int k) {
  const auto kk = static_cast<std::size_t>(k);
  // Fixed is tested first because a held parameter can be flagged as shared too.
  return r.sharing.fixed[kk] ? "fixed" : r.sharing.shared[kk] ? "shared" : "local";
}

}  // namespace orvelant::batch
