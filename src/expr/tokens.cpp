/*
 * Splits an equation text at its first "=" and cuts the right side into typed tokens in one scan
 * from left to right. Both entry points return either their value or a message, so the first
 * problem found ends the work. The scan reads a blank as the end of the text, which is why the
 * blanks have to be removed before it runs. Signs are stored as plain operators at first, and the
 * unary ones are marked once the list is complete.
 */
#include "expr/tokens.hpp"

#include <algorithm>

#include "io/list_input.hpp"
#include "io/text_helpers.hpp"

namespace orvelant {
namespace {

constexpr std::string_view kSeparators = "+-*/()^";
constexpr std::string_view kOperators = "+-*/^";
constexpr std::string_view kNumbers = "0123456789";
constexpr std::string_view kFunctions = "OPQRSTUVWXYZ";

bool contains(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

bool is_pi(std::string_view s) { return s == "pi" || s == "PI"; }

// Character i of the expression; blanks stand beyond its end.
char at(std::string_view s, std::size_t i) { return i < s.size() ? s[i] : ' '; }

}  // namespace

std::variant<CleanedEquation, std::string> clean_equation(std::string_view equation) {
  const std::string eq = pad_to(equation, kEquationLength);
  const auto eqpos = eq.find('=');
  if (eqpos == std::string::npos) return std::string("No equal sign found in equation string");
  CleanedEquation c;
  c.funcname = std::string(trim_right(pad_to(eq.substr(0, eqpos), kFuncnameLength)));
  // Only the first "=" splits the text; a second one stays in the expression, where the scan has
  // no token for it.
  for (char ch : eq.substr(eqpos + 1)) {
    if (ch != ' ') c.expression += ch;
  }
  return c;
}

std::variant<std::vector<Token>, std::string> tokenize(std::string_view e, std::span<const char> variables) {
  std::vector<Token> tokens;
  tokens.reserve(std::min(e.size(), kMaxTokens));
  auto is_variable = [&](char c) { return std::find(variables.begin(), variables.end(), c) != variables.end(); };
  auto too_many = [] { return "Equation has more than " + std::to_string(kMaxTokens) + " tokens"; };
  // After a variable or a number only an operator, ")" or the end may follow.
  auto follower_error = [&](std::size_t i, const std::string& token, const char* word) -> std::string {
    // At the end of the text at() gives a blank, which passes. An opening parenthesis does not, so
    // "2(a+b)" is refused and the product has to be written out.
    const char d = at(e, i);
    if (contains(kOperators, d) || d == ')' || d == ' ') return {};
    return std::string("Missing operator or ')' after ") + word + ": " + pad_to(token, kTokenLength);
  };

  std::size_t i = 0;
  while (i < kEquationLength && at(e, i) != ' ') {
    const char c = e[i];
    // Variables are tested first, so a variable named S hides the function letter S, and one named
    // p hides the constant pi.
    if (is_variable(c)) {
      std::string token(1, c);
      if (tokens.size() >= kMaxTokens) return too_many();
      tokens.push_back({token, kVariable});
      ++i;
      if (std::string why = follower_error(i, token, "variable"); !why.empty()) return why;
      if (at(e, i) == ' ') break;
    } else if (contains(kNumbers, c) || c == '.' || is_pi(e.substr(i, 2))) {
      // The constant is spelled pi or PI; a lone P is the sine letter.
      std::string token;
      if (is_pi(e.substr(i, 2))) {
        token = e.substr(i, 2);
      } else {
        // Takes digits and points as one run and leaves the verdict to parse_real_value. Exponents
        // are not read: "1e5" gives the number "1", and the "e" then fails the follower test.
        std::size_t j = i;
        while (j < e.size() && (contains(kNumbers, e[j]) || e[j] == '.')) ++j;
        token = e.substr(i, j - i);
      }
      if (token.size() > kTokenLength) return "Number longer than 48 characters: " + token.substr(0, kTokenLength);
      if (!is_pi(token) && !parse_real_value(token)) return "Invalid number: " + pad_to(token, kTokenLength);
      if (tokens.size() >= kMaxTokens) return too_many();
      tokens.push_back({token, kNumber});
      i += token.size();
      if (std::string why = follower_error(i, token, "number"); !why.empty()) return why;
      if (at(e, i) == ' ') break;
    } else if (contains(kSeparators, c)) {
      const int type = c == '(' ? kLeftParen : c == ')' ? kRightParen : kOperator;
      if (tokens.size() >= kMaxTokens) return too_many();
      tokens.push_back({std::string(1, c), type});
      ++i;
    } else if (contains(kFunctions, c)) {
      // A function is its letter and up to three more characters before "(".
      std::size_t k = 0;
      // The nearest "(" sets the length: in "SQRT(a)" it is four characters on, so the token is
      // "SQRT". When none is found k stays 0 and the check after the push returns the message.
      for (std::size_t m = 1; m <= 4; ++m) {
        if (at(e, i + m) == '(') {
          k = m;
          break;
        }
      }
      std::string token = k > 0 ? std::string(e.substr(i, k)) : std::string(1, c);
      i += k > 0 ? k : 1;
      if (tokens.size() >= kMaxTokens) return too_many();
      tokens.push_back({token, kFunction});
      if (at(e, i) != '(') return "Missing '(' after function: " + pad_to(token, kTokenLength);
    } else {
      return std::string("Invalid token: '") + c + "'";
    }
  }

  if (!tokens.empty() && tokens[0].type == kOperator && (tokens[0].str == "+" || tokens[0].str == "-")) {
    tokens[0].type = kUnary;
  }
  // In "(-a)" the minus becomes unary; in "a*-b" it stays an operator, since it follows neither
  // "(" nor the start.
  for (std::size_t j = 0; j + 1 < tokens.size(); ++j) {
    if (tokens[j].type == kLeftParen && tokens[j + 1].type == kOperator) tokens[j + 1].type = kUnary;
  }
  return tokens;
}

}  // namespace orvelant
