#pragma once
// The first room of the engine: an equation text split at its "=" into a
// name and an expression without blanks, and the expression cut into tokens.

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvelant {

enum TokenType : int {
  kNoToken = 0,
  kNumber = 1,
  kVariable = 2,
  kOperator = 3,
  kFunction = 4,
  kLeftParen = 5,
  kRightParen = 6,
  kUnary = 7,
};

inline constexpr std::size_t kMaxTokens = 128;
inline constexpr std::size_t kTokenLength = 48;
inline constexpr std::size_t kEquationLength = 1024;
inline constexpr std::size_t kFuncnameLength = 12;

struct Token {
  std::string str;  // the token's characters
  int type = kNoToken;
};

struct CleanedEquation {
  std::string funcname;    // up to 12 characters
  std::string expression;  // the right side without blanks
};

// The text split at its first "="; the message when it has none.
std::variant<CleanedEquation, std::string> clean_equation(std::string_view equation);

// The expression's tokens, a leading sign and an operator right after "("
// marked unary; the message when a token is not one. The variables are the
// one-character operand names.
std::variant<std::vector<Token>, std::string> tokenize(std::string_view expression, std::span<const char> variables);

}  // namespace orvelant
