#pragma once
// The third room: the postfix tokens resolved into a program of steps on a
// number stack, so that evaluation touches no text. It evaluates anything
// the tokenizer let through, warning for every operand it misses.

#include <span>
#include <string_view>
#include <vector>

#include "expr/model_warnings.hpp"
#include "expr/tokens.hpp"

namespace orvelant {

struct EvalOp {
  enum Kind : unsigned char {
    kPushValue,     // a number token
    kPushVariable,  // index into the values
    kSkip,          // parentheses, unmatched variables, unary "+" and the like
    kAdd,
    kSub,
    kMul,
    kDiv,
    kPow,
    kBinaryZero,
    kNegate,
    kFunction,      // letter in `letter`
    kFunctionZero,  // names of two or more characters
  };
  Kind kind = kSkip;
  char letter = 0;
  int index = 0;
  double value = 0;
};

using RealFunction = double (*)(double);

// The function of a letter, either case (O cos, P sin, Q tan, R tanh,
// S sqrt, T abs, U a guarded exp, V ln, W log10, X acos, Y asin, Z atan);
// null for any other letter.
RealFunction function_of(char letter);

// The function named by a one-letter text (trailing blanks ignored) at x;
// 0 for any other name.
double f_of_x(std::string_view name, double x);

std::vector<EvalOp> compile_stack_program(std::span<const Token> postfix, std::span<const char> variables);

// The program on one row of values; a missing operand reads as 0 and warns.
double run_stack_program(std::span<const EvalOp> program, std::span<const double> values, ModelWarnings& warnings);

}  // namespace orvelant
