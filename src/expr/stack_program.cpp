/*
 * Translates postfix tokens into a flat list of operations and runs that list on a stack of
 * numbers. compile_stack_program settles variable positions and operator kinds once, so
 * run_stack_program needs only the values for each evaluation. Missing operands do not stop a run:
 * they read as 0 and raise a warning.
 */
#include "expr/stack_program.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "io/list_input.hpp"
#include "io/text_helpers.hpp"

namespace orvelant {
namespace {

constexpr double kPi = 3.141592653589793;

bool is_pi(std::string_view s) { return s == "pi" || s == "PI"; }

// Gives one operation per token, in the same order. Operators and functions it can't identify
// still become operations that take their operands and push 0, which keeps the stack depth right
// for what follows.
EvalOp compile(const Token& t, std::span<const char> variables) {
  EvalOp op;
  switch (t.type) {
    case kNumber:
      op.kind = EvalOp::kPushValue;
      // Number texts were checked by the tokenizer, so they read.
      op.value = is_pi(t.str) ? kPi : parse_real_value(t.str).value_or(0.0);
      break;
    case kVariable: {
      // The index is the letter's place in variables: with a, b, c, the token c reads values[2].
      // An empty token searches for '\0' and is then turned down by the size test.
      auto it = std::find(variables.begin(), variables.end(), t.str.empty() ? '\0' : t.str[0]);
      if (it != variables.end() && t.str.size() == 1) {
        op.kind = EvalOp::kPushVariable;
        op.index = static_cast<int>(it - variables.begin());
      }
      break;
    }
    case kOperator:
      op.kind = t.str == "*"   ? EvalOp::kMul
                : t.str == "+" ? EvalOp::kAdd
                : t.str == "-" ? EvalOp::kSub
                : t.str == "/" ? EvalOp::kDiv
                : t.str == "^" ? EvalOp::kPow
                               : EvalOp::kBinaryZero;
      break;
    case kFunction:
      if (t.str.size() == 1) {
        op.kind = EvalOp::kFunction;
        op.letter = t.str[0];
      } else {
        op.kind = EvalOp::kFunctionZero;
      }
      break;
    case kUnary:
      if (t.str == "-") op.kind = EvalOp::kNegate;
      break;
    default: break;
  }
  return op;
}

}  // namespace

// Returns null for a letter outside O to Z, so callers must test before calling. For U, an x of
// 1000 gives e^80, about 5.5e34, instead of infinity.
RealFunction function_of(char letter) {
  switch (letter) {
    case 'O':
    case 'o': return [](double x) { return std::cos(x); };
    case 'P':
    case 'p': return [](double x) { return std::sin(x); };
    case 'Q':
    case 'q': return [](double x) { return std::tan(x); };
    case 'R':
    case 'r': return [](double x) { return std::tanh(x); };
    case 'S':
    case 's': return [](double x) { return std::sqrt(x); };
    case 'T':
    case 't': return [](double x) { return std::fabs(x); };
    case 'U':
    case 'u':
      // Guarded exponential: no overflow, and NaN reads as e^0.
      return [](double x) { return std::isnan(x) ? 1.0 : std::exp(std::clamp(x, -80.0, 80.0)); };
    case 'V':
    case 'v': return [](double x) { return std::log(x); };
    case 'W':
    case 'w': return [](double x) { return std::log10(x); };
    case 'X':
    case 'x': return [](double x) { return std::acos(x); };
    case 'Y':
    case 'y': return [](double x) { return std::asin(x); };
    case 'Z':
    case 'z': return [](double x) { return std::atan(x); };
    default: return nullptr;
  }
}

// Gives 0 for an unknown letter or a name that isn't one character long after trimming.
double f_of_x(std::string_view name, double x) {
  name = trim_right(name);
  if (name.size() != 1) return 0.0;
  RealFunction f = function_of(name[0]);
  return f != nullptr ? f(x) : 0.0;
}

std::vector<EvalOp> compile_stack_program(std::span<const Token> postfix, std::span<const char> variables) {
  std::vector<EvalOp> program;
  program.reserve(postfix.size());
  for (const Token& t : postfix) program.push_back(compile(t, variables));
  return program;
}

double run_stack_program(std::span<const EvalOp> program, std::span<const double> values, ModelWarnings& warnings) {
  // The stack never holds more values than there are tokens.
  std::array<double, kMaxTokens> stack;
  // Counts the values held. Entries at or above it are uninitialised, so reads stay below top.
  std::size_t top = 0;
  auto pop = [&]() {
    if (top < 1) {
      warnings.warning("WARNING: attempt to pop from empty NumberStack");
      return 0.0;
    }
    return stack[--top];
  };
  auto push = [&](double v) {
    if (top < kMaxTokens) stack[top++] = v;
  };
  for (const EvalOp& op : program) {
    switch (op.kind) {
      case EvalOp::kPushValue: push(op.value); break;
      case EvalOp::kPushVariable:
        // An index past the values supplied reads as 0, and a negative one does too, since the
        // cast makes it huge.
        push(static_cast<std::size_t>(op.index) < values.size() ? values[static_cast<std::size_t>(op.index)] : 0.0);
        break;
      case EvalOp::kSkip: break;
      case EvalOp::kNegate: push(-pop()); break;
      case EvalOp::kFunction: {
        double x = pop();
        push(f_of_x(std::string_view(&op.letter, 1), x));
        break;
      }
      case EvalOp::kFunctionZero:
        pop();
        push(0.0);
        break;
      default: {
        // The right operand was pushed last, so it comes off first: 8 2 / gives b = 2, a = 8 and
        // 4. With only 5 on the stack, a minus takes b = 5 and a = 0, warns once and gives -5.
        double b = pop();
        double a = pop();
        double r = 0.0;
        switch (op.kind) {
          case EvalOp::kAdd: r = a + b; break;
          case EvalOp::kSub: r = a - b; break;
          case EvalOp::kMul: r = a * b; break;
          case EvalOp::kDiv: r = a / b; break;
          case EvalOp::kPow: r = std::pow(a, b); break;
          default: break;
        }
        push(r);
      }
    }
  }
  // The result is the top value; any values left below it are ignored. An empty program ends here
  // with a warning and 0.
  if (top < 1) {
    warnings.warning("WARNING: attempt to pop from empty NumberStack");
    return 0.0;
  }
  return stack[top - 1];
}

}  // namespace orvelant
