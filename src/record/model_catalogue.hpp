#pragma once
// The six enzyme-kinetic models the program fits: one table for the counts,
// the equation texts the engine evaluates and the lines the user is shown.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

inline constexpr int kModelCount = 6;
// The most parameters any model of the catalogue has.
inline constexpr int kMostParameters = 4;

struct Model {
  int number;
  std::string_view name;
  int nparam;
  int nxvar;
  int nconst;
  std::string_view equation;     // as the engine receives it, before cleaning
  std::string_view biochemical;  // display forms
  std::string_view operands;
  std::array<ParameterKind, kMostParameters> kinds;  // of P1..Pnparam
  std::array<Dimension, kMostParameters> dimensions;  // of P1..Pnparam
};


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

// What parameter k (0 for P1) of a model means: Km, Vmax, ...; empty past
// the model's parameters or outside the catalogue.
std::string_view parameter_meaning(int modelno, int k);

// The parameters (0-based) of a model from 1 to 6 that a name stands for
// when data sets of no model are compared among the six: its parameter of
// that name (any case), or else those of the same kind as a parameter of that
// name in another of the six (Hill's K for Km; the mixed model's Ki1 and Ki2
// for Ki; competitive inhibition's Ki for Ki1). Empty when it has none.
std::vector<int> parameters_meaning(int modelno, std::string_view name);

// Where a rival model's parameter takes its estimate and bounds from when a
// file of another model is compared with it.
struct ParameterSource {
  int from = 0;           // the file's parameter, 1-based; 0: the fixed start below
  double estimate = 0.0;  // used when from is 0
  double lo = 0.0;
  double hi = 0.0;
};

// The rival models of a file model (those of its column layout, itself
// included), ascending.
std::vector<int> candidate_models(int file_model);

// The sources of the candidate's parameters, P1 first; empty when the
// candidate does not share the file's column layout.
std::span<const ParameterSource> parameter_sources(int file_model, int candidate);

// A simpler model that is a special case of a larger one.
struct Nesting {
  int simpler;
  int larger;
  // The simpler model is a limit of the larger (a constant going to
  // infinity) rather than a constraint on it.
  bool approximate;
};

std::span<const Nesting> model_nestings();

// The batch program's rate laws: the six by name, and the laws it fits
// beside them. C1 is 1 in every equation; C2 is the enzyme concentration
// where the law needs one.
struct RateLaw {
  std::string_view name;      // as --model takes it
  int number;                 // 1 to 6 for the six, 0 for the others
  std::string_view title;     // as the results name it
  std::string_view equation;  // in the engine's grammar
  int nparam;
  int nxvar;
  bool needs_enzyme;
  std::array<std::string_view, kMostParameters> meanings;  // P1 first
  std::string_view columns;                               // the data columns, Y last
  // Which parameters enter linearly (bit k for P(k+1)): the self-start of a
  // law beyond the six solves them and searches the others on a grid.
  unsigned linear;
  unsigned exponents;    // the parameters that are exponents (searched from 0.5 to 4)
  unsigned either_sign;  // the parameters that may fall below 0 (bounded around the start by Y's size)
};

std::span<const RateLaw> rate_laws();
// nullptr for a name that is no law's.
const RateLaw* rate_law(std::string_view name);
const RateLaw& rate_law(int number);

// The rival laws of a law beyond the six, itself first; and whether the
// pair is nested (and how).
std::vector<std::string_view> rival_laws(std::string_view name, bool with_enzyme);
struct LawNesting {
  std::string_view simpler;
  std::string_view larger;
  bool approximate;  // a limit rather than a constraint
};
std::span<const LawNesting> law_nestings();

// A model as the fit takes it: the engine's equation, the counts and the
// constants C1, C2, ... at their values.
struct ModelDefinition {
  std::string title;     // as the results name it
  std::string equation;  // in the engine's grammar, "y = ..."
  int nparam = 0;
  int nxvar = 0;
  std::vector<double> constants;
  std::vector<std::string> names;  // the parameters' names, P1 first
};

// The six as the interactive program fits them: C1, C2, C3 are 1, 2, 3.
ModelDefinition model_definition(int modelno);
// A law at the enzyme concentration given (C2, where the law needs it).
ModelDefinition model_definition(const RateLaw& law, double enzyme);

// The start-up model list block, which the model help screen shows again:
// for each model its title, both display forms, the column note and a rule.
std::span<const std::string_view> model_list_lines();

}  // namespace orvelant
