/*
 * Builds an equation from its text and evaluates it for one row or a block of rows. build_equation
 * takes the text through cleaning, tokens, postfix order and the stack program, each stage reading
 * what the one before left, and then tries for a block program. evaluate prefers the block program
 * and falls back on the stack program, while evaluate_block returns false and leaves the fallback
 * to its caller.
 */
#include "expr/equation_parser.hpp"

#include "expr/postfix.hpp"
#include "io/text_helpers.hpp"

namespace orvelant {

// One sink shared by the calls that name none; being static, it outlives the reference returned.
ModelWarnings& no_warnings() {
  static ModelWarnings silent;
  return silent;
}

std::variant<Equation, EquationError> build_equation(std::string_view equation, std::span<const char> variables,
                                                     ModelWarnings& warnings) {
  auto cleaned = clean_equation(trim_right(pad_to(equation, kEquationLength)));
  if (auto* why = std::get_if<std::string>(&cleaned)) return EquationError{"CleanEquation failed: " + std::string(trim_right(*why))};
  Equation e;
  e.funcname = std::move(std::get<CleanedEquation>(cleaned).funcname);
  e.expression = std::move(std::get<CleanedEquation>(cleaned).expression);
  e.variables.assign(variables.begin(), variables.end());
  auto tokens = tokenize(e.expression, e.variables);
  if (auto* why = std::get_if<std::string>(&tokens)) return EquationError{"Tokenization failed: " + std::string(trim_right(*why))};
  e.infix = std::move(std::get<std::vector<Token>>(tokens));
  e.postfix = to_postfix(e.infix, warnings);
  e.program = compile_stack_program(e.postfix, e.variables);
  // An empty result is no error: the equation still runs from program.
  e.block = compile_block_program(e.program);
  return e;
}

namespace {
std::string tokens_text(const std::vector<Token>& tokens) {
  std::string line = "f=";
  for (const Token& t : tokens) line += t.str;
  return std::string(trim_right(pad_to(line, kEquationLength)));
}
}  // namespace

std::string infix_text(const Equation& e) { return tokens_text(e.infix); }
std::string postfix_text(const Equation& e) { return tokens_text(e.postfix); }

double evaluate(const Equation& e, std::span<const double> values, ModelWarnings& warnings) {
  // Too few values also go to the stack program, since run_block_row indexes them without a check.
  if (!e.block || values.size() < e.block->values) return run_stack_program(e.program, values, warnings);
  return run_block_row(*e.block, values);
}

bool evaluate_block(const Equation& e, std::span<const double> values,
                    std::span<const std::span<const double>> columns, std::span<double> out) {
  return e.block && run_block_program(*e.block, values, columns, out);
}

}  // namespace orvelant
