/*
 * Holds the models and rate laws as constant tables and answers questions about them by index or
 * by a short search. The six numbered models are the base: the laws take their equations from
 * them, and the rival and nesting tables refer to them by number. Lookups return views, spans,
 * references or pointers into these tables, which live as long as the program, so callers need not
 * copy them. Model definitions and run records get their own strings instead. The start-up list is
 * laid out from the same model table at compile time.
 */
#include "record/model_catalogue.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "io/text_helpers.hpp"

namespace orvelant {
namespace {

// The entries must stay in number order without gaps, because catalogue_model finds model 4 at
// index 3. A new or moved entry also needs its row in kMeanings, which is indexed the same way.
constexpr std::array<Model, kModelCount> kModels{{
    {1, "ONE SITE MICHAELIS-MENTEN MODEL", 2, 1, 1, "y = P2*X1 / (X1 + P1)", "Y = Vmax / (1 + (Km/S))",
     "Y = P2 / ( 1.0 + P1/X1 )",
     {ParameterKind::MichaelisConstant, ParameterKind::LimitingRate},
     {Dimension::Substrate, Dimension::Rate}},
    {2, "ONE SITE SIGMOIDAL HILL MODEL", 3, 1, 1, "y = P2*(X1^P3) / ( X1^P3 + P1^P3 )", "Y = Vmax / (1 + (IC50 / S)^n)",
     "Y = ( P2 / ( 1.0 + ( P1/X1 )^P3 ))",
     {ParameterKind::MichaelisConstant, ParameterKind::LimitingRate, ParameterKind::HillExponent},
     {Dimension::Substrate, Dimension::Rate, Dimension::None}},
    {3, "COMPETITIVE INHIBITION MODEL", 3, 2, 1, "y = P2 * X1 / (P1 * (C1 + X2 / P3) + X1)",
     "Y = Vmax / (1 + Km/S * (1 + I/Ki))", "Y = P2 / (1.0 + P1 / X1 * (1.0 + X2 / P3))",
     {ParameterKind::MichaelisConstant, ParameterKind::LimitingRate, ParameterKind::SlopeConstant},
     {Dimension::Substrate, Dimension::Rate, Dimension::Inhibitor}},
    {4, "NONCOMPETITIVE INHIBITION MODEL", 3, 2, 1, "y = (P2*X1/(C1 + X2 / P3)) / (X1 + P1)",
     "Y = Vmax / ((1 + Km/S) * (1 + I/aKI))", "Y = P2 / ((1.0 + P1 / X1) * (1.0 + X2 / P3))",
     {ParameterKind::MichaelisConstant, ParameterKind::LimitingRate, ParameterKind::BothConstant},
     {Dimension::Substrate, Dimension::Rate, Dimension::Inhibitor}},
    {5, "UNCOMPETITIVE INHIBITION MODEL", 3, 2, 1, "y = P2 * X1 / (P1 + X1*(C1 + X2 / P3))",
     "Y = Vmax / ((Km/S) + (1 + I/Ki))", "Y = P2 / ((P1 / X1) + (1.0 + X2 / P3))",
     {ParameterKind::MichaelisConstant, ParameterKind::LimitingRate, ParameterKind::InterceptConstant},
     {Dimension::Substrate, Dimension::Rate, Dimension::Inhibitor}},
    {6, "MIXED NONCOMPETITIVE MODEL", 4, 2, 1, "y = P2 * X1 / (P1 * (C1 + X2 / P3) + X1*(C1 + X2 / P4))",
     "Y = Vmax / ((Km/S)*(1 + I/Ki1) + (1 + I/Ki2))", "Y = P2 / ((P1/X1)*(1.0 + X2/P3) + (1.0 + X2/P4))",
     {ParameterKind::MichaelisConstant, ParameterKind::LimitingRate, ParameterKind::SlopeConstant, ParameterKind::InterceptConstant},
     {Dimension::Substrate, Dimension::Rate, Dimension::Inhibitor, Dimension::Inhibitor}},
}};

// What each parameter means, by model, P1 first.
constexpr std::array<std::array<std::string_view, kMostParameters>, kModelCount> kMeanings{{
    {"Km", "Vmax", "", ""},
    {"K", "Vmax", "n", ""},
    {"Km", "Vmax", "Ki", ""},
    {"Km", "Vmax", "Ki", ""},
    {"Km", "Vmax", "Ki", ""},
    {"Km", "Vmax", "Ki1", "Ki2"},
}};

// The parameter is 1-based, as 0 is kept for the fixed start; the estimate and bounds here are
// then not used.
constexpr ParameterSource from_file(int k) { return {k, 0.0, 0.0, 0.0}; }

// A Hill coefficient for a file that has none: no cooperativity to start from.
constexpr ParameterSource kHillStart{0, 1.0, 0.1, 10.0};

// Sources past the candidate's parameter count stay at their defaults, with from 0, which would
// read as a fixed start at 0; parameter_sources cuts them off.
struct Rival {
  int file_model;
  int candidate;
  std::array<ParameterSource, kMostParameters> sources;  // the first P of the candidate's
};

// Every candidate takes the file's estimate and bounds of the parameter that
// means the same: Km and Vmax everywhere; an inhibition constant from the
// file's (the mixed model's P4 is its uncompetitive one, so model 5 takes
// that); the Hill coefficient from a fixed start.
constexpr std::array<Rival, 20> kRivals{{
    {1, 1, {from_file(1), from_file(2)}},
    {1, 2, {from_file(1), from_file(2), kHillStart}},
    {2, 1, {from_file(1), from_file(2)}},
    {2, 2, {from_file(1), from_file(2), from_file(3)}},
    {3, 3, {from_file(1), from_file(2), from_file(3)}},
    {3, 4, {from_file(1), from_file(2), from_file(3)}},
    {3, 5, {from_file(1), from_file(2), from_file(3)}},
    {3, 6, {from_file(1), from_file(2), from_file(3), from_file(3)}},
    {4, 3, {from_file(1), from_file(2), from_file(3)}},
    {4, 4, {from_file(1), from_file(2), from_file(3)}},
    {4, 5, {from_file(1), from_file(2), from_file(3)}},
    {4, 6, {from_file(1), from_file(2), from_file(3), from_file(3)}},
    {5, 3, {from_file(1), from_file(2), from_file(3)}},
    {5, 4, {from_file(1), from_file(2), from_file(3)}},
    {5, 5, {from_file(1), from_file(2), from_file(3)}},
    {5, 6, {from_file(1), from_file(2), from_file(3), from_file(3)}},
    {6, 3, {from_file(1), from_file(2), from_file(3)}},
    {6, 4, {from_file(1), from_file(2), from_file(3)}},
    {6, 5, {from_file(1), from_file(2), from_file(4)}},
    {6, 6, {from_file(1), from_file(2), from_file(3), from_file(4)}},
}};

// Michaelis-Menten is Hill with n = 1 and noncompetitive is mixed with equal
// constants: constraints. Competitive and uncompetitive are mixed with one
// constant gone to infinity: limits.
constexpr std::array<Nesting, 4> kNestings{{{1, 2, false}, {3, 6, true}, {4, 6, false}, {5, 6, true}}};

// The first six entries must stand in number order, because rate_law(int) uses the number less one
// as index. In the masks bit 0 is P1: for dose-response 0b0011 makes bottom and top linear, 0b1000
// makes h an exponent and 0b0001 lets bottom fall below 0. A law numbered 0 has no entry in
// kModels and carries its own equation text.
constexpr std::array<RateLaw, 10> kLaws{{
    {"michaelis-menten", 1, "ONE SITE MICHAELIS-MENTEN MODEL", kModels[0].equation, 2, 1, false, {"Km", "Vmax"},
     "S, v", 0b10, 0, 0},
    {"hill", 2, "ONE SITE SIGMOIDAL HILL MODEL", kModels[1].equation, 3, 1, false, {"K", "Vmax", "n"}, "S, v", 0b10, 0b100, 0},
    {"competitive", 3, "COMPETITIVE INHIBITION MODEL", kModels[2].equation, 3, 2, false, {"Km", "Vmax", "Ki"},
     "S, I, v", 0b10, 0, 0},
    {"noncompetitive", 4, "NONCOMPETITIVE INHIBITION MODEL", kModels[3].equation, 3, 2, false, {"Km", "Vmax", "Ki"},
     "S, I, v", 0b10, 0, 0},
    {"uncompetitive", 5, "UNCOMPETITIVE INHIBITION MODEL", kModels[4].equation, 3, 2, false, {"Km", "Vmax", "Ki"},
     "S, I, v", 0b10, 0, 0},
    {"mixed", 6, "MIXED NONCOMPETITIVE MODEL", kModels[5].equation, 4, 2, false, {"Km", "Vmax", "Ki1", "Ki2"},
     "S, I, v", 0b10, 0, 0},
    // Michaelis-Menten with a second, dead-end substrate site: Ksi -> infinity gives it back.
    {"substrate-inhibition", 0, "SUBSTRATE INHIBITION MODEL", "y = P2*X1/(P1 + X1*(C1 + X1/P3))", 3, 1, false,
     {"Km", "Vmax", "Ksi"}, "S, v", 0b10, 0, 0},
    // Morrison's quadratic: the free inhibitor depleted by the enzyme it binds.
    {"tight-binding", 0, "TIGHT-BINDING INHIBITION MODEL",
     "y = P1*(C1 - ((C2 + X1 + P2) - SQRT((C2 + X1 + P2)^2 - 4*C2*X1))/(2*C2))", 2, 1, true, {"V0", "Kapp"}, "I, v", 0b01, 0, 0},
    // The same inhibition with the enzyme's share of the inhibitor neglected.
    {"hyperbolic-inhibition", 0, "HYPERBOLIC INHIBITION MODEL", "y = P1/(C1 + X1/P2)", 2, 1, false, {"V0", "Kapp"},
     "I, v", 0b01, 0, 0},
    {"dose-response", 0, "FOUR-PARAMETER LOGISTIC MODEL", "y = P1 + (P2 - P1)/(C1 + (X1/P3)^P4)", 4, 1, false,
     {"bottom", "top", "IC50", "h"}, "I, v", 0b0011, 0b1000, 0b0001},
}};

// The four-parameter logistic's rival with its bottom at 0 is a law of its
// own, so that it has its own name in the comparison.
constexpr RateLaw kThreeParameterLogistic{"dose-response-3", 0, "THREE-PARAMETER LOGISTIC MODEL",
                                          "y = P1/(C1 + (X1/P2)^P3)", 3, 1, false, {"top", "IC50", "h"}, "I, v", 0b001, 0b100, 0};

// Names here must match the laws' names exactly, dose-response-3 included although it is not in
// kLaws.
constexpr std::array<LawNesting, 3> kLawNestings{{
    {"michaelis-menten", "substrate-inhibition", true},  // Ksi -> infinity
    {"dose-response-3", "dose-response", false},         // bottom = 0
    {"michaelis-menten", "hill", false},
}};

// The width that names and equation texts are padded to for npar and funchar.
constexpr std::size_t kTextLength = 512;

}  // namespace

// The number must be 1 to 6, as it becomes an index without a check; code with an unchecked number
// tests it first, as parameter_meaning does.
const Model& catalogue_model(int modelno) { return kModels[static_cast<std::size_t>(modelno - 1)]; }

std::span<const Model> model_catalogue() { return kModels; }

ModelCounts npar(int modelno) {
  const Model& m = catalogue_model(modelno);
  return {pad_to(m.name, kTextLength), m.nparam, m.nxvar, m.nconst};
}

std::string funchar(int modelno) { return pad_to(catalogue_model(modelno).equation, kTextLength); }

// An unused slot is an empty string in the table, so k = 2 of model 1 gives the same answer as a k
// out of range.
std::string_view parameter_meaning(int modelno, int k) {
  if (modelno < 1 || modelno > kModelCount || k < 0 || k >= kMostParameters) return "";
  return kMeanings[static_cast<std::size_t>(modelno - 1)][static_cast<std::size_t>(k)];
}

// Tries the model's own names first, then falls back on kinds. "Ki" for model 6 matches no name;
// models 3, 4 and 5 give it the slope, both and intercept kinds, and the mixed model has the first
// and last of these at 2 and 3, so the answer is {2, 3}. "Ki1" for model 4 gives the slope kind
// alone, which that model lacks, so the answer is empty.
std::vector<int> parameters_meaning(int modelno, std::string_view name) {
  if (modelno < 1 || modelno > kModelCount) return {};
  const std::string wanted = lowercase(name);
  const Model& model = kModels[static_cast<std::size_t>(modelno - 1)];
  for (int k = 0; k < model.nparam; ++k) {
    if (lowercase(parameter_meaning(modelno, k)) == wanted) return {k};
  }
  std::vector<ParameterKind> kinds;
  for (const Model& other : kModels) {
    for (int k = 0; k < other.nparam; ++k) {
      // A kind may be collected several times, as Km's is; that does no harm, since the list is
      // just searched.
      if (lowercase(parameter_meaning(other.number, k)) == wanted) kinds.push_back(other.kinds[static_cast<std::size_t>(k)]);
    }
  }
  std::vector<int> found;
  for (int k = 0; k < model.nparam; ++k) {
    const ParameterKind kind = model.kinds[static_cast<std::size_t>(k)];
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) found.push_back(k);
  }
  return found;
}

// The ascending order comes from the order of kRivals, not from a sort. A number without rows
// there gives an empty list.
std::vector<int> candidate_models(int file_model) {
  std::vector<int> models;
  for (const Rival& r : kRivals) {
    if (r.file_model == file_model) models.push_back(r.candidate);
  }
  return models;
}

std::span<const ParameterSource> parameter_sources(int file_model, int candidate) {
  for (const Rival& r : kRivals) {
    if (r.file_model == file_model && r.candidate == candidate) {
      // The array has four slots whatever the candidate, so the span is cut to its parameter
      // count: 2 for model 1, 4 for model 6.
      return std::span<const ParameterSource>(r.sources).first(static_cast<std::size_t>(catalogue_model(candidate).nparam));
    }
  }
  return {};
}

std::span<const Nesting> model_nestings() { return kNestings; }

std::span<const RateLaw> rate_laws() { return kLaws; }

ModelDefinition model_definition(int modelno) {
  const Model& m = catalogue_model(modelno);
  ModelDefinition d{std::string(m.name), std::string(m.equation), m.nparam, m.nxvar, {}, {}};
  // Constant Ck has the value k. The catalogue's models have one constant each, so this gives {1}.
  for (int k = 0; k < m.nconst; ++k) d.constants.push_back(static_cast<double>(k + 1));
  for (int k = 0; k < m.nparam; ++k) d.names.emplace_back(parameter_meaning(modelno, k));
  return d;
}

ModelDefinition model_definition(const RateLaw& law, double enzyme) {
  // A numbered law is the catalogue model itself, and the enzyme concentration plays no part in
  // it.
  if (law.number >= 1) return model_definition(law.number);
  ModelDefinition d{std::string(law.title), std::string(law.equation), law.nparam, law.nxvar, {1.0}, {}};
  // The order matters: C1 = 1 is already in place, so the enzyme concentration becomes C2, as the
  // tight-binding equation expects.
  if (law.needs_enzyme) d.constants.push_back(enzyme);
  for (int k = 0; k < law.nparam; ++k) d.names.emplace_back(law.meanings[static_cast<std::size_t>(k)]);
  return d;
}

const RateLaw* rate_law(std::string_view name) {
  for (const RateLaw& law : kLaws) {
    if (law.name == name) return &law;
  }
  // The three-parameter logistic is found by name but left out of rate_laws(), so it needs its own
  // test here.
  return name == kThreeParameterLogistic.name ? &kThreeParameterLogistic : nullptr;
}

// Meant for 1 to 6, where the index and the law's number agree; the laws after them have number 0
// and are found by name.
const RateLaw& rate_law(int number) { return kLaws[static_cast<std::size_t>(number - 1)]; }

std::vector<std::string_view> rival_laws(std::string_view name, bool with_enzyme) {
  // The law asked about comes first in each answer, so the pair is turned round according to which
  // of the two was named.
  if (name == "substrate-inhibition" || name == "michaelis-menten") return {name, name == "michaelis-menten" ? "substrate-inhibition" : "michaelis-menten"};
  if (name == "dose-response") return {name, kThreeParameterLogistic.name};
  if (name == "dose-response-3") return {name, "dose-response"};
  if (name == "tight-binding") return {name, "hyperbolic-inhibition"};
  // The tight-binding law needs the enzyme concentration for C2, so without one the hyperbolic law
  // has no rival and is returned alone.
  if (name == "hyperbolic-inhibition" && with_enzyme) return {name, "tight-binding"};
  return {name};
}

std::span<const LawNesting> law_nestings() { return kLawNestings; }

namespace {

// The list's title lines, "#N - NAME", laid out while compiling.
struct ListTitle {
  // The characters are stored here because the list lines are views, which need text that outlives
  // them.
  std::array<char, 64> text{};
  std::size_t size = 0;
};

constexpr std::array<ListTitle, kModelCount> kListTitles = [] {
  std::array<ListTitle, kModelCount> titles{};
  for (std::size_t i = 0; i < kModelCount; ++i) {
    ListTitle& t = titles[i];
    const auto put = [&t](std::string_view part) {
      // at() checks the index, so a title longer than 64 characters stops the build instead of
      // being cut.
      for (char c : part) t.text.at(t.size++) = c;
    };
    std::array<char, 4> digits{};
    std::size_t count = 0;
    // Digits come out lowest first and are put back in reverse: 12 would be stored as '2', '1' and
    // written as "12".
    for (int n = kModels[i].number; n > 0; n /= 10) digits.at(count++) = static_cast<char>('0' + n % 10);
    put("#");
    while (count > 0) put(std::string_view(&digits[--count], 1));
    put(" - ");
    put(kModels[i].name);
  }
  return titles;
}();

constexpr std::string_view kListRule = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~";  // 47

// Five lines a model, 30 for the six. A line added or removed in the loop needs the factor 5
// changed with it, or the array is overrun or left with empty views.
constexpr std::array<std::string_view, 5 * kModelCount> kModelListLines = [] {
  std::array<std::string_view, 5 * kModelCount> out{};
  std::size_t k = 0;
  for (std::size_t i = 0; i < kModelCount; ++i) {
    const Model& m = kModels[i];
    // The view carries the size, since the text array is not cut to the title's length.
    out[k++] = std::string_view(kListTitles[i].text.data(), kListTitles[i].size);
    out[k++] = m.biochemical;
    out[k++] = m.operands;
    out[k++] = m.nxvar == 1 ? "NOTE: DATA.IN file requires X1,Y data columns"
                            : "NOTE: DATA.IN file requires X1,X2=I,Y data columns";
    out[k++] = kListRule;
  }
  return out;
}();

static_assert(kListRule.size() == 47);

}  // namespace

std::span<const std::string_view> model_list_lines() { return kModelListLines; }

// Sets the identity and counts and leaves the buffers and data arrays alone. The name is stored at
// its padded width of 512 characters.
void set_model(RunRecord& rec, int modelno) {
  const ModelCounts counts = npar(modelno);
  rec.modelno = modelno;
  rec.modelname = counts.modelname;
  rec.nparam = counts.nparam;
  rec.nxvar = counts.nxvar;
  rec.nconst = counts.nconst;
}

}  // namespace orvelant
