#pragma once
// A model equation compiled once: the operand names P1..P8, X1..X3 and
// C1..C3 resolved, the engine built, and then evaluated from parameter
// values and data columns, one row or a block of rows at a time. It holds
// no text and writes nowhere; what the engine warns goes to the sink the
// caller names.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "expr/equation_parser.hpp"
#include "expr/model_warnings.hpp"

namespace orvelant {

// A catalogue equation made ready for the engine: upper case without
// blanks, then with each function name replaced by its letter.
struct PreparedEquation {
  std::string shown;    // before the function letters, as the model block shows it
  std::string letters;  // what the engine reads and the error analysis shows
};

// The parentheses of an equation that does not balance; kind 1 to 4 (see
// parentheses_message).
struct ParenthesesError {
  int kind = 0;
  std::string equation;  // the equation as cleaned
};

std::variant<PreparedEquation, ParenthesesError> prepare_equation(std::string_view equation);

// Every occurrence of the two-character name replaced by the letter, the rest
// of the text moving left.
void replace(std::string_view name, char letter, std::string& text, bool& found);

// Every occurrence of a function name replaced by a blank, the letter and
// blanks, keeping the text's length.
void replace_1_to_4(std::string_view name, char letter, std::string& text, bool& found);

// Kind 0 when the parentheses are sound; otherwise 1 to 4 (see the messages).
int parentheses_kind(std::string_view text);
std::string_view parentheses_message(int kind);

class CompiledModel {
 public:
  // At most this many operands: parameters, X values and constants together.
  static constexpr std::size_t kMaxOperands = 14;

  // The prepared equation with nparam parameters, nxvar X columns and the
  // constants C1, C2, ... at the values given; the build's warnings go to
  // warnings.
  static std::variant<CompiledModel, EquationError> compile(std::string_view letters, int nparam, int nxvar,
                                                            std::span<const double> constants,
                                                            ModelWarnings& warnings = no_warnings());

  int nparam() const { return nparam_; }
  int nxvar() const { return nxvar_; }
  // Whether its rows run fused (all steps on a row before the next row).
  bool fused() const { return equation_.block && equation_.block->fused != nullptr; }

  // Row `row` of the columns (one per X value) at the first nparam entries
  // of params.
  double value(std::span<const double> params, std::span<const std::span<const double>> columns, std::size_t row,
               ModelWarnings& warnings = no_warnings()) const;

  // Rows 0..out.size()-1 of the columns in one call to the block program;
  // false, with nothing written, where there is none or a column is short.
  bool block_values(std::span<const double> params, std::span<const std::span<const double>> columns,
                    std::span<double> out) const;

  // Rows 0..out.size()-1 of the columns: in one call to the block program
  // where there is one, else row by row with the warnings each row gives.
  void values(std::span<const double> params, std::span<const std::span<const double>> columns,
              std::span<double> out, ModelWarnings& warnings = no_warnings()) const;

 private:
  CompiledModel() = default;
  // The operands in the engine's order: parameters, X values, constants.
  std::size_t operands(std::span<const double> params, std::array<double, kMaxOperands>& w) const;

  Equation equation_;
  int nparam_ = 0;
  int nxvar_ = 0;
  std::vector<double> constants_;
  std::size_t count_ = 0;  // operands the engine sees
};

}  // namespace orvelant
