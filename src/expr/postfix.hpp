#pragma once
// The second room: the infix tokens put into postfix order by operator
// priority, the order the programs evaluate them in.

#include <span>
#include <vector>

#include "expr/model_warnings.hpp"
#include "expr/tokens.hpp"

namespace orvelant {

// Priority of an operator or function by its first character: functions 4,
// "^" 3, "*" and "/" 2, "+" and "-" 1, anything else 0.
int priority(char c);

// The postfix order of the tokens. A ")" without its "(" warns once and is
// passed over; an unclosed "(" stays in the list, where evaluation skips it.
std::vector<Token> to_postfix(std::span<const Token> infix, ModelWarnings& warnings);

}  // namespace orvelant
