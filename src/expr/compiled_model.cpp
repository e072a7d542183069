/*
 * Turns a catalogue equation into an engine equation and evaluates it for parameter values and
 * data columns. The text goes first through prepare_equation, which checks the parentheses and
 * puts in the function letters, and then through compile, which puts in the operand letters and
 * builds the engine. An operand's letter and its slot in the value array share one index:
 * parameters first, then X values, then constants. operands fills that array for both value and
 * block_values, so a change of order in compile must be made there too.
 */
#include "expr/compiled_model.hpp"

#include <algorithm>

#include "io/text_helpers.hpp"

namespace orvelant {
namespace {

constexpr std::string_view kPchar = "P1P2P3P4P5P6P7P8";
constexpr std::string_view kXchar = "X1X2X3";
constexpr std::string_view kCchar = "C1C2C3";
// Lower case keeps these apart from the function letters and from the upper-case equation text.
// The length must match kMaxOperands, which wraps the index into it.
constexpr std::string_view kIndepvars = "abcdefghijklmn";
constexpr std::size_t kTextLength = 512;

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

void replace(std::string_view name, char letter, std::string& text, bool& found) {
  found = false;
  // Each pass takes a fresh trimmed view, because the edit before it changed the text under the
  // old one. The blanks appended make up for the characters removed: with P1 as a, P1*X1 becomes
  // a*X1 and one blank.
  for (;;) {
    std::string_view used = trim_right(text);
    auto pos = used.find(name);
    if (pos == std::string_view::npos) return;
    text.replace(pos, name.size(), 1, letter);
    text.append(name.size() - 1, ' ');
    found = true;
  }
}

void replace_1_to_4(std::string_view name, char letter, std::string& text, bool& found) {
  found = false;
  name = trim_right(name);
  const std::size_t n = name.size();
  const std::size_t m = s_len_trim(text);
  if (n == 0 || m < n) return;
  for (std::size_t i = 0; i + n <= m; ++i) {
    if (std::string_view(text).substr(i, n) == name) {
      // The letter goes to the second place, so a name needs at least two characters. SIN(X1)
      // becomes blank, P, blank, (X1); the blanks keep the P from joining its neighbours into
      // another name.
      text[i] = ' ';
      text[i + 1] = letter;
      for (std::size_t j = 2; j < n; ++j) text[i + j] = ' ';
      found = true;
    }
  }
}

int parentheses_kind(std::string_view text) {
  std::string s;
  for (char c : trim_right(text)) {
    if (c != ' ' && c != '\t') s += c;
  }
  if (s.empty()) return 0;
  // Blanks are gone by now, so a pair with only blanks inside counts as empty. These two tests
  // come before the count, so their kinds win where the depth would fail as well.
  if (s.find(")(") != std::string::npos) return 1;
  if (s.find("()") != std::string::npos) return 2;
  int depth = 0;
  for (char c : s) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    // Testing inside the loop catches a)+(b, whose counts agree but whose order is wrong.
    if (depth < 0) return 3;
  }
  return depth != 0 ? 4 : 0;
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

std::variant<PreparedEquation, ParenthesesError> prepare_equation(std::string_view equation) {
  std::string text = uppercase(removesp(equation));
  // The left side and its "=" are not part of the check.
  const int kind = parentheses_kind(std::string_view(text).substr(std::min<std::size_t>(2, text.size())));
  if (kind != 0) return ParenthesesError{kind, text};
  PreparedEquation p;
  p.shown = text;
  bool found = false;
  for (const FunctionName& f : kFunctionNames) replace_1_to_4(f.name, f.letter, text, found);
  p.letters = std::move(text);
  return p;
}

std::variant<CompiledModel, EquationError> CompiledModel::compile(std::string_view letters, int nparam, int nxvar,
                                                                  std::span<const double> constants,
                                                                  ModelWarnings& warnings) {
  CompiledModel m;
  m.nparam_ = std::max(nparam, 0);
  m.nxvar_ = std::max(nxvar, 0);
  m.constants_.assign(constants.begin(), constants.end());
  const int nconst = static_cast<int>(constants.size());
  // Operands past the limit get no slot, and their letters are not among the variables given to
  // build_equation.
  m.count_ = std::min(static_cast<std::size_t>(m.nparam_ + m.nxvar_ + nconst), kMaxOperands);
  // The operand names become the engine's letters, in the order of the operands.
  std::string text = pad_to(letters, kTextLength);
  bool found = false;
  std::size_t letter = 0;
  for (int k = 0; k < nparam && k < 8; ++k)
    replace(kPchar.substr(2 * static_cast<std::size_t>(k), 2), kIndepvars[letter++ % kMaxOperands], text, found);
  // Starting from nparam_, not from the last name replaced, keeps letter and slot in step even
  // when there are more than eight parameters. With two parameters, one X value and one constant,
  // P1, P2, X1 and C1 become a, b, c and d.
  letter = static_cast<std::size_t>(m.nparam_);
  for (int k = 0; k < nxvar && k < 3; ++k)
    replace(kXchar.substr(2 * static_cast<std::size_t>(k), 2), kIndepvars[letter++ % kMaxOperands], text, found);
  letter = static_cast<std::size_t>(m.nparam_ + m.nxvar_);
  for (int k = 0; k < nconst && k < 3; ++k)
    replace(kCchar.substr(2 * static_cast<std::size_t>(k), 2), kIndepvars[letter++ % kMaxOperands], text, found);
  auto built = build_equation(text, std::span<const char>(kIndepvars.data(), m.count_), warnings);
  if (auto* error = std::get_if<EquationError>(&built)) return *error;
  m.equation_ = std::move(std::get<Equation>(built));
  return m;
}

std::size_t CompiledModel::operands(std::span<const double> params, std::array<double, kMaxOperands>& w) const {
  w.fill(0.0);
  std::size_t k = 0;
  for (std::size_t j = 0; j < static_cast<std::size_t>(nparam_) && k < count_; ++j, ++k) {
    w[k] = j < params.size() ? params[j] : 0.0;
  }
  // The X slots stay 0 here for the callers to fill. k may pass count_ in this step, and then the
  // loop for the constants does not run.
  k += static_cast<std::size_t>(nxvar_);
  for (std::size_t j = 0; j < constants_.size() && k < count_; ++j, ++k) w[k] = constants_[j];
  return count_;
}

double CompiledModel::value(std::span<const double> params, std::span<const std::span<const double>> columns,
                            std::size_t row, ModelWarnings& warnings) const {
  std::array<double, kMaxOperands> w;
  const std::size_t n = operands(params, w);
  // An X value with no column keeps the 0 from operands. row must lie within the columns that are
  // given, as their sizes are not checked here.
  for (std::size_t k = 0; k < static_cast<std::size_t>(nxvar_) && k < columns.size(); ++k) {
    const std::size_t at = static_cast<std::size_t>(nparam_) + k;
    if (at < n) w[at] = columns[k][row];
  }
  return evaluate(equation_, std::span<const double>(w.data(), n), warnings);
}

bool CompiledModel::block_values(std::span<const double> params, std::span<const std::span<const double>> columns,
                                 std::span<double> out) const {
  if (out.empty()) return true;
  std::array<double, kMaxOperands> w;
  const std::size_t n = operands(params, w);
  // The engine's value k is operand k: the X columns follow the parameters.
  std::array<std::span<const double>, kMaxOperands> by_operand{};
  bool whole = true;
  for (std::size_t k = 0; k < static_cast<std::size_t>(nxvar_) && k < columns.size(); ++k) {
    const std::size_t at = static_cast<std::size_t>(nparam_) + k;
    if (at < n) by_operand[at] = columns[k];
    // An empty column has to be refused here: the block program takes it to mean a scalar, and
    // would use the 0 left by operands for every row.
    whole = whole && columns[k].size() >= out.size();
  }
  return whole && evaluate_block(equation_, std::span<const double>(w.data(), n), std::span(by_operand.data(), n), out);
}

void CompiledModel::values(std::span<const double> params, std::span<const std::span<const double>> columns,
                           std::span<double> out, ModelWarnings& warnings) const {
  // A false return has left out untouched, so the loop below starts from row 0 and gives each row
  // its warnings.
  if (block_values(params, columns, out)) return;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = value(params, columns, i, warnings);
}

}  // namespace orvelant
