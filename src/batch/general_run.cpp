#include "batch/general_run.hpp"

#include <algorithm>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>
#include <functional>

#include "batch/batch_fit.hpp"
#include "batch/profile.hpp"
#include "batch/result_text.hpp"
#include "batch/table_fit.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"
#include "report/fit_report.hpp"

namespace orvelant::batch {
namespace {

std::string lower(std::string_view s) {
  std::string t(s);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

// The parameter (0-based) that a name or P-number names in the model, or none.
std::optional<int> parameter_named(const GeneralResult& r, int nparam, std::string_view name) {
  const std::string n = lower(name);
  for (int k = 0; k < nparam; ++k) {
    if (n == "p" + std::to_string(k + 1) || n == lower(general_meaning(r, k))) return k;
  }
  return std::nullopt;
}

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= s.size()) {
    const std::size_t next = std::min(s.find(sep, at), s.size());
    parts.emplace_back(s.substr(at, next - at));
    at = next + 1;
  }
  return parts;
}

std::optional<double> number_of(std::string_view s) {
  double v = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The parameters (0-based) a name of --share or --fix stands for in the
// model fitted; nullopt when the model has no parameter of that name.
using NamedParameters = std::function<std::optional<std::vector<int>>(std::string_view)>;

// The sharing the options ask for, or the usage error.
std::variant<Sharing, std::string> sharing_of(const BatchConfig& c, const GeneralResult& r, int nparam,
                                              std::span<const DataSet> sets, const NamedParameters& named) {
  Sharing s;
  const auto un = static_cast<std::size_t>(nparam);
  s.shared.assign(un, 0);
  s.fixed.assign(un, 0);
  s.fixed_value.assign(un, 0.0);
  const std::string model = "model " + general_model_key(r) + " (" + general_model_name(r) + ")";
  if (!c.share.empty()) {
    for (const std::string& name : split(c.share, ',')) {
      const auto ks = named(name);
      if (!ks) return "--share names " + (name.empty() ? std::string("an empty parameter") : "\"" + name + "\"") +
                      ", which " + model + " does not have (it has P1 to P" + std::to_string(nparam) + ")";
      for (int k : *ks) s.shared[static_cast<std::size_t>(k)] = 1;
    }
  }
  for (const std::string& f : c.fix) {
    const std::size_t eq = f.find('=');
    const auto ks = eq == std::string::npos ? std::nullopt : named(std::string_view(f).substr(0, eq));
    if (eq == std::string::npos) return "--fix takes NAME=VALUE, not \"" + f + "\"";
    if (!ks) return "--fix names \"" + f.substr(0, eq) + "\", which " + model + " does not have";
    const auto v = number_of(std::string_view(f).substr(eq + 1));
    if (!v) return "--fix " + f + ": the value is not a finite number";
    for (int k : *ks) {
      const auto kk = static_cast<std::size_t>(k);
      for (const DataSet& d : sets) {
        if (*v < d.lo[kk] || *v > d.hi[kk]) {
          return "--fix " + f + ": the value is outside the bounds of P" + std::to_string(k + 1) + " in " + d.name +
                 " [" + number_chars(d.lo[kk]) + ", " + number_chars(d.hi[kk]) + "]";
        }
      }
      s.fixed[kk] = 1;
      s.shared[kk] = 1;
      s.fixed_value[kk] = *v;
    }
  }
  if (std::count(s.fixed.begin(), s.fixed.end(), 1) == nparam) return std::string("--fix holds every parameter of ") + model + ": nothing is left to fit";
  return s;
}

// The data set's weights, or why it is refused.
std::variant<std::vector<double>, std::string> weights_of(const WeightChoice& w, const DataSet& d,
                                                          const std::vector<double>& sd) {
  std::vector<double> weights;
  // The curve's weights come after a first, unweighted fit.
  if (w.kind == Weighting::None || w.kind == Weighting::InverseFit2) return weights;
  if (w.kind == Weighting::InverseSd2) {
    if (sd.size() != d.y.size()) return "it has no " + w.column + " for its rows: the weights are missing";
    for (std::size_t i = 0; i < sd.size(); ++i) {
      if (std::isnan(sd[i])) return "data row " + std::to_string(i + 1) + " has no " + w.column + ": its weight is missing";
      weights.push_back(1.0 / (sd[i] * sd[i]));
    }
    if (const auto bad = weight_problem(weights)) {
      return "the " + w.column + " of data row " + std::to_string(bad->row) + " is " +
             number_chars(sd[static_cast<std::size_t>(bad->row - 1)]) + ": its weight 1/" + w.column +
             "^2 must be finite";
    }
    return weights;
  }
  for (double y : d.y) weights.push_back(w.kind == Weighting::InverseY ? 1.0 / y : 1.0 / (y * y));
  if (const auto bad = weight_problem(weights)) {
    return "the weight " + weighting_text(w) + " of data row " + std::to_string(bad->row) + " is " +
           number_chars(bad->weight) + ": weights must be finite and not negative";
  }
  return weights;
}

// Weighting by the fitted curve: each row weighted by 1/f^2 at the last
// fit's curve and the fit repeated with those weights, until no parameter moves by
// more than kSettled of itself. The weights of the last refit are those
// its errors, its test of sharing and its profile keep.
constexpr int kMostReweightings = 50;
constexpr double kSettled = 1e-9;

bool settled(std::span<const double> before, std::span<const double> after) {
  for (std::size_t e = 0; e < before.size(); ++e) {
    if (!(std::fabs(after[e] - before[e]) <= kSettled * std::max(std::fabs(after[e]), 1e-300))) return false;
  }
  return true;
}

std::optional<std::string> reweight_by_curve(const CompiledModel& model, GeneralResult& r) {
  for (int round = 1; round <= kMostReweightings; ++round) {
    std::size_t row = 0;
    for (DataSet& d : r.data) {
      d.weights.clear();
      for (int i = 0; i < d.rows(); ++i, ++row) {
        const double f = r.joint.ycalc[row];
        if (!(f > 0) || !std::isfinite(f)) {
          return d.name + ": the fitted curve is " + number_chars(f) + " at data row " + std::to_string(i + 1) +
                 ": a weight 1/fit^2 needs a positive fitted rate";
        }
        d.weights.push_back(1.0 / (f * f));
      }
    }
    // Each refit from the data sets' own estimates: one started at the last
    // minimum may find no step that lowers the new sum and stop unconverged.
    const std::vector<double> before = r.joint.params;
    r.joint = fit_jointly(model, r.data, r.sharing);
    r.reweightings = round;
    if (settled(before, r.joint.params)) return std::nullopt;
  }
  return "the weights 1/fit^2 did not settle in " + std::to_string(kMostReweightings) + " refits";
}

std::string verdict_of(const GeneralResult& r) {
  std::string names;
  int count = 0;
  for (std::size_t k = 0; k < r.sharing.shared.size(); ++k) {
    if (!r.sharing.shared[k] || r.sharing.fixed[k]) continue;
    names += std::string(count++ ? ", " : "") + "P" + std::to_string(k + 1);
  }
  if (count == 0) return "nothing is shared but the fixed parameters";
  const std::string p = number_chars(r.p_value, std::chars_format::general, 3);
  if (r.p_value < 0.05) return names + (count > 1 ? " differ" : " differs") + " between the data sets, p = " + p;
  return "the data sets share " + names + " (p = " + p + ")";
}

std::vector<Limits> asymptotic_limits(const JointFit& j, double t) {
  std::vector<Limits> l;
  for (std::size_t e = 0; e < j.params.size(); ++e) {
    const double hw = j.errors.abandoned ? NAN : t * j.errors.separ[e];
    l.push_back({j.params[e] - hw, j.params[e] + hw, !j.errors.abandoned});
  }
  return l;
}

// The profile limits of every entry of the fit's vector, by refits with it held.
std::vector<Limits> profile_of(const CompiledModel& model, const GeneralResult& r, double t) {
  const JointFit& j = r.joint;
  const int dof = j.n - j.p;
  const double threshold = j.ssr * (1.0 + t * t / dof);
  std::vector<Limits> limits;
  for (std::size_t e = 0; e < j.params.size(); ++e) {
    const auto held = static_cast<int>(e);
    ProfileSsr ssr_at = [&](double value) {
      std::vector<double> start = j.params;
      start[e] = value;
      return fit_jointly(model, r.data, r.sharing, start, held).ssr;
    };
    const double se = j.errors.abandoned ? 0.0 : j.errors.separ[e];
    const double step = std::isfinite(se) && se > 0 ? se : std::max(std::fabs(j.params[e]), 1.0) * 1e-3;
    int refits = 0;
    const ProfileSide lo = profile_side(ssr_at, j.params[e], j.ssr, step, false, j.lo[e], threshold, refits);
    const ProfileSide hi = profile_side(ssr_at, j.params[e], j.ssr, step, true, j.hi[e], threshold, refits);
    limits.push_back({lo.kind == SideKind::Limit ? lo.value : NAN, hi.kind == SideKind::Limit ? hi.value : NAN,
                      lo.kind == SideKind::Limit && hi.kind == SideKind::Limit});
  }
  return limits;
}

// A data file, or a table's group, read as a data set: the outcome of its
// own fit (its rows, estimates and bounds), and a table's standard deviations.
struct ReadSet {
  FileOutcome outcome;
  std::vector<double> sd;
  std::string figure_name;
  // A table's group compared among the six: its fits come with each
  // candidate, self-started on its rows.
  std::shared_ptr<const TableGroupJob> group;
  std::string table;
  bool usable() const { return outcome.fitted || group; }
};

// A table's group by its table and its group columns' values.
std::string set_name(const Job& j) {
  std::string n = j.source.name;
  if (!j.group) return n;
  for (const auto& [column, value] : j.group->group) n += " " + column + "=" + value;
  return n;
}

// The data set of a fitted file: its rows as read, its estimates and bounds.
DataSet data_set_of(const FileOutcome& o) {
  DataSet d;
  d.name = o.name;
  d.x1 = o.read.rows.x1;
  d.x2 = o.read.rows.x2;
  d.x3 = o.read.rows.x3;
  d.y = o.read.rows.y;
  d.pinit = o.read.pinit;
  d.lo = o.read.lo;
  d.hi = o.read.hi;
  return d;
}

// One general fit of the data sets read from the outcomes (all of one model),
// sharing as the options ask or, for a rival model, as given.
GeneralResult fit_general(const BatchConfig& c, const std::vector<ReadSet>& read, bool global,
                          std::optional<std::string>& usage, const std::optional<Sharing>& given = std::nullopt,
                          const NamedParameters& named = {}) {
  std::vector<FileOutcome> files;
  for (const ReadSet& r : read) files.push_back(r.outcome);
  GeneralResult r;
  r.global = global;
  r.weighting = weighting_text(*weight_choice(c.weight));
  r.name = global ? "global" : files.front().name;
  for (const FileOutcome& o : files) r.sets.push_back(o.name);
  for (const ReadSet& f : read) r.figure_names.push_back(f.figure_name);
  r.modelno = files.front().read.modelno;
  r.law = files.front().read.law;
  for (const FileOutcome& o : files) {
    if (model_key(o.read) != general_model_key(r)) {
      r.message = "the data sets are not all of one model: " + files.front().name + " has model " +
                  general_model_key(r) + ", " + o.name + " model " + model_key(o.read);
      return r;
    }
  }
  const WeightChoice w = *weight_choice(c.weight);
  for (std::size_t f = 0; f < files.size(); ++f) {
    const FileOutcome& o = files[f];
    DataSet d = data_set_of(o);
    auto weights = weights_of(w, d, read[f].sd);
    if (const std::string* why = std::get_if<std::string>(&weights)) {
      r.message = o.name + ": " + *why;
      return r;
    }
    d.weights = std::get<std::vector<double>>(weights);
    int left = 0;
    r.data.push_back(without_zero_weights(d, left));
    r.left_out.push_back(left);
    if (r.data.back().rows() <= 0) {
      r.message = o.name + ": every row has weight zero";
      return r;
    }
  }
  const int nparam = files.front().read.nparam;
  const NamedParameters own_names = [&](std::string_view name) -> std::optional<std::vector<int>> {
    if (const auto k = parameter_named(r, nparam, name)) return std::vector<int>{*k};
    return std::nullopt;
  };
  auto sharing = given ? std::variant<Sharing, std::string>(*given)
                       : sharing_of(c, r, nparam, r.data, named ? named : own_names);
  if (const std::string* why = std::get_if<std::string>(&sharing)) {
    usage = *why;
    return r;
  }
  r.sharing = std::get<Sharing>(sharing);
  if (const auto k = empty_shared_bounds(r.data, r.sharing)) {
    r.message = "the data sets' bounds of the shared P" + std::to_string(*k + 1) + " do not overlap";
    return r;
  }

  RunRecord work = prepared_record(files.front().read);
  const std::string equation = definition_of(files.front().read).equation;
  const auto prepared = prepare_equation(pad_to(equation, std::max<std::size_t>(512, equation.size())));
  if (std::holds_alternative<PreparedEquation>(prepared)) work.eqntext = std::get<PreparedEquation>(prepared).letters;
  const auto compiled = compile_record_model(work);
  if (!std::holds_alternative<CompiledModel>(compiled)) {
    r.message = "the model equation could not be prepared";
    return r;
  }
  const CompiledModel& model = std::get<CompiledModel>(compiled);
  r.joint = fit_jointly(model, r.data, r.sharing);
  if (w.kind == Weighting::InverseFit2 && r.joint.n - r.joint.p >= 1) {
    if (auto why = reweight_by_curve(model, r)) {
      r.message = *why;
      return r;
    }
  }
  if (r.joint.n - r.joint.p < 1) {
    r.message = "the data sets have " + std::to_string(r.joint.n) + " rows, not more than the fit's " +
                std::to_string(r.joint.p) + " parameters";
    return r;
  }
  const int dof = r.joint.n - r.joint.p;
  r.t = boost::math::quantile(boost::math::students_t_distribution<double>(dof), 0.975);
  r.asymptotic = asymptotic_limits(r.joint, r.t);
  if (c.profile) r.profile = profile_of(model, r, r.t);
  if (global) {
    r.test = test_sharing(model, r.data, r.sharing, r.joint);
    const SharingTest& t = *r.test;
    if (t.df_num > 0 && t.df_den > 0 && std::isfinite(t.f)) {
      const boost::math::fisher_f_distribution<double> fd(t.df_num, t.df_den);
      r.p_value = t.f <= 0 ? 1.0 : boost::math::cdf(boost::math::complement(fd, t.f));
    }
    r.verdict = verdict_of(r);
  }
  r.fitted = true;
  return r;
}

// The data sets as a rival model reads them: its estimates and bounds from
// the parameters that mean the same, as a comparison of one file takes them.
std::vector<ReadSet> rival_sets(std::vector<ReadSet> sets, int model) {
  for (ReadSet& set : sets) {
    ReadFile& read = set.outcome.read;
    const int own = read.modelno;
    std::vector<double> pinit, lo, hi;
    for (const ParameterSource& s : parameter_sources(own, model)) {
      const auto from = static_cast<std::size_t>(s.from - 1);
      pinit.push_back(s.from == 0 ? s.estimate : read.pinit[from]);
      lo.push_back(s.from == 0 ? s.lo : read.lo[from]);
      hi.push_back(s.from == 0 ? s.hi : read.hi[from]);
    }
    read.modelno = model;
    read.nparam = npar(model).nparam;
    read.pinit = std::move(pinit);
    read.lo = std::move(lo);
    read.hi = std::move(hi);
  }
  return sets;
}

// A rival's sharing: a parameter is shared where the one it takes its
// estimate from is, and held where that one is held and means the same
// (a competitive Ki held says nothing of an uncompetitive one).
Sharing rival_sharing(const Sharing& own, int own_model, int model) {
  Sharing s;
  const auto sources = parameter_sources(own_model, model);
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const int from = sources[k].from - 1;
    const auto f = static_cast<std::size_t>(from);
    const bool held = from >= 0 && own.fixed[f] &&
                      catalogue_model(model).kinds[k] == catalogue_model(own_model).kinds[f];
    s.shared.push_back(from >= 0 ? own.shared[f] : 0);
    s.fixed.push_back(held ? 1 : 0);
    s.fixed_value.push_back(held ? own.fixed_value[f] : 0.0);
  }
  return s;
}

// A general fit as a candidate of the ranking: its parameter count, weighted
// SSR and AICc are what the ranking and its tests take.
CandidateFit candidate_of(const GeneralResult& r, int model, bool own) {
  CandidateFit c;
  c.model = model;
  c.own = own;
  c.k = r.joint.p;
  c.fitted = r.fitted;
  c.message = r.message;
  if (!r.fitted) return c;
  c.result.stats.ssr = r.joint.ssr;
  c.result.stats.aicc = r.joint.aicc;
  c.result.fit.ending = r.joint.fit.ending;
  c.result.polish.ran = r.joint.polished;
  c.result.polish.held = r.joint.at_bound;
  return c;
}

// The model the data sets were fitted with, as a comparison by definitions
// takes it; none when the six are compared among themselves by number.
std::optional<RivalModel> own_rival(const BatchConfig& c, int modelno) {
  const ModelChoice& choice = c.tables.choice;
  if (choice.by_definition() && choice.definition) {
    return RivalModel{choice.law ? law_key(choice.law->name) : 0, choice.law ? std::string(choice.law->name) : "equation",
                      choice.law, *choice.definition};
  }
  if (!c.compare_with.empty() && modelno >= 1 && modelno <= kModelCount) return rival_of(rate_law(modelno), 0.0);
  return std::nullopt;
}

// The data sets as a rival given by its definition reads them, or why it
// cannot: its estimates and bounds from the parameter of the same name, else
// from its self-start on each data set's rows.
std::variant<std::vector<ReadSet>, std::string> rival_sets_by_name(std::vector<ReadSet> sets, const RivalModel& rival,
                                                                    const RivalModel& own) {
  const auto law = std::make_shared<const ModelDefinition>(rival.definition);
  for (ReadSet& set : sets) {
    ReadFile& read = set.outcome.read;
    if (read.nxvar != rival.definition.nxvar) return std::string("the model needs other columns than the file has");
    std::vector<double> pinit, lo, hi;
    if (auto why = rival_estimates(rival, own, read, pinit, lo, hi)) return set.outcome.name + ": " + *why;
    read.modelno = 0;
    read.law = law;
    read.nparam = rival.definition.nparam;
    read.pinit = std::move(pinit);
    read.lo = std::move(lo);
    read.hi = std::move(hi);
  }
  return sets;
}

// A rival's sharing by name: shared where the own model's parameter of the
// same name is, held at its value where that one is held.
Sharing sharing_by_name(const Sharing& given, const RivalModel& own, const RivalModel& rival) {
  Sharing s;
  const auto& names = own.definition.names;
  for (const std::string& name : rival.definition.names) {
    const auto j = static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    const bool has = j < names.size() && j < given.shared.size();
    s.shared.push_back(has ? given.shared[j] : 0);
    s.fixed.push_back(has ? given.fixed[j] : 0);
    s.fixed_value.push_back(has ? given.fixed_value[j] : 0.0);
  }
  return s;
}

// A candidate of a comparison: its key in the ranking and, when it is
// given by its definition, how the results name it.
struct RankedModel {
  int key = 0;
  std::optional<RivalModel> model;
};

// The data sets' own fit with its rivals fitted the same way and ranked.
// The rule of taking the own fit over: the six among themselves (by_name
// null) by their parameters' meaning, each rival's estimates, bounds and
// sharing from the parameter it takes its estimate from; the rivals of a law
// beyond the six, of a user's equation or of --compare-with by parameter
// name, the own model being by_name.
GeneralResult compare_fitted(const BatchConfig& c, const std::vector<ReadSet>& sets, bool global,
                             const RivalModel* by_name, std::optional<std::string>& usage) {
  GeneralResult own = fit_general(c, sets, global, usage);
  if (usage || !own.fitted) return own;
  Comparison cmp;
  cmp.name = own.name;
  cmp.compared = true;
  if (by_name) cmp.nestings = nestings_by_key();
  cmp.own_model = by_name ? by_name->key : own.modelno;
  cmp.rows = own.joint.n;
  std::vector<RankedModel> candidates;
  if (by_name) {
    for (RivalModel& m : rivals_of(*by_name, c.assay.enzyme, c.compare_with)) candidates.push_back({m.key, std::move(m)});
  } else {
    for (int m : candidate_models(own.modelno)) candidates.push_back({m, std::nullopt});
  }
  for (const RankedModel& model : candidates) {
    GeneralResult rival;
    const bool is_own = model.key == cmp.own_model;
    if (!is_own) {
      auto read = by_name ? rival_sets_by_name(sets, *model.model, *by_name)
                          : std::variant<std::vector<ReadSet>, std::string>(rival_sets(sets, model.key));
      if (const std::string* why = std::get_if<std::string>(&read)) {
        rival.message = *why;
      } else {
        const Sharing sharing = by_name ? sharing_by_name(own.sharing, *by_name, *model.model)
                                        : rival_sharing(own.sharing, own.modelno, model.key);
        rival = fit_general(c, std::get<std::vector<ReadSet>>(read), global, usage, sharing);
        if (usage) return own;
        if (rival.message.empty() && !rival.fitted) rival.message = "could not be fitted";
      }
    }
    CandidateFit candidate = candidate_of(is_own ? own : rival, model.key, is_own);
    if (model.model) {
      candidate.label = model.model->label;
      candidate.definition = std::make_shared<const ModelDefinition>(model.model->definition);
    }
    cmp.candidates.push_back(std::move(candidate));
    if (is_own) continue;
    rival.candidate = model.key;
    own.rivals.push_back(std::move(rival));
  }
  rank_and_judge(cmp);
  own.ranking = std::move(cmp);
  return own;
}

GeneralResult compare_any(const BatchConfig& c, const std::vector<ReadSet>& sets, bool global,
                          std::optional<std::string>& usage) {
  const auto own = own_rival(c, sets.front().outcome.read.modelno);
  return compare_fitted(c, sets, global, own ? &*own : nullptr, usage);
}

// Pn names a candidate's Pn; a name, its parameters of that meaning.
std::vector<int> candidate_parameters(int model, std::string_view name) {
  const std::string n = lower(name);
  for (int k = 0; k < npar(model).nparam; ++k) {
    if (n == "p" + std::to_string(k + 1)) return {k};
  }
  return parameters_meaning(model, name);
}

// The usage error when a name of --share or --fix stands for no parameter of any candidate.
std::optional<std::string> unknown_names(const BatchConfig& c, const std::vector<int>& models) {
  std::string listed;
  for (std::size_t m = 0; m < models.size(); ++m) listed += (m ? ", " : "") + std::to_string(models[m]);
  const auto none_has = [&](std::string_view name) {
    return std::all_of(models.begin(), models.end(), [&](int m) { return candidate_parameters(m, name).empty(); });
  };
  const std::string which = ", which none of the candidate models (" + listed + ") has";
  if (!c.share.empty()) {
    for (const std::string& name : split(c.share, ',')) {
      if (none_has(name)) {
        return "--share names " + (name.empty() ? std::string("an empty parameter") : "\"" + name + "\"") + which;
      }
    }
  }
  for (const std::string& f : c.fix) {
    const std::size_t eq = f.find('=');
    if (eq != std::string::npos && none_has(std::string_view(f).substr(0, eq))) {
      return "--fix names \"" + f.substr(0, eq) + "\"" + which;
    }
  }
  return std::nullopt;
}

// A data set refused before its fit, as the results show it.
GeneralResult refused_set(const FileOutcome& o) {
  GeneralResult r;
  r.name = o.name;
  r.sets = {o.name};
  r.message = o.message;
  return r;
}

// Data sets of no model (a table's or plate's groups) compared among the
// six of their columns: each candidate self-started on every data set,
// fitted with the same weights, shared and held by meaning (a candidate
// without the parameter named shares nothing there), and ranked. The result
// is the verdict's model's fit, with the others as its rivals. A group no
// candidate can fit is left out of a global comparison and added to
// left_out, as a group a chosen model cannot fit is left out of its fit.
GeneralResult compare_groups(const BatchConfig& c, const std::vector<ReadSet>& sets, bool global,
                             std::optional<std::string>& usage, std::vector<GeneralResult>& left_out) {
  GeneralResult refused;
  refused.name = global ? "global" : sets.front().outcome.name;
  refused.global = global;
  for (const ReadSet& set : sets) refused.sets.push_back(set.outcome.name);
  const bool inhibited = !sets.front().group->i.empty();
  for (const ReadSet& set : sets) {
    if (set.group->i.empty() == inhibited) {
      refused.message = "the data sets' columns differ: " + sets.front().outcome.name +
                        (inhibited ? " has an inhibitor column, " : " has no inhibitor column, ") +
                        set.outcome.name + (inhibited ? " has none" : " has one");
      return refused;
    }
  }
  std::vector<int> models;
  for (int m = 1; m <= kModelCount; ++m) {
    if ((catalogue_model(m).nxvar >= 2) == inhibited) models.push_back(m);
  }
  if ((usage = unknown_names(c, models))) return refused;
  // Every candidate's own fit of every group: its self-started estimates and bounds.
  std::vector<std::vector<ReadSet>> read(models.size(), sets);
  for (std::size_t m = 0; m < models.size(); ++m) {
    TableConfig one = c.tables;
    one.model = models[m];
    for (std::size_t f = 0; f < sets.size(); ++f) {
      ReadSet& set = read[m][f];
      set.outcome = fit_table_group(set.table, *set.group, one, false);
      set.outcome.name = sets[f].outcome.name;
    }
  }
  if (global) {
    std::vector<std::size_t> kept;
    for (std::size_t f = 0; f < sets.size(); ++f) {
      const bool any = std::any_of(read.begin(), read.end(), [f](const auto& r) { return r[f].outcome.fitted; });
      if (any) {
        kept.push_back(f);
      } else {
        left_out.push_back(refused_set(read.front()[f].outcome));
      }
    }
    if (kept.size() < 2) {
      refused.message = "fewer than two of the data sets could be read";
      refused.sets.clear();
      return refused;
    }
    refused.sets.clear();
    for (std::size_t f : kept) refused.sets.push_back(sets[f].outcome.name);
    for (auto& r : read) {
      std::vector<ReadSet> k;
      for (std::size_t f : kept) k.push_back(std::move(r[f]));
      r = std::move(k);
    }
  }
  Comparison cmp;
  cmp.name = refused.name;
  std::vector<GeneralResult> fits;
  for (std::size_t m = 0; m < models.size(); ++m) {
    const int model = models[m];
    GeneralResult fit = refused;
    for (const ReadSet& set : read[m]) {
      if (!set.outcome.fitted && fit.message.empty()) {
        fit.message = (global ? set.outcome.name + ": " : "") + set.outcome.message;
      }
    }
    if (fit.message.empty()) {
      fit = fit_general(c, read[m], global, usage, std::nullopt, [model](std::string_view name) {
        return std::optional<std::vector<int>>(candidate_parameters(model, name));
      });
      if (usage) {
        if (usage->starts_with("--fix ") && usage->find("outside the bounds") != std::string::npos) {
          *usage += " (self-started for model " + std::to_string(model) + ")";
        }
        return refused;
      }
      if (fit.message.empty() && !fit.fitted) fit.message = "could not be fitted";
    }
    cmp.candidates.push_back(candidate_of(fit, model, false));
    fit.candidate = model;
    fits.push_back(std::move(fit));
  }
  for (const GeneralResult& fit : fits) {
    if (fit.fitted) {
      cmp.rows = fit.joint.n;
      break;
    }
  }
  rank_and_judge(cmp);
  std::size_t best = fits.size();
  for (std::size_t k = 0; k < fits.size(); ++k) {
    if (cmp.verdict.best && cmp.candidates[k].model == *cmp.verdict.best) best = k;
  }
  if (best == fits.size()) {
    for (const GeneralResult& fit : fits) {
      if (refused.message.empty()) refused.message = fit.message;
    }
    if (refused.message.empty()) refused.message = "no candidate model could be fitted";
    return refused;
  }
  cmp.compared = true;
  cmp.own_model = *cmp.verdict.best;
  cmp.candidates[best].own = true;
  GeneralResult own = std::move(fits[best]);
  for (std::size_t k = 0; k < fits.size(); ++k) {
    if (k != best) own.rivals.push_back(std::move(fits[k]));
  }
  own.ranking = std::move(cmp);
  return own;
}

}  // namespace

bool wants_general(const BatchConfig& config) {
  return config.global || config.weight != "none" || !config.fix.empty();
}

GeneralRun run_general(const BatchConfig& config, const JobList& jobs) {
  GeneralRun run;
  std::vector<ReadSet> files;
  // The options are checked against the jobs before anything is fitted.
  if (config.tables.sd) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const Job j = jobs[i];
      if (!j.group && !j.refusal) {
        run.usage_error = "--weight " + config.weight + " needs a table with a column of standard deviations: " +
                          j.source.name + " is a data file, which has no weights";
        return run;
      }
    }
  }
  if (config.global && jobs.size() < 2) {
    run.usage_error = "--global fits several data sets together, and " +
                      std::string(jobs.size() == 0 ? "none was" : "one data set was") + " given";
    return run;
  }
  // A table's groups name no model: a comparison fits each candidate to them.
  const bool groups_compared = config.compare && !config.tables.choice.chosen();
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const Job j = jobs[i];
    ReadSet r;
    FileOutcome& o = r.outcome;
    if (j.group && groups_compared && !j.refusal) {
      r.group = j.group;
      r.table = j.source.name;
      o.group = j.group->group;
    } else {
      o = fit_job(j, config, false);
    }
    // A plate's rates carry their standard errors: those are the sd a table's column would give.
    if (j.group && !j.refusal) r.sd = !j.group->sd.empty() ? j.group->sd : j.group->se;
    o.name = set_name(j);
    r.figure_name = std::string(jobs.figure_name(i));
    files.push_back(std::move(r));
  }
  try {
    if (!config.global) {
      for (const ReadSet& f : files) {
        if (!f.usable()) {
          run.results.push_back(refused_set(f.outcome));
        } else if (f.group) {
          run.results.push_back(compare_groups(config, {f}, false, run.usage_error, run.results));
        } else {
          run.results.push_back(config.compare ? compare_any(config, {f}, false, run.usage_error)
                                               : fit_general(config, {f}, false, run.usage_error));
        }
        if (run.usage_error) return run;
      }
      return run;
    }
    std::vector<ReadSet> sets;
    for (const ReadSet& f : files) {
      if (f.usable()) {
        sets.push_back(f);
      } else {
        run.results.push_back(refused_set(f.outcome));
      }
    }
    if (sets.size() < 2) {
      GeneralResult r;
      r.name = "global";
      r.global = true;
      r.message = "fewer than two of the data sets could be read";
      run.results.push_back(r);
      return run;
    }
    const auto grouped = std::count_if(sets.begin(), sets.end(), [](const ReadSet& f) { return f.group != nullptr; });
    if (grouped > 0 && grouped < static_cast<std::ptrdiff_t>(sets.size())) {
      run.usage_error = "--compare with --global fits a table's or plate's groups, or data files, not both: "
                        "the groups name no model and the data files do";
      return run;
    }
    if (grouped > 0) {
      GeneralResult compared = compare_groups(config, sets, true, run.usage_error, run.results);
      run.results.push_back(std::move(compared));
    } else {
      run.results.push_back(config.compare ? compare_any(config, sets, true, run.usage_error)
                                           : fit_general(config, sets, true, run.usage_error));
    }
  } catch (const std::exception& e) {
    GeneralResult r;
    r.name = config.global ? "global" : "";
    r.message = std::string("could not be fitted: ") + e.what();
    run.results.push_back(r);
  }
  return run;
}

}  // namespace orvelant::batch
