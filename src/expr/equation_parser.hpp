#pragma once
// The expression engine: an equation text with one-character variables is
// cleaned, tokenized, put into postfix order and evaluated with a number stack
// or, for a whole column of rows at once, with a block program.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expr/row_steps.hpp"
#include "io/screen.hpp"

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

inline constexpr int kStackCapacity = 128;
inline constexpr std::size_t kTokenLength = 48;
inline constexpr std::size_t kEquationLength = 1024;
inline constexpr std::size_t kFuncnameLength = 12;
inline constexpr std::size_t kMessageLength = 256;

struct Token {
  std::string str;  // the token's characters (blank padding to 48 is implied)
  int type = kNoToken;
};

struct Tokenstack {
  std::vector<Token> stack;  // capacity fixed at construction; empty when absent
  int top = 0;
  bool constructed = false;
};

void construct_tokenstack(Tokenstack& s, int capacity);
void destruct_tokenstack(Tokenstack& s);
bool isempty_tokenstack(const Tokenstack& s);
// False (and nothing pushed) when the stack is full.
bool push_tokenstack(Tokenstack& s, const Token& t);
void pop_tokenstack(Tokenstack& s, Token& t, Screen& out);
void peek_tokenstack(const Tokenstack& s, Token& t, Screen& out);
Token toptoken(const Tokenstack& s);

// One step of the evaluation program, resolved from a postfix token when
// the parser is built, so that evaluation touches no text.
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

// The same program for a block of rows at a time: every step works on whole
// columns, so that the per-row cost is the arithmetic alone. An operand is
// one of the values (a scalar, or a column of the block), a number constant,
// or a temporary column holding an earlier step's result. Built only when no
// step can miss an operand, the one case in which the stack program warns.
struct BlockOperand {
  enum Source : unsigned char { kValue, kConstant, kTemporary };
  Source source = kConstant;
  bool previous = false;  // the step just before made it: a row on its own has it in a register
  unsigned short index = 0;
};

struct BlockOp {
  RowStep kind = RowStep::kAdd;
  double (*function)(double) = nullptr;  // for kFunction
  BlockOperand a, b;                     // b repeats a in the one-operand steps
  unsigned short result = 0;             // temporary written
};

struct Equationparser {
  std::string equation;              // up to 1024 characters
  std::string funcname = "#noname";  // up to 12 characters
  std::string expression;            // without blanks
  std::vector<char> variables;
  Tokenstack infix;
  Tokenstack postfix;
  std::vector<EvalOp> program;  // postfix order, built with the postfix list
  std::vector<BlockOp> block_program;
  std::vector<double> block_constants;
  std::size_t block_values = 0;       // values the program reads
  std::size_t block_temporaries = 0;  // columns of intermediate results
  BlockOperand block_result;
  bool block_ready = false;  // false: evaluate the stack program, row by row
  bool quiet = false;        // built without writing any record
};

void cleanequation(Equationparser& p, int& status, std::string& message);
void tokenize(Equationparser& p, int& status, std::string& message);
void converttopostfix(Equationparser& p, Screen& out);
void destruct_equationparser(Equationparser& p);
void print_infixtokens(const Equationparser& p, Screen& out);
void print_postfixtokens(const Equationparser& p, Screen& out);

// Builds a parser; a failure is written as one record and leaves a parser
// that evaluates to 0.0.
Equationparser construct_equationparser(std::string_view equation, std::span<const char> variables, Screen& out);

// One row: the block program where it is ready, else the stack program,
// which writes a warning for every missing operand.
double evaluate_real64(const Equationparser& p, std::span<const double> values, Screen& out);
// The stack program alone.
double evaluate_stack(const Equationparser& p, std::span<const double> values, Screen& out);

// Values of out.size() rows in one call, every row getting the operations
// of evaluate_stack in the same order. Value k is values[k] for every row or,
// where columns[k] is not empty, columns[k][r] for row r. False, with
// nothing written, when the parser has no block program, values holds fewer
// than block_values, or a column is shorter than out; out must not overlap
// a column.
bool evaluate_block(const Equationparser& p, std::span<const double> values,
                    std::span<const std::span<const double>> columns, std::span<double> out);

int priority(char c);
double f_of_x(std::string_view name, double x);

}  // namespace orvelant
