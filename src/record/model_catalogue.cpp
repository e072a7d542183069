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

constexpr std::size_t kTextLength = 512;

}  // namespace

const Model& catalogue_model(int modelno) { return kModels[static_cast<std::size_t>(modelno - 1)]; }

std::span<const Model> model_catalogue() { return kModels; }

ModelCounts npar(int modelno) {
  const Model& m = catalogue_model(modelno);
  return {pad_to(m.name, kTextLength), m.nparam, m.nxvar, m.nconst};
}

std::string funchar(int modelno) { return pad_to(catalogue_model(modelno).equation, kTextLength); }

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
