#pragma once
// The expression engine as one object: an equation text with one-character
// variables built once, through the tokenizer, the postfix conversion and
// the two programs, into an Equation that evaluates a row or a block of rows.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "expr/block_program.hpp"
#include "expr/model_warnings.hpp"
#include "expr/stack_program.hpp"
#include "expr/tokens.hpp"

namespace orvelant {

struct Equation {
  std::string funcname;  // up to 12 characters
  std::string expression;
  std::vector<char> variables;
  std::vector<Token> infix, postfix;
  std::vector<EvalOp> program;        // postfix order
  std::optional<BlockProgram> block;  // none: evaluate the stack program, row by row
};

// Why an equation text could not be built, as the one record that says so.
struct EquationError {
  std::string message;  // "CleanEquation failed: ..." or "Tokenization failed: ..."
};

// Builds the equation; a ")" without its "(" warns while it is built.
std::variant<Equation, EquationError> build_equation(std::string_view equation, std::span<const char> variables,
                                                     ModelWarnings& warnings = no_warnings());

// The tokens side by side after "f=".
std::string infix_text(const Equation& e);
std::string postfix_text(const Equation& e);

// One row: the block program where there is one, else the stack program,
// which warns for every missing operand.
double evaluate(const Equation& e, std::span<const double> values, ModelWarnings& warnings = no_warnings());

// Values of out.size() rows in one call, every row getting the operations
// of the stack program in the same order (see run_block_program). False,
// with nothing written, when there is no block program or the values or
// columns are short.
bool evaluate_block(const Equation& e, std::span<const double> values,
                    std::span<const std::span<const double>> columns, std::span<double> out);

}  // namespace orvelant
