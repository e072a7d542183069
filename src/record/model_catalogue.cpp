#include "record/model_catalogue.hpp"

#include <array>
#include <vector>

#include "io/text_helpers.hpp"

namespace orvelant {
namespace {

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

constexpr ParameterSource from_file(int k) { return {k, 0.0, 0.0, 0.0}; }

// A Hill coefficient for a file that has none: no cooperativity to start from.
constexpr ParameterSource kHillStart{0, 1.0, 0.1, 10.0};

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

constexpr std::size_t kTextLength = 512;

}  // namespace

const Model& catalogue_model(int modelno) { return kModels[static_cast<std::size_t>(modelno - 1)]; }

std::span<const Model> model_catalogue() { return kModels; }

ModelCounts npar(int modelno) {
  const Model& m = catalogue_model(modelno);
  return {pad_to(m.name, kTextLength), m.nparam, m.nxvar, m.nconst};
}

std::string funchar(int modelno) { return pad_to(catalogue_model(modelno).equation, kTextLength); }

std::string_view parameter_meaning(int modelno, int k) {
  if (modelno < 1 || modelno > kModelCount || k < 0 || k >= kMostParameters) return "";
  return kMeanings[static_cast<std::size_t>(modelno - 1)][static_cast<std::size_t>(k)];
}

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
      return std::span<const ParameterSource>(r.sources).first(static_cast<std::size_t>(catalogue_model(candidate).nparam));
    }
  }
  return {};
}

std::span<const Nesting> model_nestings() { return kNestings; }

std::span<const std::string> model_list_lines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    const std::string rule(47, '~');
    for (const Model& m : kModels) {
      out.push_back("#" + std::to_string(m.number) + " - " + std::string(m.name));
      out.emplace_back(m.biochemical);
      out.emplace_back(m.operands);
      out.emplace_back(m.nxvar == 1 ? "NOTE: DATA.IN file requires X1,Y data columns"
                                    : "NOTE: DATA.IN file requires X1,X2=I,Y data columns");
      out.push_back(rule);
    }
    return out;
  }();
  return lines;
}

void set_model(RunRecord& rec, int modelno) {
  const ModelCounts counts = npar(modelno);
  rec.modelno = modelno;
  rec.modelname = counts.modelname;
  rec.nparam = counts.nparam;
  rec.nxvar = counts.nxvar;
  rec.nconst = counts.nconst;
}

}  // namespace orvelant
