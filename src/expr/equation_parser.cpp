#include "expr/equation_parser.hpp"

#include <algorithm>
#include <array>
#include <cmath>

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

// Runs the stack program on operand places instead of values. The newest
// result stays in the accumulator; one that a later step would overwrite
// while it still waits on the stack is saved first. Gives up, leaving the
// stack program in charge, where an operand would be missing.
void compile_slots(Equationparser& p) {
  p.slot_program.clear();
  p.slot_constants.clear();
  p.slot_values = 0;
  p.slot_ready = false;
  std::size_t constants = 0;
  for (const EvalOp& op : p.program) {
    if (op.kind == EvalOp::kPushVariable)
      p.slot_values = std::max(p.slot_values, static_cast<std::size_t>(op.index) + 1);
    if (op.kind == EvalOp::kPushValue || op.kind == EvalOp::kBinaryZero || op.kind == EvalOp::kFunctionZero)
      ++constants;
  }
  // Saved results never outnumber the steps, nor the steps the tokens.
  if (p.slot_values + constants + static_cast<std::size_t>(kStackCapacity) > kFrameSize) return;
  std::size_t next_saved = p.slot_values + constants;

  constexpr int kAccumulator = -1;
  std::vector<int> stack;  // frame positions, or the accumulator
  auto take = [&](int& place) {
    if (stack.empty()) return false;
    place = stack.back();
    stack.pop_back();
    return true;
  };
  auto constant = [&](double v) {
    stack.push_back(static_cast<int>(p.slot_values + p.slot_constants.size()));
    p.slot_constants.push_back(v);
  };
  auto free_accumulator = [&]() {
    for (int& place : stack) {
      if (place != kAccumulator) continue;
      SlotOp save;
      save.kind = SlotOp::kSave;
      save.m = static_cast<unsigned short>(next_saved++);
      p.slot_program.push_back(save);
      place = save.m;
    }
  };
  for (const EvalOp& op : p.program) {
    SlotOp s;
    int a = 0, b = 0;
    switch (op.kind) {
      case EvalOp::kPushValue: constant(op.value); continue;
      case EvalOp::kPushVariable: stack.push_back(op.index); continue;
      case EvalOp::kSkip: continue;
      case EvalOp::kBinaryZero:
        if (!take(b) || !take(a)) return;
        constant(0.0);
        continue;
      case EvalOp::kFunctionZero:
        if (!take(a)) return;
        constant(0.0);
        continue;
      case EvalOp::kNegate:
      case EvalOp::kFunction: {
        if (!take(a)) return;
        free_accumulator();
        const bool in_acc = a == kAccumulator;
        if (op.kind == EvalOp::kNegate) {
          s.kind = in_acc ? SlotOp::kNegA : SlotOp::kNegM;
        } else {
          s.kind = in_acc ? SlotOp::kFunctionA : SlotOp::kFunctionM;
        }
        s.letter = op.letter;
        if (!in_acc) s.m = static_cast<unsigned short>(a);
        break;
      }
      default: {
        if (!take(b) || !take(a)) return;
        free_accumulator();
        const int oper = op.kind == EvalOp::kAdd   ? 0
                         : op.kind == EvalOp::kSub ? 1
                         : op.kind == EvalOp::kMul ? 2
                         : op.kind == EvalOp::kDiv ? 3
                                                   : 4;
        int form = 10;  // both operands in the frame
        if (a == kAccumulator) {
          form = 0;
          s.m = static_cast<unsigned short>(b);
        } else if (b == kAccumulator) {
          form = 5;
          s.m = static_cast<unsigned short>(a);
        } else {
          s.m = static_cast<unsigned short>(a);
          s.m2 = static_cast<unsigned short>(b);
        }
        s.kind = static_cast<SlotOp::Kind>(form + oper);
        break;
      }
    }
    p.slot_program.push_back(s);
    stack.push_back(kAccumulator);
  }
  if (stack.empty()) return;
  p.slot_result = stack.back();
  p.slot_ready = true;
}

// The stack program, which warns for every missing operand.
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

}  // namespace

Token equals_token(const Token& t) { return t; }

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

void construct_numberstack(Numberstack& s, int capacity) {
  s.stack.assign(static_cast<std::size_t>(std::max(capacity, 0)), 0.0);
  s.top = 0;
  s.constructed = true;
}

void destruct_numberstack(Numberstack& s) {
  s.stack.clear();
  s.stack.shrink_to_fit();
  s.top = 0;
  s.constructed = false;
}

bool isempty_numberstack(const Numberstack& s) { return s.top <= 0; }

bool push_numberstack(Numberstack& s, double v) {
  if (s.top >= static_cast<int>(s.stack.size())) return false;
  s.stack[static_cast<std::size_t>(s.top++)] = v;
  return true;
}

void pop_numberstack(Numberstack& s, double& v, Screen& out) {
  if (s.top < 1) {
    warn(out, "WARNING: attempt to pop from empty NumberStack");
    v = 0.0;
    return;
  }
  v = s.stack[static_cast<std::size_t>(--s.top)];
}

void peek_numberstack(const Numberstack& s, double& v, Screen& out) {
  if (s.top < 1) {
    warn(out, "WARNING: attempt to peek from empty NumberStack");
    v = 0.0;
    return;
  }
  v = s.stack[static_cast<std::size_t>(s.top - 1)];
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
  compile_slots(p);
}

void destruct_equationparser(Equationparser& p) {
  p.variables.clear();
  p.equation.clear();
  p.expression.clear();
  destruct_tokenstack(p.infix);
  destruct_tokenstack(p.postfix);
  p.program.clear();
  p.slot_program.clear();
  p.slot_constants.clear();
  p.slot_values = 0;
  p.slot_ready = false;
  p.slot_result = -1;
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
  p.nvars = static_cast<int>(variables.size());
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
  switch (name[0]) {
    case 'O':
    case 'o': return std::cos(x);
    case 'P':
    case 'p': return std::sin(x);
    case 'Q':
    case 'q': return std::tan(x);
    case 'R':
    case 'r': return std::tanh(x);
    case 'S':
    case 's': return std::sqrt(x);
    case 'T':
    case 't': return std::fabs(x);
    case 'U':
    case 'u':
      // Guarded exponential: no overflow, and NaN reads as e^0.
      if (std::isnan(x)) return 1.0;
      return std::exp(std::clamp(x, -80.0, 80.0));
    case 'V':
    case 'v': return std::log(x);
    case 'W':
    case 'w': return std::log10(x);
    case 'X':
    case 'x': return std::acos(x);
    case 'Y':
    case 'y': return std::asin(x);
    case 'Z':
    case 'z': return std::atan(x);
    default: return 0.0;
  }
}

double evaluate_real64(const Equationparser& p, std::span<const double> values, Screen& out) {
  if (!p.postfix.constructed) return 0.0;
  if (!p.slot_ready || values.size() < p.slot_values) return evaluate_stack(p, values, out);
  // Left uninitialised past the values and constants: a result is saved
  // before it is read.
  std::array<double, kFrameSize> frame;
  std::size_t k = 0;
  for (; k < p.slot_values; ++k) frame[k] = values[k];
  for (double c : p.slot_constants) frame[k++] = c;
  const double* const f = frame.data();
  double acc = 0.0;
  for (const SlotOp& op : p.slot_program) {
    switch (op.kind) {
      case SlotOp::kAddAM: acc = acc + f[op.m]; break;
      case SlotOp::kSubAM: acc = acc - f[op.m]; break;
      case SlotOp::kMulAM: acc = acc * f[op.m]; break;
      case SlotOp::kDivAM: acc = acc / f[op.m]; break;
      case SlotOp::kPowAM: acc = std::pow(acc, f[op.m]); break;
      case SlotOp::kAddMA: acc = f[op.m] + acc; break;
      case SlotOp::kSubMA: acc = f[op.m] - acc; break;
      case SlotOp::kMulMA: acc = f[op.m] * acc; break;
      case SlotOp::kDivMA: acc = f[op.m] / acc; break;
      case SlotOp::kPowMA: acc = std::pow(f[op.m], acc); break;
      case SlotOp::kAddMM: acc = f[op.m] + f[op.m2]; break;
      case SlotOp::kSubMM: acc = f[op.m] - f[op.m2]; break;
      case SlotOp::kMulMM: acc = f[op.m] * f[op.m2]; break;
      case SlotOp::kDivMM: acc = f[op.m] / f[op.m2]; break;
      case SlotOp::kPowMM: acc = std::pow(f[op.m], f[op.m2]); break;
      case SlotOp::kNegA: acc = -acc; break;
      case SlotOp::kNegM: acc = -f[op.m]; break;
      case SlotOp::kFunctionA: acc = f_of_x(std::string_view(&op.letter, 1), acc); break;
      case SlotOp::kFunctionM: acc = f_of_x(std::string_view(&op.letter, 1), f[op.m]); break;
      case SlotOp::kSave: frame[op.m] = acc; break;
    }
  }
  return p.slot_result < 0 ? acc : frame[static_cast<std::size_t>(p.slot_result)];
}

double evaluate_real32(const Equationparser& p, std::span<const double> values, Screen& out) {
  return evaluate_real64(p, values, out);
}

}  // namespace orvelant
