#pragma once
// The six enzyme-kinetic models the program fits: one table for the counts,
// the equation texts the engine evaluates and the lines the user is shown.

#include <span>
#include <string>
#include <string_view>

#include "record/run_record.hpp"

namespace orvelant {

struct Model {
  int number;
  std::string_view name;
  int nparam;
  int nxvar;
  int nconst;
  std::string_view equation;     // as the engine receives it, before cleaning
  std::string_view biochemical;  // display forms
  std::string_view operands;
};

inline constexpr int kModelCount = 6;

std::span<const Model> model_catalogue();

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

// The start-up model list block, which the model help screen shows again:
// for each model its title, both display forms, the column note and a rule.
std::span<const std::string> model_list_lines();

}  // namespace orvelant
