// The six models: names, counts, equation texts and the lines shown for them.

#include "record/model_catalogue.hpp"

#include <gtest/gtest.h>

#include <string>

#include "io/text_helpers.hpp"

namespace orvelant {
namespace {

struct Entry {
  int number;
  const char* name;
  int nparam, nxvar, nconst;
  const char* equation;
};

const Entry kTable[] = {
    {1, "ONE SITE MICHAELIS-MENTEN MODEL", 2, 1, 1, "y = P2*X1 / (X1 + P1)"},
    {2, "ONE SITE SIGMOIDAL HILL MODEL", 3, 1, 1, "y = P2*(X1^P3) / ( X1^P3 + P1^P3 )"},
    {3, "COMPETITIVE INHIBITION MODEL", 3, 2, 1, "y = P2 * X1 / (P1 * (C1 + X2 / P3) + X1)"},
    {4, "NONCOMPETITIVE INHIBITION MODEL", 3, 2, 1, "y = (P2*X1/(C1 + X2 / P3)) / (X1 + P1)"},
    {5, "UNCOMPETITIVE INHIBITION MODEL", 3, 2, 1, "y = P2 * X1 / (P1 + X1*(C1 + X2 / P3))"},
    {6, "MIXED NONCOMPETITIVE MODEL", 4, 2, 1, "y = P2 * X1 / (P1 * (C1 + X2 / P3) + X1*(C1 + X2 / P4))"},
};

TEST(ModelCatalogue, NamesCountsAndEquationTexts) {
  ASSERT_EQ(model_catalogue().size(), 6u);
  for (const Entry& e : kTable) {
    SCOPED_TRACE(e.number);
    const ModelCounts c = npar(e.number);
    EXPECT_EQ(c.modelname, pad_to(e.name, 512));
    EXPECT_EQ(c.nparam, e.nparam);
    EXPECT_EQ(c.nxvar, e.nxvar);
    EXPECT_EQ(c.nconst, e.nconst);
    EXPECT_EQ(funchar(e.number), pad_to(e.equation, 512));
    EXPECT_EQ(model_catalogue()[static_cast<std::size_t>(e.number - 1)].number, e.number);
  }
  EXPECT_EQ(trim_right(npar(2).modelname).size(), 29u);
}

TEST(ModelCatalogue, ModelListBlock) {
  const char* forms[6][2] = {
      {"Y = Vmax / (1 + (Km/S))", "Y = P2 / ( 1.0 + P1/X1 )"},
      {"Y = Vmax / (1 + (IC50 / S)^n)", "Y = ( P2 / ( 1.0 + ( P1/X1 )^P3 ))"},
      {"Y = Vmax / (1 + Km/S * (1 + I/Ki))", "Y = P2 / (1.0 + P1 / X1 * (1.0 + X2 / P3))"},
      {"Y = Vmax / ((1 + Km/S) * (1 + I/aKI))", "Y = P2 / ((1.0 + P1 / X1) * (1.0 + X2 / P3))"},
      {"Y = Vmax / ((Km/S) + (1 + I/Ki))", "Y = P2 / ((P1 / X1) + (1.0 + X2 / P3))"},
      {"Y = Vmax / ((Km/S)*(1 + I/Ki1) + (1 + I/Ki2))", "Y = P2 / ((P1/X1)*(1.0 + X2/P3) + (1.0 + X2/P4))"},
  };
  auto lines = model_list_lines();
  ASSERT_EQ(lines.size(), 30u);
  for (std::size_t m = 0; m < 6; ++m) {
    SCOPED_TRACE(m + 1);
    EXPECT_EQ(lines[5 * m], "#" + std::to_string(m + 1) + " - " + kTable[m].name);
    EXPECT_EQ(lines[5 * m + 1], forms[m][0]);
    EXPECT_EQ(lines[5 * m + 2], forms[m][1]);
    EXPECT_EQ(lines[5 * m + 3], m < 2 ? "NOTE: DATA.IN file requires X1,Y data columns"
                                      : "NOTE: DATA.IN file requires X1,X2=I,Y data columns");
    EXPECT_EQ(lines[5 * m + 4], std::string(47, '~'));
  }
}

}  // namespace
}  // namespace orvelant
