// The six models: each equation text, as the engine evaluates it, is the
// model its operand form describes, with exactly the counts it declares.
// Their names and display lines are checked on the screens that show them.

#include "record/model_catalogue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "expr/compiled_model.hpp"
#include "io/text_helpers.hpp"
#include "record/run_record.hpp"

namespace orvelant {
namespace {

// The model value of the catalogue's equation at P and X, through the
// equation's preparation, the compiled model and the engine.
double catalogue_value(int modelno, const std::vector<double>& p, double x1, double x2) {
  RunRecord rec;
  set_model(rec, modelno);
  const auto prepared = prepare_equation(funchar(modelno));
  EXPECT_TRUE(std::holds_alternative<PreparedEquation>(prepared));
  const double c1 = 1.0;
  const auto built = CompiledModel::compile(std::get<PreparedEquation>(prepared).letters, rec.nparam, rec.nxvar,
                                            std::span<const double>(&c1, 1));
  EXPECT_TRUE(std::holds_alternative<CompiledModel>(built));
  const std::vector<double> c1s{x1}, c2s{x2};
  const std::span<const double> columns[2] = {c1s, c2s};
  return std::get<CompiledModel>(built).value(p, std::span(columns, static_cast<std::size_t>(rec.nxvar)), 0);
}

// The operand forms of the model list, read as ordinary algebra: X1 = S,
// X2 = I, P1 = Km (IC50), P2 = Vmax, P3 = Ki (aKI, Ki1; n), P4 = Ki2.
using Form = std::function<double(const std::vector<double>& p, double x1, double x2)>;
const Form kOperandForms[] = {
    [](const auto& p, double s, double) { return p[1] / (1.0 + p[0] / s); },
    [](const auto& p, double s, double) { return p[1] / (1.0 + std::pow(p[0] / s, p[2])); },
    [](const auto& p, double s, double i) { return p[1] / (1.0 + p[0] / s * (1.0 + i / p[2])); },
    [](const auto& p, double s, double i) { return p[1] / ((1.0 + p[0] / s) * (1.0 + i / p[2])); },
    [](const auto& p, double s, double i) { return p[1] / ((p[0] / s) + (1.0 + i / p[2])); },
    [](const auto& p, double s, double i) { return p[1] / ((p[0] / s) * (1.0 + i / p[2]) + (1.0 + i / p[3])); },
};

TEST(ModelCatalogue, EachEquationIsItsOperandForm) {
  const std::vector<std::vector<double>> points{{0.7, 3, 2.5, 4}, {0.05, 210, 0.6, 9}, {12, 0.8, 1.7, 0.3}};
  for (int m = 1; m <= kModelCount; ++m) {
    SCOPED_TRACE(m);
    for (const auto& p : points) {
      for (double x1 : {0.02, 1.3, 700.0}) {
        for (double x2 : {0.0, 0.8, 400.0}) {
          const double expected = kOperandForms[m - 1](p, x1, x2);
          EXPECT_NEAR(catalogue_value(m, p, x1, x2), expected, 1e-13 * std::fabs(expected)) << x1 << " " << x2;
        }
      }
    }
    // At X1 = 0 the value is 0, without a division by X1.
    EXPECT_EQ(catalogue_value(m, points[0], 0.0, 0.8), 0.0);
  }
}

TEST(ModelCatalogue, CountsAreTheOperandsTheEquationUses) {
  const std::vector<double> p{0.7, 3, 2.5, 4};
  for (int m = 1; m <= kModelCount; ++m) {
    SCOPED_TRACE(m);
    const ModelCounts c = npar(m);
    EXPECT_EQ(c.nconst, 1);
    const double base = catalogue_value(m, p, 1.3, 0.8);
    // Every declared parameter changes the value.
    for (int k = 0; k < c.nparam; ++k) {
      std::vector<double> q = p;
      q[static_cast<std::size_t>(k)] *= 1.5;
      EXPECT_NE(catalogue_value(m, q, 1.3, 0.8), base) << "P" << k + 1;
    }
    // X2 matters exactly when the model declares it.
    EXPECT_EQ(catalogue_value(m, p, 1.3, 5.0) != base, c.nxvar == 2);
  }
  // Model 1: two parameters and X1; model 6: four parameters, X1 and X2.
  EXPECT_EQ(npar(1).nparam, 2);
  EXPECT_EQ(npar(1).nxvar, 1);
  EXPECT_EQ(npar(6).nparam, 4);
  EXPECT_EQ(npar(6).nxvar, 2);
}

TEST(ModelCatalogue, TextsAreBlankPaddedTo512Characters) {
  const ModelCounts hill = npar(2);
  EXPECT_EQ(hill.modelname.size(), 512u);
  EXPECT_EQ(trim_right(hill.modelname), "ONE SITE SIGMOIDAL HILL MODEL");
  const std::string eq = funchar(2);
  EXPECT_EQ(eq.size(), 512u);
  // The inner blanks are kept; model preparation removes them.
  EXPECT_NE(eq.find("( X1^P3 + P1^P3 )"), std::string::npos);
}

// A name stands for the parameter of that name, or else for those of the
// same kind in the model (the half-saturating constant, the inhibition
// constants by the part of the rate they act on).
TEST(ModelCatalogue, ANameStandsForTheParametersOfItsMeaning) {
  struct Case {
    int model;
    std::string name;
    std::vector<int> parameters;
  };
  const std::vector<Case> cases{
      {1, "Km", {0}},      {1, "vmax", {1}},     {2, "Km", {0}},  {1, "K", {0}},     {2, "n", {2}},
      {1, "n", {}},        {3, "Ki", {2}},       {6, "Ki", {2, 3}}, {6, "ki1", {2}},  {3, "Ki1", {2}},
      {5, "Ki2", {2}},     {4, "Ki1", {}},       {4, "Ki", {2}},  {3, "Ksi", {}},    {0, "Km", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parameters_meaning(c.model, c.name), c.parameters) << "model " << c.model << ", " << c.name;
  }
}

}  // namespace
}  // namespace orvelant
