// The JSON formats: one array, an object per file (or per comparison), each
// indented as its own document; or JSON Lines, each object on a line of its
// own, so parts of a run join by concatenation. The framing is the
// writers' alone.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>

#include "batch/fit_warnings.hpp"
#include "batch/polish.hpp"
#include "batch/result_text.hpp"
#include "batch/general_result.hpp"
#include "batch/result_writer.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"
#include "record/version.hpp"

namespace orvelant::batch {
namespace {

using Json = nlohmann::ordered_json;

// JSON has no NaN or infinity: the library writes those as null, so numbers
// go in as they are.

std::string pname(std::size_t k) { return "P" + std::to_string(k + 1); }

// profile_lo95 and profile_hi95: a number, or null for an open side, one
// not found or not asked for; profile_lo95_open and profile_hi95_open say
// which sides are open (null when not profiled).
void add_profile(Json& parameter, const FileOutcome& o, std::size_t k) {
  // Lower side first, then upper. The ordered JSON type keeps insertion order, so each parameter
  // gets profile_lo95, profile_lo95_open, profile_hi95, profile_hi95_open in that sequence.
  for (bool upper : {false, true}) {
    Json v = nullptr;
    Json open = nullptr;
    // A parameter beyond the end of the profile's list is treated like one without a profile: v
    // and open stay null and both keys are still written, so the set of keys doesn't depend on
    // profiling.
    if (o.profile && k < o.profile->params.size()) {
      const ProfileSide& side = upper ? o.profile->params[k].hi : o.profile->params[k].lo;
      if (has_limit(side)) v = side.value;
      if (side.kind != SideKind::None) open = is_open(side);
    }
    parameter[upper ? "profile_hi95" : "profile_lo95"] = v;
    parameter[upper ? "profile_hi95_open" : "profile_lo95_open"] = open;
  }
}

// Which t each kind of limit used, when both are there.
Json t_values(const FileOutcome& o) {
  // Dereferences the profile without a check, so the caller must have tested o.profile first, as
  // file_object does.
  const ProfileLimits& p = *o.profile;
  // The library turns a braced list into an object when each element is a pair that starts with a
  // string, which is how these nested braces become named members. Where the profile's t does not
  // apply its value is null, but its dof is still written.
  return {{"asymptotic", {{"value", o.result.errors.t}, {"from", "table"}, {"dof", o.result.errors.dof}}},
          {"profile",
           {{"value", p.applicable ? Json(p.t) : Json(nullptr)}, {"from", "exact"}, {"dof", p.dof}}}};
}

// A table's group: its columns and their values, in the group's order.
Json group_object(const std::vector<std::pair<std::string, std::string>>& group) {
  // Starts as an object, not null, so that a group without columns would come out as {}. A column
  // name that occurs twice keeps its first place and takes the later value.
  Json j = Json::object();
  for (const auto& [column, value] : group) j[column] = value;
  return j;
}

// Goes into refused results as well as fitted ones, so an object taken out of the run still tells
// which program and version wrote it.
Json program() { return {{"name", kProgramName}, {"version", std::string(version::kFull)}}; }

// The object of a plain fit. Keys appear in the order of the assignments below, so moving a line
// changes the output. A refused file ends after its message and program; a reader has to look at
// status before expecting model, rows or parameters.
Json file_object(const FileOutcome& o) {
  Json j;
  j["file"] = o.name;
  if (!o.group.empty()) j["group"] = group_object(o.group);
  j["status"] = o.fitted ? "fitted" : "refused";
  if (!o.fitted) {
    j["message"] = o.message;
    j["program"] = program();
    return j;
  }
  const ReadFile& r = o.read;
  const DataRows& rows_fitted = o.fitted_rows;
  const FileFit& f = o.result;
  const auto np = static_cast<std::size_t>(r.nparam);
  j["model"] = {{"number", r.modelno},
                {"name", model_title(r)},
                {"equation", r.law ? r.law->equation : std::string(trim_right(funchar(r.modelno)))}};
  if (r.law) j["model"]["law"] = model_key(r);
  // An explicit array, because a default Json is null: with no elements pushed, the key holds []
  // and not null. The other lists here start the same way.
  auto rows = Json::array();
  // ycalc and resid are read with the index of fitted_rows and without a bounds check, so all
  // three must hold the same rows in the same order.
  for (std::size_t i = 0; i < static_cast<std::size_t>(rows_fitted.size()); ++i) {
    Json row;
    row["x1"] = rows_fitted.x1[i];
    // x2 and x3 are left out, not set to null, when the model has fewer independent variables.
    if (r.nxvar >= 2) row["x2"] = rows_fitted.x2[i];
    if (r.nxvar >= 3) row["x3"] = rows_fitted.x3[i];
    row["observed"] = rows_fitted.y[i];
    row["calculated"] = f.stats.ycalc[i];
    row["residual"] = f.resid[i];
    rows.push_back(row);
  }
  j["rows"] = rows;
  j["initial_estimates"] = r.pinit;
  j["lower_bounds"] = r.lo;
  j["upper_bounds"] = r.hi;

  auto passes = Json::array();
  for (const FitPass& p : f.fit.passes) {
    Json pj{{"pass", p.number}, {"ssr", p.ssr}};
    // A pass that has no lambda says null, which keeps it apart from a lambda of zero.
    pj["lambda"] = p.lambda ? Json(*p.lambda) : Json(nullptr);
    passes.push_back(pj);
  }
  auto masked = Json::array();
  auto frozen = Json::array();
  for (std::size_t k = 0; k < np; ++k) {
    // The two flags have opposite senses: a false pmask entry means masked, a true frozen entry
    // means insensitive. With pmask true, false, true the masked list is ["P2"].
    if (!f.fit.pmask[k]) masked.push_back(pname(k));
    if (f.fit.frozen[k]) frozen.push_back(pname(k));
  }
  auto held = Json::array();
  // Runs over the list's own length and not np, so an empty held list is never read past its end
  // and gives [].
  for (std::size_t k = 0; k < f.polish.held.size(); ++k) {
    if (f.polish.held[k]) held.push_back(pname(k));
  }
  j["fit"] = {{"ending", reported_ending(f)},
              {"polished", f.polish.ran},
              {"held_at_bound", held},
              {"passes", passes},
              {"masked", masked},
              {"insensitive_at_last_pass", frozen}};

  auto params = Json::array();
  for (std::size_t k = 0; k < np; ++k) {
    const double p = f.fit.params[k];
    Json pj{{"name", pname(k)}, {"meaning", parameter_name(r, static_cast<int>(k))}, {"value", p}};
    // With the error analysis abandoned, separ and clpar are not read at all. The fitted value
    // stays, and its error and limits become null.
    if (f.errors.abandoned) {
      pj["std_error"] = nullptr;
      pj["lo95"] = nullptr;
      pj["hi95"] = nullptr;
    } else {
      pj["std_error"] = f.errors.separ[k];
      // clpar is the half-width of the interval: a value of 2.5 with clpar 0.4 gives lo95 2.1 and
      // hi95 2.9.
      pj["lo95"] = p - f.errors.clpar[k];
      pj["hi95"] = p + f.errors.clpar[k];
    }
    add_profile(pj, o, k);
    params.push_back(pj);
  }
  j["parameters"] = params;
  if (!o.derived.empty()) {
    auto derived = Json::array();
    for (const DerivedValue& d : o.derived) {
      derived.push_back({{"name", d.name}, {"key", d.key}, {"value", d.estimate.value}, {"std_error", d.estimate.se},
                         {"basis", d.basis}});
    }
    j["derived"] = derived;
  }
  // This test is what makes the unchecked dereference in t_values valid. Without a profile the key
  // is absent, although the profile keys of each parameter are there as nulls.
  if (o.profile) j["t"] = t_values(o);
  j["error_analysis_abandoned"] = f.errors.abandoned;

  auto corr = Json::array();
  const Matrix& c = f.errors.corrmat;
  // Entry (0, 2) is read from c(2, 0), so the written matrix is symmetric whatever the upper half
  // of corrmat holds. An empty matrix gives [].
  for (int a = 0; a < c.rows(); ++a) {
    auto row = Json::array();
    // The lower triangle, as the report prints it, for both halves.
    for (int b = 0; b < c.cols(); ++b) row.push_back(c(std::max(a, b), std::min(a, b)));
    corr.push_back(row);
  }
  j["correlation"] = corr;
  j["statistics"] = {{"rows", r.rows.size()},
                     {"parameters", r.nparam},
                     {"degrees_of_freedom", f.errors.dof},
                     {"r_squared", f.stats.rsq},
                     {"std_error", f.stats.stderror},
                     {"ssr", f.stats.ssr},
                     {"aicc", f.stats.aicc}};
  j["warnings"] = fit_warnings(o);
  j["program"] = program();
  return j;
}

// Tells whether separ may be read for this candidate. The fitted test comes first, so the errors
// of an unfitted one are not consulted.
bool has_errors(const CandidateFit& c) { return c.fitted && !c.result.errors.abandoned; }

Json candidate_object(const CandidateFit& c) {
  // model is a string for a candidate with a label and a number for one without, so a reader must
  // accept both types.
  Json j{{"model", c.label.empty() ? Json(c.model) : Json(c.label)}, {"name", candidate_title(c)}, {"own", c.own}, {"k", c.k}};
  j["initial_estimates"] = c.pinit;
  j["lower_bounds"] = c.lo;
  j["upper_bounds"] = c.hi;
  j["fitted"] = c.fitted;
  if (!c.fitted) {
    j["message"] = c.message;
    return j;
  }
  const FileFit& f = c.result;
  j["ending"] = reported_ending(f);
  j["ssr"] = f.stats.ssr;
  j["aicc"] = f.stats.aicc;
  j["ranked"] = c.ranked;
  j["not_ranked"] = c.not_ranked.empty() ? Json(nullptr) : Json(c.not_ranked);
  // An unranked candidate gets null here, since a delta of 0 would read as the best model of the
  // ranking.
  j["delta_aicc"] = c.ranked ? Json(c.delta_aicc) : Json(nullptr);
  j["weight"] = c.ranked ? Json(c.weight) : Json(nullptr);
  auto params = Json::array();
  for (std::size_t k = 0; k < static_cast<std::size_t>(c.k); ++k) {
    params.push_back({{"name", pname(k)},
                      {"meaning", candidate_meaning(c, static_cast<int>(k))},
                      {"value", f.fit.params[k]},
                      {"std_error", has_errors(c) ? Json(f.errors.separ[k]) : Json(nullptr)}});
  }
  j["parameters"] = params;
  j["warnings"] = c.warnings;
  return j;
}

// A candidate as the comparison's object names it: by its number, or by its name where the candidates have names.
Json model_id(const Comparison& cmp, int model) {
  // Used for own_model, the tests and the verdict. A reader matches these with the model key of
  // the candidates, which is chosen by whether c.label is empty, so the two choices between name
  // and number have to agree.
  return named_candidates(cmp) ? Json(candidate_label(cmp, model)) : Json(model);
}

Json test_object(const Comparison& cmp, const NestedTest& t) {
  Json j{{"simpler", model_id(cmp, t.simpler)},
         {"larger", model_id(cmp, t.larger)},
         {"approximate", t.approximate},
         {"computed", t.computed}};
  j["f"] = t.computed ? Json(t.f) : Json(nullptr);
  j["df1"] = t.computed ? Json(t.df1) : Json(nullptr);
  j["df2"] = t.computed ? Json(t.df2) : Json(nullptr);
  // A test that was computed but is not at a minimum keeps its f, df1 and df2 and loses just the
  // p-value; not_at_minimum then tells why it is null.
  j["p_value"] = t.computed && !t.not_at_minimum ? Json(t.p_value) : Json(nullptr);
  j["not_at_minimum"] = t.not_at_minimum;
  return j;
}

Json verdict_object(const Comparison& cmp) {
  const Verdict& v = cmp.verdict;
  auto tied = Json::array();
  for (int m : v.tied) tied.push_back(model_id(cmp, m));
  // best is null when the verdict names no single model; tied is an array in either case, possibly
  // empty.
  return {{"best", v.best ? model_id(cmp, *v.best) : Json(nullptr)},
          {"tied", tied},
          {"remarks", v.remarks},
          {"text", v.text}};
}

Json comparison_object(const Comparison& cmp) {
  Json j;
  j["file"] = cmp.name;
  if (!cmp.group.empty()) j["group"] = group_object(cmp.group);
  j["status"] = cmp.compared ? "compared" : "refused";
  if (!cmp.compared) {
    j["message"] = cmp.message;
  } else {
    j["own_model"] = model_id(cmp, cmp.own_model);
    j["rows"] = cmp.rows;
    auto candidates = Json::array();
    for (const CandidateFit& c : cmp.candidates) candidates.push_back(candidate_object(c));
    j["candidates"] = candidates;
    auto tests = Json::array();
    for (const NestedTest& t : cmp.tests) tests.push_back(test_object(cmp, t));
    j["tests"] = tests;
    j["verdict"] = verdict_object(cmp);
  }
  j["program"] = program();
  return j;
}

// Gives an array of two elements in both cases, so entry_json can take [0] and [1] without asking
// whether limits were found.
Json limits_json(const Limits& l) { return l.found ? Json{l.lower, l.upper} : Json{nullptr, nullptr}; }

// One entry of the fit's vector: its parameter, its data set when local.
Json entry_json(const GeneralResult& r, int e) {
  const auto ue = static_cast<std::size_t>(e);
  const JointFit& jf = r.joint;
  // e counts positions in the joint vector, not parameters of the model: a local parameter has an
  // entry for each data set it is fitted in. entry_of turns the position into the parameter
  // number, the data set and whether it is shared.
  const EntryOf of = entry_of(r, e);
  Json j;
  j["name"] = pname(static_cast<std::size_t>(of.k));
  if (!general_meaning(r, of.k).empty()) j["meaning"] = general_meaning(r, of.k);
  // of.set is used just for a local entry of a global fit; a shared entry belongs to no one data
  // set.
  if (!of.shared && r.global) j["data_set"] = r.sets[static_cast<std::size_t>(of.set)];
  j["value"] = jf.params[ue];
  j["se"] = jf.errors.abandoned ? Json(nullptr) : Json(jf.errors.separ[ue]);
  j["lo95"] = limits_json(r.asymptotic[ue])[0];
  j["hi95"] = limits_json(r.asymptotic[ue])[1];
  if (r.profile) {
    const Limits& p = (*r.profile)[ue];
    // Each side is tested by itself, so a profile that found one limit still reports it: 1.2 and
    // NaN give 1.2 and null.
    j["profile_lo95"] = std::isnan(p.lower) ? Json(nullptr) : Json(p.lower);
    j["profile_hi95"] = std::isnan(p.upper) ? Json(nullptr) : Json(p.upper);
  }
  return j;
}

// Declared ahead because the two functions call each other: a general result with a ranking writes
// its comparison, and that writes the rivals' results in full. The nesting ends at results that
// carry no ranking.
Json general_object(const GeneralResult& r);

// The candidates fitted as the data sets' own model was, each with its fit
// in full, their ranking, the tests of nested pairs and the verdict.
Json general_comparison_object(const GeneralResult& r) {
  const Comparison& cmp = *r.ranking;
  Json candidates = Json::array();
  for (const CandidateFit& c : cmp.candidates) {
    Json j{{"model", c.label.empty() ? Json(c.model) : Json(c.label)},
            {"name", candidate_title(c)},
            {"own", c.own},
            {"k", c.k},
            {"fitted", c.fitted}};
    if (!c.fitted) {
      j["message"] = c.message;
    } else {
      j["ending"] = reported_ending(c.result);
      j["ssr"] = c.result.stats.ssr;
      j["aicc"] = c.result.stats.aicc;
      j["ranked"] = c.ranked;
      j["not_ranked"] = c.not_ranked.empty() ? Json(nullptr) : Json(c.not_ranked);
      j["delta_aicc"] = c.ranked ? Json(c.delta_aicc) : Json(nullptr);
      j["weight"] = c.ranked ? Json(c.weight) : Json(nullptr);
    }
    // Joins a candidate to its full fit by model number. Without a fitted rival of that number
    // there is no fit key; if several matched, the last would stand.
    for (const GeneralResult& rival : r.rivals) {
      if (rival.candidate == c.model && rival.fitted) j["fit"] = general_object(rival);
    }
    candidates.push_back(j);
  }
  Json tests = Json::array();
  for (const NestedTest& t : cmp.tests) tests.push_back(test_object(cmp, t));
  return {{"rows", cmp.rows},
          {"candidates", candidates},
          {"tests", tests},
          {"verdict", verdict_object(cmp)}};
}

Json general_object(const GeneralResult& r) {
  Json j;
  j["fit"] = r.global ? "global" : "single";
  j["data_sets"] = r.sets;
  j["status"] = r.fitted ? "fitted" : "refused";
  if (!r.fitted) {
    j["message"] = r.message;
    j["program"] = program();
    return j;
  }
  const JointFit& jf = r.joint;
  j["model"] = {{"number", r.modelno}, {"name", general_model_name(r)}};
  if (r.law) j["model"]["law"] = general_model_key(r);
  j["weighting"] = r.weighting;
  if (r.reweightings > 0) j["reweightings"] = r.reweightings;
  j["rows"] = jf.n;
  j["left_out"] = r.left_out;
  j["ending"] = general_ending(r);
  Json shared = Json::array(), fixed = Json::array(), local = Json::array();
  // Fixed parameters are gathered from the model's own list, apart from the entries of the fitted
  // vector that the next loop walks.
  for (int k = 0; k < r.nmodel(); ++k) {
    const std::string_view role = parameter_role(r, k);
    if (role == "fixed") {
      fixed.push_back({{"name", pname(static_cast<std::size_t>(k))},
                       {"value", r.sharing.fixed_value[static_cast<std::size_t>(k)]}});
    }
  }
  // The conditional picks the array itself, not a copy, so push_back fills shared or local in
  // place. A single fit sends all its entries to the first array, which is then written as
  // parameters. With P1 shared and P2 local over two data sets, shared gets one entry and local
  // two.
  for (int e = 0; e < jf.p; ++e) (entry_of(r, e).shared || !r.global ? shared : local).push_back(entry_json(r, e));
  j[r.global ? "shared" : "parameters"] = shared;
  if (r.global) j["local"] = local;
  j["fixed"] = fixed;
  // Degrees of freedom are rows less fitted entries: 24 rows and 5 entries leave 19. The dof key
  // below repeats the same sum.
  j["t"] = {{"value", r.t}, {"from", "exact"}, {"dof", jf.n - jf.p}};
  if (jf.errors.abandoned) {
    j["correlations"] = nullptr;
  } else {
    Json c = Json::array();
    for (int a = 0; a < jf.p; ++a) {
      Json row = Json::array();
      // Both halves are read as they stand, unlike in file_object, so corrmat has to be filled
      // above the diagonal too.
      for (int b = 0; b < jf.p; ++b) row.push_back(jf.errors.corrmat(a, b));
      c.push_back(row);
    }
    j["correlations"] = c;
  }
  j["parameters_fitted"] = jf.p;
  j["ssr"] = jf.ssr;
  j["residual_se"] = jf.rse;
  j["dof"] = jf.n - jf.p;
  j["rsq"] = jf.rsq;
  j["aicc"] = jf.aicc;
  if (r.test) {
    // The p-value and the verdict come from r, the other figures from the test. The df pair stays
    // an array because its first element is a number, not a string.
    const SharingTest& t = *r.test;
    j["sharing_test"] = {{"separate_ssr", t.ssr_separate}, {"separate_parameters", t.p_separate},
                         {"separate_aicc", t.aicc_separate}, {"f", t.f},
                         {"df", {t.df_num, t.df_den}},       {"p_value", r.p_value},
                         {"delta_aicc", t.delta_aicc},       {"verdict", r.verdict}};
  }
  if (r.ranking) j["comparison"] = general_comparison_object(r);
  j["program"] = program();
  return j;
}

Json result_object(const FileResult& r) {
  // The presence of a comparison decides the shape of the object; outcome is then not looked at.
  return r.comparison ? comparison_object(*r.comparison) : file_object(r.outcome);
}

// Rendering is const and leaves written_ alone, so results may be rendered in any order. The calls
// to begin, write and end must follow in sequence on one stream, for the commas depend on how many
// were written before.
class JsonWriter final : public ResultWriter {
 public:
  // No newline here: the first write brings it, so a run without results closes as [] on one line.
  void begin(std::ostream& out) override { out << "["; }

  std::string render(const FileResult& r) const override {
    // Bytes of a file name that are not UTF-8 become U+FFFD rather than stopping the run.
    return result_object(r).dump(2, ' ', false, Json::error_handler_t::replace);
  }

  std::string render_general(const GeneralResult& r) const override {
    return general_object(r).dump(2, ' ', false, Json::error_handler_t::replace);
  }

  void write(std::ostream& out, std::string_view rendered) override {
    // The counter is tested before it is raised, so the first object follows a bare newline and
    // later ones a comma. Two objects give "[", A, ",", B and "]" with line breaks between, and no
    // trailing comma.
    out << (written_++ ? ",\n" : "\n") << rendered;
  }

  void end(std::ostream& out) override { out << (written_ ? "\n]\n" : "]\n"); }

 private:
  std::size_t written_ = 0;
};

// Holds no count, since each rendered text brings its own newline and needs nothing from its
// neighbours.
class JsonLinesWriter final : public ResultWriter {
 public:
  void begin(std::ostream&) override {}

  std::string render(const FileResult& r) const override {
    // An indent of -1 selects the compact form without line breaks. A newline inside a name or
    // message is escaped in the JSON string, so one object cannot spread over two lines.
    return result_object(r).dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  }

  std::string render_general(const GeneralResult& r) const override {
    return general_object(r).dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  }
};

}  // namespace

std::unique_ptr<ResultWriter> make_json_writer(const WriterOptions&) { return std::make_unique<JsonWriter>(); }

std::unique_ptr<ResultWriter> make_json_lines_writer(const WriterOptions&) {
  return std::make_unique<JsonLinesWriter>();
}

}  // namespace orvelant::batch
