#include "expr/postfix.hpp"

#include <string_view>

namespace orvelant {
namespace {

constexpr std::string_view kFunctions = "OPQRSTUVWXYZ";

char first_char(const Token& t) { return t.str.empty() ? ' ' : t.str[0]; }

}  // namespace

int priority(char c) {
  if (kFunctions.find(c) != std::string_view::npos) return 4;
  if (c == '^') return 3;
  if (c == '*' || c == '/') return 2;
  if (c == '+' || c == '-') return 1;
  return 0;
}

// The grammar the conversion reads, one production per token kind:
//   expression := term { operator term }
//   term       := number | variable | unary term | function "(" expression ")"
//               | "(" expression ")"
//   operator   := "+" | "-" | "*" | "/" | "^"      (priority 1, 1, 2, 2, 3)
// Operands go straight to the output; an operator waits on the stack until
// one of lower priority, a ")" or the end moves it out. Only a strictly
// higher priority moves a waiting operator, so equal priorities group to
// the right: a-b-c is a-(b-c).
std::vector<Token> to_postfix(std::span<const Token> infix, ModelWarnings& warnings) {
  std::vector<Token> postfix;
  std::vector<Token> ops;
  postfix.reserve(infix.size());
  ops.reserve(infix.size());
  auto move_top = [&] {
    postfix.push_back(ops.back());
    ops.pop_back();
  };
  for (const Token& t : infix) {
    switch (t.type) {
      case kNumber:
      case kVariable: postfix.push_back(t); break;
      case kOperator:
      case kUnary:
        while (!ops.empty() && ops.back().str != "(" && priority(first_char(ops.back())) > priority(first_char(t))) {
          move_top();
        }
        ops.push_back(t);
        break;
      case kFunction:
      case kLeftParen: ops.push_back(t); break;
      case kRightParen:
        while (!ops.empty() && ops.back().str != "(") move_top();
        if (ops.empty()) {
          warnings.warning("WARNING: attempt to pop from empty TokenStack");
        } else {
          ops.pop_back();
        }
        break;
      default: break;
    }
  }
  while (!ops.empty()) move_top();
  return postfix;
}

}  // namespace orvelant
