/*
 * Turns a model equation into the one-letter form the parser reads, then evaluates it for single
 * rows or for a block. prepare_model cleans and checks the text, swaps function names for capitals
 * O to Z and calls func for row 1, which goes through rebuild to swap the operand names for small
 * letters and construct the parser in fsave_. Calls for other rows and calls to rows reuse that
 * parser, so a row 1 call must come first. A new row 1 call keeps the parser when built_for finds
 * the same text and counts.
 */
#include "expr/model_function.hpp"

#include <algorithm>
#include <array>

#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant {
namespace {

constexpr std::string_view kPchar = "P1P2P3P4P5P6P7P8";
constexpr std::string_view kXchar = "X1X2X3";
constexpr std::string_view kCchar = "C1C2C3";
// Letter i names entry i of the evaluation vector. The letters stop at n because function_of reads
// o to z, in either case, as functions.
constexpr std::string_view kIndepvars = "abcdefghijklmn";
// Room for 8 parameters, 3 X variables and 3 constants, one for each letter of kIndepvars.
constexpr std::size_t kMaxOperands = 14;
constexpr std::size_t kTextLength = 512;

// The letters must agree with function_of and with the function letters in priority, since the
// name itself is gone once the text reaches the parser.
struct FunctionName {
  std::string_view name;
  char letter;
};

// Longer names first, so that ACOS is replaced before COS, TANH and ATAN
// before TAN, ASIN before SIN.
constexpr std::array<FunctionName, 12> kFunctionNames{{
    {"TANH", 'R'},
    {"SQRT", 'S'},
    {"ACOS", 'X'},
    {"ASIN", 'Y'},
    {"ATAN", 'Z'},
    {"COS", 'O'},
    {"SIN", 'P'},
    {"TAN", 'Q'},
    {"ABS", 'T'},
    {"EXP", 'U'},
    {"LN", 'V'},
    {"LOG", 'W'},
}};

}  // namespace

// Blanks added at the end make up for the characters removed, so the length stays: with P2 as b,
// "P2*X1" becomes "b*X1 ".
void replace(std::string_view name, char letter, std::string& text, bool& found) {
  found = false;
  for (;;) {
    // Taken again in each round, because the replace and append below change the text this view
    // points into.
    std::string_view used = trim_right(text);
    auto pos = used.find(name);
    if (pos == std::string_view::npos) return;
    text.replace(pos, name.size(), 1, letter);
    text.append(name.size() - 1, ' ');
    found = true;
  }
}

// The brackets that follow a name keep their place: "SQRT(A)" becomes " S  (A)". The letter goes
// to the second position, so a name needs at least two characters; the shortest in the table is
// LN.
void replace_1_to_4(std::string_view name, char letter, std::string& text, bool& found) {
  found = false;
  name = trim_right(name);
  const std::size_t n = name.size();
  const std::size_t m = s_len_trim(text);
  if (n == 0 || m < n) return;
  for (std::size_t i = 0; i + n <= m; ++i) {
    if (std::string_view(text).substr(i, n) == name) {
      text[i] = ' ';
      text[i + 1] = letter;
      for (std::size_t j = 2; j < n; ++j) text[i + j] = ' ';
      found = true;
    }
  }
}

// Blanks and tabs are dropped first, so ") (" counts as abutting. Only the first kind found is
// reported, in the order abutting, empty, too many right, unequal; empty text passes.
void check_parentheses(std::string_view text, int& kind, bool& ok) {
  kind = 0;
  ok = true;
  std::string s;
  for (char c : trim_right(text)) {
    if (c != ' ' && c != '\t') s += c;
  }
  if (s.empty()) return;
  if (s.size() >= 2) {
    if (s.find(")(") != std::string::npos) {
      kind = 1;
    } else if (s.find("()") != std::string::npos) {
      kind = 2;
    }
    if (kind != 0) {
      ok = false;
      return;
    }
  }
  // The running depth catches what a plain count would miss: ")A(" has one of each, but falls to
  // -1 at its first character and gives kind 3. "((A)" ends at 1 and gives kind 4.
  int depth = 0;
  for (char c : s) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (depth < 0) {
      kind = 3;
      ok = false;
      return;
    }
  }
  if (depth != 0) {
    kind = 4;
    ok = false;
  }
}

std::string_view parentheses_message(int kind) {
  switch (kind) {
    case 1: return "Found abutting parentheses '..)(..'";
    case 2: return "Found empty parentheses '()'";
    case 3: return "More right parentheses than left.";
    case 4: return "Not equal number of left and right parentheses.";
    default: return "Unknown syntax error!";
  }
}

// A row other than 1 uses the parser as the last build left it, whatever equation and counts are
// passed here. It also skips the copy into w when the caller supplies enough values.
double ModelFunction::func(int ipoint, int nconst, int nparam, int nxvar, std::string_view eqntext,
                           std::span<const double> values) {
  const auto n = std::min(static_cast<std::size_t>(std::max(nparam + nxvar + nconst, 0)), kMaxOperands);
  // The engine sees the first n values; when the caller has fewer, the rest read as 0.
  if (ipoint != 1 && values.size() >= n) return evaluate_real64(fsave_, values.first(n), out_);
  std::array<double, kMaxOperands> w{};
  for (std::size_t k = 0; k < n && k < values.size(); ++k) w[k] = values[k];

  if (ipoint == 1 && !built_for(nconst, nparam, nxvar, eqntext)) rebuild(nconst, nparam, nxvar, eqntext, n);
  return evaluate_real64(fsave_, std::span<const double>(w.data(), n), out_);
}

// The text is compared with eqncharp_, the caller's own form, and not with eqncharsave_, where
// operand names are already letters.
bool ModelFunction::built_for(int nconst, int nparam, int nxvar, std::string_view eqntext) const {
  // Building again from what the last build got, when that build wrote
  // nothing, gives the same parser; the fit asks for it at every pass.
  return parser_built_ && fsave_.quiet && built_counts_[0] == nparam && built_counts_[1] == nxvar &&
         built_counts_[2] == nconst && eqntext == eqncharp_;
}

bool ModelFunction::rows(int nconst, int nparam, int nxvar, std::string_view eqntext, std::span<const double> values,
                         std::span<const std::span<const double>> xcolumns, std::span<double> out) const {
  // Nothing to fill counts as done, even before a parser exists.
  if (out.empty()) return true;
  if (!built_for(nconst, nparam, nxvar, eqntext)) return false;
  const auto n = std::min(static_cast<std::size_t>(std::max(nparam + nxvar + nconst, 0)), kMaxOperands);
  std::array<double, kMaxOperands> w{};
  for (std::size_t k = 0; k < n && k < values.size(); ++k) w[k] = values[k];
  // The engine's value k is operand k: the X values follow the parameters.
  std::array<std::span<const double>, kMaxOperands> columns{};
  for (std::size_t k = 0; k < xcolumns.size(); ++k) {
    // With three parameters, X2 (k = 1) lands at operand 4, the place rebuild gives the letter e.
    // Columns beyond the n operands are left out.
    const std::size_t at = static_cast<std::size_t>(std::max(nparam, 0)) + k;
    if (at < n) columns[at] = xcolumns[k];
  }
  return evaluate_block(fsave_, std::span<const double>(w.data(), n), std::span(columns.data(), n), out);
}

// With counts of 3 parameters, 2 X variables and 1 constant, P1 to P3 become a to c, X1 and X2
// become d and e, and C1 becomes f.
void ModelFunction::rebuild(int nconst, int nparam, int nxvar, std::string_view eqntext, std::size_t n) {
  // Rewrite the operand names into the engine's letters, in the order of
  // the evaluation vector, on a copy: the caller's text stays as it is.
  eqncharp_ = std::string(eqntext);
  std::string text = pad_to(eqntext, kTextLength);
  bool found = false;
  std::size_t letter = 0;
  for (int k = 0; k < nparam && k < 8; ++k)
    replace(kPchar.substr(2 * static_cast<std::size_t>(k), 2), kIndepvars[letter++ % kMaxOperands], text, found);
  // Set from the count instead of carried on from the loop, so the letter still matches the
  // position in the values when nparam is above 8: with 9 parameters X1 is entry 9, letter j.
  letter = static_cast<std::size_t>(std::max(nparam, 0));
  for (int k = 0; k < nxvar && k < 3; ++k)
    replace(kXchar.substr(2 * static_cast<std::size_t>(k), 2), kIndepvars[letter++ % kMaxOperands], text, found);
  letter = static_cast<std::size_t>(std::max(nparam + nxvar, 0));
  for (int k = 0; k < nconst && k < 3; ++k)
    replace(kCchar.substr(2 * static_cast<std::size_t>(k), 2), kIndepvars[letter++ % kMaxOperands], text, found);
  eqncharsave_ = text;
  // The old parser is released before fsave_ is overwritten; the first build has none to release.
  if (parser_built_) destruct_equationparser(fsave_);
  std::array<char, kMaxOperands> varschar{};
  std::copy_n(kIndepvars.begin(), n, varschar.begin());
  fsave_ = construct_equationparser(eqncharsave_, std::span<const char>(varschar.data(), n), out_);
  parser_built_ = true;
  built_counts_[0] = nparam;
  built_counts_[1] = nxvar;
  built_counts_[2] = nconst;
}

// On a parentheses error rec.eqntext keeps its cleaned text, and neither the parser nor ycalc is
// touched.
bool prepare_model(Screen& out, ModelFunction& model, RunRecord& rec) {
  out.free();
  out.free({std::string(trim_right(rec.modelname))});
  rec.eqntext = funchar(rec.modelno);
  out.free({"Parameters: P1, P2, P3, P4 (e.g., Km, Vmax, Ki)"});
  out.free({"Independent X variables: X1 and X2 (e.g., [S] and [I])"});
  out.free({"Constants: C1, C2 and C3 (e.g., 1.0, 2.0 and 3.0)"});
  rec.eqntext = uppercase(removesp(rec.eqntext));

  int kind = 0;
  bool ok = true;
  // The left side and its "=" are not part of the check.
  check_parentheses(std::string_view(rec.eqntext).substr(std::min<std::size_t>(2, rec.eqntext.size())), kind, ok);
  if (!ok) {
    out.write("(/1X,A)",
              {"Error: Mismatched parentheses in character function. Correct function syntax and try again."});
    out.write("(1X,A)", {parentheses_message(kind)});
    out.write("(1X,A)", {trim_right(rec.eqntext)});
    return false;
  }
  out.free({"Model equation: ", trim_right(rec.eqntext)});

  bool found = false;
  // Done after the equation is shown, so the screen has the readable names. The text stays in this
  // form in rec, and later calls must pass the same form for built_for to match.
  for (const FunctionName& f : kFunctionNames) replace_1_to_4(f.name, f.letter, rec.eqntext, found);

  rec.ycalc[0] = model.func(1, rec.nconst, rec.nparam, rec.nxvar, rec.eqntext, rec.var);
  return true;
}

}  // namespace orvelant
