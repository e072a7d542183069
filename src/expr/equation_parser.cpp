#include "expr/equation_parser.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "io/list_input.hpp"
#include "io/text_helpers.hpp"

namespace orvelant {
namespace {

constexpr std::string_view kSeparators = "+-*/()^";
constexpr std::string_view kOperators = "+-*/^";
constexpr std::string_view kNumbers = "0123456789";
constexpr std::string_view kFunctions = "OPQRSTUVWXYZ";
constexpr double kPi = 3.141592653589793;

bool contains(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

bool is_pi(std::string_view s) { return s == "pi" || s == "PI"; }

void warn(Screen& out, const char* text) { out.free({text}); }

// Character i of the expression; blanks stand beyond its end.
char at(const std::string& s, std::size_t i) { return i < s.size() ? s[i] : ' '; }

EvalOp compile(const Token& t, const Equationparser& p) {
  EvalOp op;
  switch (t.type) {
    case kNumber:
      op.kind = EvalOp::kPushValue;
      // Number texts were checked by the tokenizer, so they read.
      op.value = is_pi(t.str) ? kPi : parse_real_value(t.str).value_or(0.0);
      break;
    case kVariable: {
      auto it = std::find(p.variables.begin(), p.variables.end(), t.str.empty() ? '\0' : t.str[0]);
      if (it != p.variables.end() && t.str.size() == 1) {
        op.kind = EvalOp::kPushVariable;
        op.index = static_cast<int>(it - p.variables.begin());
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

// The functions by letter, either case; null for any other letter.
using RealFunction = double (*)(double);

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

double zero_function(double) { return 0.0; }

// Runs the stack program on operands instead of values: each step's result
// goes to the lowest temporary column that holds neither a waiting operand
// nor one of the step's own. Gives up, leaving the stack program in charge,
// where an operand would be missing.
void compile_block(Equationparser& p) {
  p.block_program.clear();
  p.block_constants.clear();
  p.block_values = 0;
  p.block_temporaries = 0;
  p.block_ready = false;

  // Operands waiting, each with the step that made it (-1: none).
  struct Waiting {
    BlockOperand operand;
    std::ptrdiff_t step;
  };
  std::vector<Waiting> stack;
  std::vector<bool> busy;  // temporaries holding a waiting operand
  // An operand's temporary is free again once its step has a place for the
  // result, so that the row loops read and write apart.
  auto take = [&](BlockOperand& operand) {
    if (stack.empty()) return false;
    const Waiting w = stack.back();
    stack.pop_back();
    operand = w.operand;
    operand.previous = w.step >= 0 && w.step + 1 == static_cast<std::ptrdiff_t>(p.block_program.size());
    return true;
  };
  auto release = [&](const BlockOperand& operand) {
    if (operand.source == BlockOperand::kTemporary) busy[operand.index] = false;
  };
  auto push = [&](BlockOperand::Source source, std::size_t index) {
    stack.push_back({{source, false, static_cast<unsigned short>(index)}, -1});
  };
  auto constant = [&](double v) {
    push(BlockOperand::kConstant, p.block_constants.size());
    p.block_constants.push_back(v);
  };
  auto emit = [&](BlockOp op) {
    std::size_t t = 0;
    while (t < busy.size() && busy[t]) ++t;
    if (t == busy.size()) busy.push_back(false);
    busy[t] = true;
    release(op.a);
    release(op.b);
    op.result = static_cast<unsigned short>(t);
    stack.push_back(
        {{BlockOperand::kTemporary, false, op.result}, static_cast<std::ptrdiff_t>(p.block_program.size())});
    p.block_program.push_back(op);
  };
  for (const EvalOp& op : p.program) {
    BlockOp b;
    switch (op.kind) {
      case EvalOp::kPushValue: constant(op.value); break;
      case EvalOp::kPushVariable:
        push(BlockOperand::kValue, static_cast<std::size_t>(op.index));
        p.block_values = std::max(p.block_values, static_cast<std::size_t>(op.index) + 1);
        break;
      case EvalOp::kSkip: break;
      case EvalOp::kBinaryZero:
        if (!take(b.b) || !take(b.a)) return;
        release(b.a);
        release(b.b);
        constant(0.0);
        break;
      case EvalOp::kFunctionZero:
        if (!take(b.a)) return;
        release(b.a);
        constant(0.0);
        break;
      case EvalOp::kNegate:
        if (!take(b.a)) return;
        b.kind = RowStep::kNegate;
        b.b = b.a;
        emit(b);
        break;
      case EvalOp::kFunction: {
        if (!take(b.a)) return;
        b.kind = RowStep::kFunction;
        RealFunction f = function_of(op.letter);
        b.function = f != nullptr ? f : zero_function;
        b.b = b.a;
        emit(b);
        break;
      }
      default:
        if (!take(b.b) || !take(b.a)) return;
        b.kind = op.kind == EvalOp::kAdd   ? RowStep::kAdd
                 : op.kind == EvalOp::kSub ? RowStep::kSub
                 : op.kind == EvalOp::kMul ? RowStep::kMul
                 : op.kind == EvalOp::kDiv ? RowStep::kDiv
                                           : RowStep::kPow;
        emit(b);
        break;
    }
  }
  if (stack.empty()) return;
  p.block_result = stack.back().operand;
  p.block_temporaries = busy.size();
  p.block_ready = true;
}

// Rows of a block at a time: the temporaries of a few steps stay in the
// nearest cache. They lie a little more than a block apart, so that no two
// share the low bits of their addresses, which would make the processor
// take a load for one as waiting on a store to another.
constexpr std::size_t kBlockRows = 256;
constexpr std::size_t kTemporaryGap = 8;
// Small fits call for few rows many times: their steps and temporaries live
// on the stack up to these sizes, with no allocation per call.
constexpr std::size_t kLocalSteps = 32;
constexpr std::size_t kLocalScratch = 2048;

// An operand as one call sees it: a scalar, a column of the caller's, or a
// temporary column. Trivial, so that a frame of them costs nothing to set up.
struct Argument {
  enum Kind : unsigned char { kScalar, kColumn, kTemporary };
  Kind kind;
  double value;
  const double* column;
  std::size_t temporary;
};

Argument scalar_argument(double v) { return {Argument::kScalar, v, nullptr, 0}; }
Argument column_argument(const double* c) { return {Argument::kColumn, 0.0, c, 0}; }
Argument temporary_argument(std::size_t t) { return {Argument::kTemporary, 0.0, nullptr, t}; }

// A step that has a column among its operands, to be run over every block.
struct ColumnStep {
  const BlockOp* op;
  Argument a, b;
  bool to_out;  // the result goes straight to the caller's rows
};

}  // namespace

double evaluate_stack(const Equationparser& p, std::span<const double> values, Screen& out) {
  // The stack never holds more values than there are tokens (at most 128).
  std::array<double, kStackCapacity> stack;
  int top = 0;
  auto pop = [&]() {
    if (top < 1) {
      warn(out, "WARNING: attempt to pop from empty NumberStack");
      return 0.0;
    }
    return stack[static_cast<std::size_t>(--top)];
  };
  auto push = [&](double v) {
    if (top < kStackCapacity) stack[static_cast<std::size_t>(top++)] = v;
  };
  for (const EvalOp& op : p.program) {
    switch (op.kind) {
      case EvalOp::kPushValue: push(op.value); break;
      case EvalOp::kPushVariable:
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
  if (top < 1) {
    warn(out, "WARNING: attempt to pop from empty NumberStack");
    return 0.0;
  }
  return stack[static_cast<std::size_t>(top - 1)];
}

void construct_tokenstack(Tokenstack& s, int capacity) {
  s.stack.clear();
  s.stack.resize(static_cast<std::size_t>(std::max(capacity, 0)));
  s.top = 0;
  s.constructed = true;
}

void destruct_tokenstack(Tokenstack& s) {
  s.stack.clear();
  s.stack.shrink_to_fit();
  s.top = 0;
  s.constructed = false;
}

bool isempty_tokenstack(const Tokenstack& s) { return s.top <= 0; }

bool push_tokenstack(Tokenstack& s, const Token& t) {
  if (s.top >= static_cast<int>(s.stack.size())) return false;
  s.stack[static_cast<std::size_t>(s.top++)] = t;
  return true;
}

void pop_tokenstack(Tokenstack& s, Token& t, Screen& out) {
  if (s.top < 1) {
    warn(out, "WARNING: attempt to pop from empty TokenStack");
    return;
  }
  t = s.stack[static_cast<std::size_t>(--s.top)];
}

void peek_tokenstack(const Tokenstack& s, Token& t, Screen& out) {
  if (s.top < 1) {
    warn(out, "WARNING: attempt to peek from empty TokenStack");
    return;
  }
  t = s.stack[static_cast<std::size_t>(s.top - 1)];
}

Token toptoken(const Tokenstack& s) {
  if (s.top < 1) return Token{std::string(kTokenLength, ' '), kNoToken};
  return s.stack[static_cast<std::size_t>(s.top - 1)];
}

void cleanequation(Equationparser& p, int& status, std::string& message) {
  status = 0;
  p.funcname = "#noname";
  const std::string eq = pad_to(p.equation, kEquationLength);
  auto eqpos = eq.find('=');
  if (eqpos == std::string::npos) {
    message = pad_to("No equal sign found in equation string", kMessageLength);
    return;
  }
  p.funcname = std::string(trim_right(pad_to(eq.substr(0, eqpos), kFuncnameLength)));
  std::string expr;
  for (char c : eq.substr(eqpos + 1)) {
    if (c != ' ') expr += c;
  }
  p.expression = expr;
  status = 1;
}

void tokenize(Equationparser& p, int& status, std::string& message) {
  status = 0;
  message = std::string(kMessageLength, ' ');
  construct_tokenstack(p.infix, kStackCapacity);
  const std::string& e = p.expression;

  auto fail = [&](std::string text) { message = pad_to(text, kMessageLength); };
  auto append = [&](std::string str, int type) {
    if (!push_tokenstack(p.infix, Token{std::move(str), type})) {
      fail("Equation has more than " + std::to_string(kStackCapacity) + " tokens");
      return false;
    }
    return true;
  };
  // After a variable or a number only an operator, ")" or the end may follow.
  enum class Next { Go, End, Fail };
  auto follower = [&](std::size_t i, const std::string& token, const char* word) {
    char d = at(e, i);
    if (contains(kOperators, d) || d == ')') return Next::Go;
    if (d == ' ') return Next::End;
    fail(std::string("Missing operator or ')' after ") + word + ": " + pad_to(token, kTokenLength));
    return Next::Fail;
  };

  std::size_t i = 0;
  while (i < kEquationLength && at(e, i) != ' ') {
    const char c = e[i];
    if (std::find(p.variables.begin(), p.variables.end(), c) != p.variables.end()) {
      std::string token(1, c);
      if (!append(token, kVariable)) return;
      ++i;
      Next n = follower(i, token, "variable");
      if (n == Next::Fail) return;
      if (n == Next::End) break;
    } else if (contains(kNumbers, c) || c == '.' || is_pi(e.substr(i, 2))) {
      // The constant is spelled pi or PI; a lone P is the sine letter.
      std::string token;
      if (is_pi(e.substr(i, 2))) {
        token = e.substr(i, 2);
      } else {
        std::size_t j = i;
        while (j < e.size() && (contains(kNumbers, e[j]) || e[j] == '.')) ++j;
        token = e.substr(i, j - i);
      }
      if (token.size() > kTokenLength) {
        fail("Number longer than 48 characters: " + token.substr(0, kTokenLength));
        return;
      }
      if (!is_pi(token) && !parse_real_value(token)) {
        fail("Invalid number: " + pad_to(token, kTokenLength));
        return;
      }
      if (!append(token, kNumber)) return;
      i += token.size();
      Next n = follower(i, token, "number");
      if (n == Next::Fail) return;
      if (n == Next::End) break;
    } else if (contains(kSeparators, c)) {
      int type = c == '(' ? kLeftParen : c == ')' ? kRightParen : kOperator;
      if (!append(std::string(1, c), type)) return;
      ++i;
    } else if (contains(kFunctions, c)) {
      std::size_t k = 0;
      for (std::size_t m = 1; m <= 4; ++m) {
        if (at(e, i + m) == '(') {
          k = m;
          break;
        }
      }
      std::string token = k > 0 ? e.substr(i, k) : std::string(1, c);
      i += k > 0 ? k : 1;
      if (!append(token, kFunction)) return;
      if (at(e, i) != '(') {
        fail("Missing '(' after function: " + pad_to(token, kTokenLength));
        return;
      }
    } else {
      fail(std::string("Invalid token: '") + c + "'");
      return;
    }
  }

  auto& t = p.infix.stack;
  const int count = p.infix.top;
  if (count >= 1 && t[0].type == kOperator && (t[0].str == "+" || t[0].str == "-")) t[0].type = kUnary;
  for (int j = 0; j + 1 < count; ++j) {
    auto a = static_cast<std::size_t>(j);
    if (t[a].type == kLeftParen && t[a + 1].type == kOperator) t[a + 1].type = kUnary;
  }
  status = 1;
}

int priority(char c) {
  if (contains(kFunctions, c)) return 4;
  if (c == '^') return 3;
  if (c == '*' || c == '/') return 2;
  if (c == '+' || c == '-') return 1;
  return 0;
}

namespace {
char first_char(const Token& t) { return t.str.empty() ? ' ' : t.str[0]; }
}  // namespace

void converttopostfix(Equationparser& p, Screen& out) {
  construct_tokenstack(p.postfix, kStackCapacity);
  Tokenstack ops;
  construct_tokenstack(ops, kStackCapacity);
  // Both lists hold at most as many tokens as the infix list, so no push overflows.
  for (int n = 0; n < p.infix.top; ++n) {
    const Token& t = p.infix.stack[static_cast<std::size_t>(n)];
    switch (t.type) {
      case kNumber:
      case kVariable: push_tokenstack(p.postfix, t); break;
      case kOperator:
      case kUnary:
        // Strictly greater: equal precedence stays, so it groups to the right.
        while (!isempty_tokenstack(ops) && toptoken(ops).str != "(" &&
               priority(first_char(toptoken(ops))) > priority(first_char(t))) {
          Token moved;
          push_tokenstack(p.postfix, toptoken(ops));
          pop_tokenstack(ops, moved, out);
        }
        push_tokenstack(ops, t);
        break;
      case kFunction:
      case kLeftParen: push_tokenstack(ops, t); break;
      case kRightParen: {
        Token moved;
        while (!isempty_tokenstack(ops) && toptoken(ops).str != "(") {
          push_tokenstack(p.postfix, toptoken(ops));
          pop_tokenstack(ops, moved, out);
        }
        if (isempty_tokenstack(ops)) p.quiet = false;  // the pop below warns
        pop_tokenstack(ops, moved, out);
        break;
      }
      default: break;
    }
  }
  while (!isempty_tokenstack(ops)) {
    Token moved;
    push_tokenstack(p.postfix, toptoken(ops));
    pop_tokenstack(ops, moved, out);
  }
  destruct_tokenstack(ops);

  p.program.clear();
  p.program.reserve(static_cast<std::size_t>(p.postfix.top));
  for (int n = 0; n < p.postfix.top; ++n) p.program.push_back(compile(p.postfix.stack[static_cast<std::size_t>(n)], p));
  compile_block(p);
}

void destruct_equationparser(Equationparser& p) {
  p.variables.clear();
  p.equation.clear();
  p.expression.clear();
  destruct_tokenstack(p.infix);
  destruct_tokenstack(p.postfix);
  p.program.clear();
  p.block_program.clear();
  p.block_constants.clear();
  p.block_values = 0;
  p.block_temporaries = 0;
  p.block_ready = false;
  p.quiet = false;
}

namespace {
// The tokens side by side after "f=", as one record.
void print_tokens(const Tokenstack& s, Screen& out) {
  std::string line = "f=";
  for (int n = 0; n < s.top; ++n) line += s.stack[static_cast<std::size_t>(n)].str;
  out.free({trim_right(pad_to(line, kEquationLength))});
}
}  // namespace

void print_infixtokens(const Equationparser& p, Screen& out) { print_tokens(p.infix, out); }
void print_postfixtokens(const Equationparser& p, Screen& out) { print_tokens(p.postfix, out); }

Equationparser construct_equationparser(std::string_view equation, std::span<const char> variables, Screen& out) {
  Equationparser p;
  p.variables.assign(variables.begin(), variables.end());
  p.equation = std::string(trim_right(pad_to(equation, kEquationLength)));
  int status = 0;
  std::string message(kMessageLength, ' ');
  cleanequation(p, status, message);
  if (status != 1) {
    out.free({"CleanEquation failed: " + std::string(trim_right(message))});
    return p;
  }
  tokenize(p, status, message);
  if (status != 1) {
    out.free({"Tokenization failed: " + std::string(trim_right(message))});
    return p;
  }
  p.quiet = true;
  converttopostfix(p, out);
  return p;
}

double f_of_x(std::string_view name, double x) {
  name = trim_right(name);
  if (name.size() != 1) return 0.0;
  RealFunction f = function_of(name[0]);
  return f != nullptr ? f(x) : 0.0;
}

double evaluate_real64(const Equationparser& p, std::span<const double> values, Screen& out) {
  if (!p.postfix.constructed) return 0.0;
  if (!p.block_ready || values.size() < p.block_values) return evaluate_stack(p, values, out);
  // The block program on one row, every operand a scalar.
  std::array<double, kStackCapacity> temporaries;
  double last = 0.0;
  auto operand = [&](const BlockOperand& o) {
    switch (o.source) {
      case BlockOperand::kValue: return values[o.index];
      case BlockOperand::kConstant: return p.block_constants[o.index];
      case BlockOperand::kTemporary: break;
    }
    return o.previous ? last : temporaries[o.index];
  };
  for (const BlockOp& op : p.block_program) {
    const double x = operand(op.a);
    const double y = operand(op.b);
    last = apply_step(op.kind, op.function, x, y);
    temporaries[op.result] = last;
  }
  return operand(p.block_result);
}

bool evaluate_block(const Equationparser& p, std::span<const double> values,
                    std::span<const std::span<const double>> columns, std::span<double> out) {
  if (!p.postfix.constructed || !p.block_ready || values.size() < p.block_values) return false;
  const std::size_t rows = out.size();
  for (const std::span<const double>& c : columns) {
    if (!c.empty() && c.size() < rows) return false;
  }

  // Steps on scalars alone give one value for every row: worked out once
  // here. The others are kept, their scalar operands resolved, for the rows.
  // A temporary holds either one value for all rows or a column.
  std::array<double, kStackCapacity> scalar;
  std::array<bool, kStackCapacity> in_column;
  std::array<ColumnStep, kLocalSteps> local_steps;
  std::vector<ColumnStep> more_steps;
  if (p.block_program.size() > kLocalSteps) more_steps.resize(p.block_program.size());
  const std::span<ColumnStep> step_room = more_steps.empty() ? std::span<ColumnStep>(local_steps) : more_steps;
  std::size_t column_steps = 0;
  auto resolve = [&](const BlockOperand& o) {
    switch (o.source) {
      case BlockOperand::kValue:
        if (o.index < columns.size() && !columns[o.index].empty()) return column_argument(columns[o.index].data());
        return scalar_argument(values[o.index]);
      case BlockOperand::kConstant: return scalar_argument(p.block_constants[o.index]);
      case BlockOperand::kTemporary: break;
    }
    return in_column[o.index] ? temporary_argument(o.index) : scalar_argument(scalar[o.index]);
  };
  for (const BlockOp& op : p.block_program) {
    const Argument a = resolve(op.a);
    const Argument b = resolve(op.b);
    const bool column = a.kind != Argument::kScalar || b.kind != Argument::kScalar;
    in_column[op.result] = column;
    if (column) {
      step_room[column_steps++] = {&op, a, b, false};
    } else {
      scalar[op.result] = apply_step(op.kind, op.function, a.value, b.value);
    }
  }
  const Argument last = resolve(p.block_result);
  if (last.kind == Argument::kScalar) {
    std::fill(out.begin(), out.end(), last.value);
    return true;
  }
  if (last.kind == Argument::kColumn) {
    std::copy_n(last.column, rows, out.begin());
    return true;
  }
  // The result is the last column step's: it writes the rows itself.
  const std::span<ColumnStep> steps = step_room.first(column_steps);
  steps.back().to_out = true;

  // Every temporary is written before it is read: no need to clear them.
  const std::size_t stride = std::min(kBlockRows, rows) + kTemporaryGap;
  const std::size_t need = p.block_temporaries * stride;
  std::array<double, kLocalScratch> local_scratch;
  std::unique_ptr<double[]> more_scratch;
  if (need > local_scratch.size()) more_scratch = std::make_unique_for_overwrite<double[]>(need);
  double* const scratch = more_scratch ? more_scratch.get() : local_scratch.data();
  for (std::size_t first = 0; first < rows; first += kBlockRows) {
    const std::size_t n = std::min(kBlockRows, rows - first);
    auto rows_of = [&](const Argument& a) -> RowOperand {
      if (a.kind == Argument::kColumn) return {a.column + first, 0.0};
      if (a.kind == Argument::kTemporary) return {scratch + a.temporary * stride, 0.0};
      return {nullptr, a.value};
    };
    for (const ColumnStep& s : steps) {
      double* to = s.to_out ? out.data() + first : scratch + s.op->result * stride;
      run_rows(s.op->kind, s.op->function, to, rows_of(s.a), rows_of(s.b), n);
    }
  }
  return true;
}

}  // namespace orvelant
