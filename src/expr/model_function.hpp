#pragma once
// The model equation as the fit sees it: prepared once per run, then
// evaluated row by row through `func` or for all rows at once through `rows`.

#include <span>
#include <string>
#include <string_view>

#include "expr/equation_parser.hpp"
#include "io/screen.hpp"
#include "record/run_record.hpp"

namespace orvelant {

// Holds the built parser for the whole run. A call for row 1 rebuilds it from
// the equation text; every other row only evaluates it.
class ModelFunction {
 public:
  explicit ModelFunction(Screen& out) : out_(out) {}

  double func(int ipoint, int nconst, int nparam, int nxvar, std::string_view eqntext, std::span<const double> values);

  // What func gives for rows 1..out.size() in one call: values as func takes
  // them, with X value k of row r read from xcolumns[k][r] instead. False,
  // with nothing evaluated, where the calls must go row by row so that their
  // records stay: row 1 would build the parser again, or its evaluation can
  // warn.
  bool rows(int nconst, int nparam, int nxvar, std::string_view eqntext, std::span<const double> values,
            std::span<const std::span<const double>> xcolumns, std::span<double> out) const;

 private:
  // The text with its operands as letters, and the parser built from it.
  void rebuild(int nconst, int nparam, int nxvar, std::string_view eqntext, std::size_t n);
  // Whether a call for row 1 would leave the parser as it is.
  bool built_for(int nconst, int nparam, int nxvar, std::string_view eqntext) const;

  Screen& out_;
  bool parser_built_ = false;
  Equationparser fsave_;
  std::string eqncharsave_;
  std::string eqncharp_;
  int built_counts_[3] = {0, 0, 0};  // nparam, nxvar, nconst of the last build
};

// Every occurrence of the two-character name replaced by the letter, the rest
// of the text moving left.
void replace(std::string_view name, char letter, std::string& text, bool& found);

// Every occurrence of a function name replaced by a blank, the letter and
// blanks, keeping the text's length.
void replace_1_to_4(std::string_view name, char letter, std::string& text, bool& found);

// Kind 0 when the parentheses are sound; otherwise 1 to 4 (see the messages).
void check_parentheses(std::string_view text, int& kind, bool& ok);
std::string_view parentheses_message(int kind);

// Shows the model, cleans and checks its equation and builds the parser
// with a first evaluation into ycalc(1). False after a parentheses error,
// which has been reported.
bool prepare_model(Screen& out, ModelFunction& model, RunRecord& rec);

}  // namespace orvelant
