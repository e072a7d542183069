#pragma once
// The six enzyme-kinetic models the program fits: one table for the counts,
// the equation texts the engine evaluates and the lines the user is shown.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "record/run_record.hpp"

namespace orvelant {

// What a parameter stands for: its units follow from it (a Michaelis or
// inhibition constant is a concentration, a limiting rate a rate), and so
// does the self-starting rule's first guess.
enum class ParameterKind {
  MichaelisConstant,  // half-saturating substrate concentration (Km, or Hill's K)
  LimitingRate,       // Vmax
  HillExponent,       // no units
  SlopeConstant,      // inhibition constant acting on Km/Vmax (competitive part)
  InterceptConstant,  // inhibition constant acting on 1/Vmax (uncompetitive part)
  BothConstant,       // one constant acting on both (noncompetitive)
};

// The column whose units a parameter carries.
enum class Dimension { Substrate, Inhibitor, Rate, None };

struct Model {
  int number;
  std::string_view name;
  int nparam;
  int nxvar;
  int nconst;
  std::string_view equation;     // as the engine receives it, before cleaning
  std::string_view biochemical;  // display forms
  std::string_view operands;
  std::array<ParameterKind, 4> kinds;      // of P1..Pnparam
  std::array<Dimension, 4> dimensions;     // of P1..Pnparam
};

inline constexpr int kModelCount = 6;

std::span<const Model> model_catalogue();

// The entry of a model number from 1 to 6.
const Model& catalogue_model(int modelno);

struct ModelCounts {
  std::string modelname;  // 512 characters, blank-padded
  int nparam;
  int nxvar;
  int nconst;
};

// Name and counts of a model number from 1 to 6.
ModelCounts npar(int modelno);

// The record's model number, name and counts for a model number from 1 to 6.
void set_model(RunRecord& rec, int modelno);

// Equation text of a model number from 1 to 6, 512 characters, blank-padded.
std::string funchar(int modelno);

// The start-up model list block, which the model help screen shows again:
// for each model its title, both display forms, the column note and a rule.
std::span<const std::string> model_list_lines();

}  // namespace orvelant
