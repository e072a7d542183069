#pragma once
// The model a run fits, as the options chose it: one of the catalogue's rate
// laws by name or number (--model), or an equation of the user's own
// (--equation, --names, --const); and what the assay gives beside the rows
// (--enzyme, --substrate, --km, --mechanism) for the quantities worked out
// from the fitted parameters.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "record/model_catalogue.hpp"
#include "report/derived_quantities.hpp"

namespace orvelant::batch {

// The most parameters a user's equation may have: the engine's P1 to P8.
inline constexpr int kMostUserParameters = 8;

struct ModelChoice {
  const RateLaw* law = nullptr;  // --model: a law of the catalogue, the six included
  bool user = false;             // --equation
  // What the fit takes: the law at the enzyme concentration, or the user's
  // equation with its names and constants. Shared by every job of the run.
  std::shared_ptr<const ModelDefinition> definition;

  bool chosen() const { return law != nullptr || user; }
  // 1 to 6 for the six (the run takes them by number), 0 otherwise.
  int number() const { return law ? law->number : 0; }
  // A law beyond the six or a user's equation: fitted from its definition.
  bool by_definition() const { return chosen() && number() == 0; }
  // The X1 column is an inhibitor's (the single-column laws of an I, v layout).
  bool x1_is_inhibitor() const { return law && law->number == 0 && law->columns.starts_with("I"); }
};

// What the assay gives beside the rows.
struct AssayValues {
  std::optional<double> enzyme;     // --enzyme: the active enzyme concentration
  std::optional<double> substrate;  // --substrate: the dose-response assay's
  std::optional<Estimate> km;       // --km KM[,SE]: from another experiment
  Mechanism mechanism = Mechanism::Competitive;
  bool mechanism_given = false;  // --mechanism named it
};

// The options as typed, before they are checked.
struct ModelOptions {
  std::string model;     // --model: N or NAME; empty: none
  std::string equation;  // --equation; empty: none
  std::string names;     // --names A,B,C
  std::vector<std::string> constants;  // --const Ck=VALUE, each
  std::string enzyme, substrate, km, mechanism;
};

struct ChosenModel {
  ModelChoice choice;
  AssayValues assay;
};

// The choice the options make; the usage error's text when they make none
// that can be fitted (an unknown name, an equation that does not build, a
// law without the enzyme concentration it needs, ...).
std::variant<ChosenModel, std::string> choose_model(const ModelOptions& options);

// The user's equation as the fit takes it; the reason, with the engine's
// message and the place, when it does not build.
std::variant<ModelDefinition, std::string> user_definition(const std::string& equation, const std::string& names,
                                                           const std::vector<std::string>& constants);

// The names --model takes, comma-separated, for the help and the messages.
std::string law_names();

}  // namespace orvelant::batch
