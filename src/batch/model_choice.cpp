/*
 * Turns the model options as typed into one checked ChosenModel, or into the text of a usage error
 * at the first check that fails. choose_model settles the assay values first, then either looks up
 * a catalogue law or hands an equation to user_definition. That function works from cheap text
 * checks to the engine: scan_names records the operands in Operands, unbalanced checks the
 * parentheses, constant_values fills the constants, and only then is the equation compiled and
 * evaluated once. The order matters, because the later steps size their data by the counts that
 * scan_names left.
 */
#include "batch/model_choice.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <tuple>

#include "expr/compiled_model.hpp"
#include "io/list_input.hpp"
#include "io/text_helpers.hpp"

namespace orvelant::batch {
namespace {

// Held in upper case because scan_names compares them with the name after uppercase(). The message
// for an unknown name spells out the same functions, so the two lists have to change together.
constexpr std::string_view kFunctionNames[] = {"SQRT", "EXP", "LN", "LOG", "ABS", "SIN", "COS",
                                               "TAN", "ASIN", "ACOS", "ATAN", "TANH"};

// The cast matters: std::isalpha is undefined for a negative char, which a byte beyond ASCII in
// the equation can be.
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Turns a zero-based offset into the position a user counts: offset 0 is character 1. Offsets are
// taken in the whole equation, left side included.
std::string place(std::size_t at) { return " at character " + std::to_string(at + 1); }

// The operands an equation's right side names: the highest P, X and C of
// each kind (0: none), and the P numbers used.
struct Operands {
  int params = 0, xs = 0, cs = 0;
  // One slot more than the parameter limit, so that a P number is its own index; slot 0 stays
  // false.
  std::vector<bool> used = std::vector<bool>(kMostUserParameters + 1, false);
};

// Each name of the right side (starting at offset `from` of the whole
// text) checked against the engine's operands and functions, each number
// against its form; the reason, with its place, for the first that is not.
std::optional<std::string> scan_names(std::string_view text, std::size_t from, Operands& ops) {
  // The loop header has no step: each branch moves i past what it has read, or returns.
  for (std::size_t i = from; i < text.size();) {
    const char c = text[i];
    if (is_digit(c) || c == '.') {
      std::size_t j = i;
      while (j < text.size() && (is_digit(text[j]) || text[j] == '.')) ++j;
      // An E counts as an exponent just when a digit or sign follows. So 1E-3 is refused, while
      // 2EXP(X1) is read as the number 2 and then the name EXP.
      if (j < text.size() && (text[j] == 'e' || text[j] == 'E') && j + 1 < text.size() &&
          (is_digit(text[j + 1]) || text[j + 1] == '-' || text[j + 1] == '+')) {
        return "the number " + quoted_text(text.substr(i, j - i + 1)) + "..." + place(i) +
               " is in exponent notation, which the equations do not take: write 0.001 or 10^(-3)";
      }
      i = j;
      continue;
    }
    // Operators, parentheses and blanks pass unchecked here; unbalanced and the engine judge them
    // later.
    if (!is_letter(c)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && (is_letter(text[j]) || is_digit(text[j]) || text[j] == '_')) ++j;
    const std::string name = uppercase(text.substr(i, j - i));
    const char kind = name[0];
    const std::string digits = name.substr(1);
    // A leading zero makes a name unnumbered, so P0 and P01 end as unknown names. At most three
    // digits reach std::stoi, which keeps a long run from overflowing it: P12 gives 12 and the
    // message about the limit, while P1234 leaves n at 0 and is reported as unknown.
    const bool numbered = !digits.empty() && std::all_of(digits.begin(), digits.end(), is_digit) && digits[0] != '0';
    const int n = numbered && digits.size() <= 3 ? std::stoi(digits) : 0;
    if (kind == 'P' && numbered && n > kMostUserParameters) {
      return "the equation names " + name + place(i) + ": an equation has at most " +
             std::to_string(kMostUserParameters) + " parameters, P1 to P" + std::to_string(kMostUserParameters);
    }
    if (kind == 'P' && n >= 1) {
      ops.params = std::max(ops.params, n);
      // The limit check above has already returned for larger numbers, so n is within the vector
      // here.
      ops.used[static_cast<std::size_t>(n)] = true;
    } else if (kind == 'X' && n >= 1 && n <= 3) {
      ops.xs = std::max(ops.xs, n);
    } else if (kind == 'C' && n >= 1 && n <= 3) {
      ops.cs = std::max(ops.cs, n);
    } else if (name != "PI" && std::find(std::begin(kFunctionNames), std::end(kFunctionNames), name) ==
                                   std::end(kFunctionNames)) {
      return "unknown name " + quoted_text(text.substr(i, j - i)) + place(i) +
             " (the equation knows P1 to P8, X1 to X3, C1 to C3, PI and the functions SQRT, EXP, LN, LOG, ABS, "
             "SIN, COS, TAN, ASIN, ACOS, ATAN, TANH)";
    }
    i = j;
  }
  return std::nullopt;
}

// Where the right side's parentheses stop balancing; none when they balance.
std::optional<std::string> unbalanced(std::string_view text, std::size_t from) {
  int depth = 0;
  std::size_t first_open = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    // Only an opening from depth 0 is remembered. In "(P1)*(X1+(P2" the depth ends at 2 and the
    // place reported is that of the second group's outer parenthesis.
    if (text[i] == '(' && depth++ == 0) first_open = i;
    if (text[i] == ')' && --depth < 0) return "unbalanced parentheses: the \")\"" + place(i) + " closes no \"(\"";
  }
  if (depth > 0) {
    return "unbalanced parentheses: " + std::to_string(depth) + " \"(\" not closed (the first open one" +
           place(first_open) + ")";
  }
  // The counts match at this point; the engine's own check then covers the other parenthesis
  // errors it knows.
  const int kind = parentheses_kind(text.substr(from));
  if (kind != 0) return std::string(parentheses_message(kind));
  return std::nullopt;
}

// Keeps the engine's first warning.
class FirstWarning : public ModelWarnings {
 public:
  // The parameter hides the member of the same name, hence this->text. The characters are copied,
  // so the kept warning does not depend on the caller's buffer.
  void warning(std::string_view text) override {
    if (!this->text) this->text = std::string(text);
  }
  std::optional<std::string> text;
};

// The engine reads an equation of at most this many characters, blanks left out.
constexpr std::size_t kLongestEquation = 512;

std::vector<std::string> comma_list(const std::string& text) {
  std::vector<std::string> items;
  // The bound is <= so that the piece after the last comma counts even when it is empty: "a, b,"
  // gives "a", "b" and "". An empty text gives one empty item, so the result has at least one
  // element and callers may read the first without a check.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    std::string_view item = trim_right(std::string_view(text).substr(at, comma - at));
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    items.emplace_back(item);
    at = comma + 1;
  }
  return items;
}

std::optional<double> finite_value(const std::string& text) {
  const std::optional<double> v = parse_real_value(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// --const C1=VALUE, ...: the constants C1 to Cn in order; the reason when
// one is not that or one between is missing.
std::variant<std::vector<double>, std::string> constant_values(const std::vector<std::string>& given, int used) {
  std::vector<std::optional<double>> values(3);
  for (const std::string& item : given) {
    const std::size_t eq = item.find('=');
    // Without an "=" the whole item becomes the key, and v stays empty, so the item is refused
    // below. The key is not trimmed: "C1 =2" has a key of three characters and is refused too.
    const std::string key = uppercase(item.substr(0, std::min(eq, item.size())));
    const std::optional<double> v = eq == std::string::npos ? std::nullopt : finite_value(item.substr(eq + 1));
    if (key.size() != 2 || key[0] != 'C' || key[1] < '1' || key[1] > '3' || !v) {
      return "--const " + quoted_text(item) + " is not Ck=VALUE with k from 1 to 3 and a finite value";
    }
    // A constant given twice keeps the later value.
    values[static_cast<std::size_t>(key[1] - '1')] = *v;
  }
  // The count covers both the highest constant the equation names and the highest one given. With
  // C1 in the equation and only C1 and C3 given, the count is 3 and the missing C2 is refused,
  // because the constants are passed on by position.
  int count = used;
  for (int k = 0; k < 3; ++k) {
    if (values[static_cast<std::size_t>(k)]) count = std::max(count, k + 1);
  }
  std::vector<double> out;
  for (int k = 0; k < count; ++k) {
    if (!values[static_cast<std::size_t>(k)]) {
      return "the equation's constant C" + std::to_string(k + 1) + " has no value: give it with --const C" +
             std::to_string(k + 1) + "=VALUE";
    }
    out.push_back(*values[static_cast<std::size_t>(k)]);
  }
  return out;
}

}  // namespace

std::string law_names() {
  std::string s;
  for (const RateLaw& law : rate_laws()) s += (s.empty() ? "" : ", ") + std::string(law.name);
  // This law is added by name after the loop. The lookup's result is dereferenced directly, so the
  // catalogue has to keep a law under that name.
  return s + ", " + std::string(rate_law("dose-response-3")->name);
}

std::variant<ModelDefinition, std::string> user_definition(const std::string& equation, const std::string& names,
                                                           const std::vector<std::string>& constants) {
  const std::string why = "--equation " + quoted_text(equation) + ": ";
  const std::size_t eq = equation.find('=');
  if (eq == std::string::npos) return why + "no \"=\": write it as v = ...";
  // Blanks do not count towards the limit, so the typed text may be longer than 512 characters;
  // the padding further down therefore takes the larger of the two lengths.
  if (removesp(equation).size() > kLongestEquation) {
    return why + "longer than " + std::to_string(kLongestEquation) + " characters without its blanks";
  }
  const std::string left(trim_right(equation.substr(0, eq)));
  const std::size_t name_at = left.find_first_not_of(' ');
  // A view into left, which has to outlive it.
  const std::string_view lhs = name_at == std::string::npos ? std::string_view() : std::string_view(left).substr(name_at);
  if (lhs.empty() || !is_letter(lhs[0]) ||
      !std::all_of(lhs.begin(), lhs.end(), [](char c) { return is_letter(c) || is_digit(c) || c == '_'; })) {
    return why + "the left side of \"=\" is not one name (write it as v = ...)";
  }
  if (equation.find('=', eq + 1) != std::string::npos) return why + "a second \"=\"" + place(equation.find('=', eq + 1));
  Operands ops;
  if (auto bad = scan_names(equation, eq + 1, ops)) return why + *bad;
  if (auto bad = unbalanced(equation, eq + 1)) return why + *bad;
  if (ops.params == 0) return why + "the equation has no parameter (P1 to P8)";
  // The highest number sets the parameter count, so a gap would leave a parameter without effect
  // on the equation. P1 and P3 alone give a count of 3, and P2 is refused.
  for (int k = 1; k <= ops.params; ++k) {
    if (!ops.used[static_cast<std::size_t>(k)]) {
      return why + "P" + std::to_string(k) + " is not in the equation: the parameters are P1 to P" +
             std::to_string(ops.params) + " without a gap";
    }
  }
  if (ops.xs == 0) return why + "the equation has no column (X1 to X3)";
  auto values = constant_values(constants, ops.cs);
  if (auto* bad = std::get_if<std::string>(&values)) return *bad;
  ModelDefinition d;
  d.title = "USER EQUATION " + equation;
  d.equation = equation;
  d.nparam = ops.params;
  // The highest X number, not the number of different ones: an equation that names X2 alone still
  // takes two columns.
  d.nxvar = ops.xs;
  d.constants = std::get<std::vector<double>>(values);
  if (!names.empty()) {
    d.names = comma_list(names);
    // Names go to the parameters by position, so the first belongs to P1 and their number has to
    // match exactly.
    if (static_cast<int>(d.names.size()) != d.nparam) {
      return "--names gives " + std::to_string(d.names.size()) + " name" + (d.names.size() == 1 ? "" : "s") +
             " where the equation has " + std::to_string(d.nparam) + " parameters (P1 to P" +
             std::to_string(d.nparam) + ")";
    }
    for (const std::string& n : d.names) {
      if (n.empty() || n.find_first_of(" =\"") != std::string::npos) {
        return "--names: " + quoted_text(n) + " is not a parameter name (no blanks, \"=\" or quotes)";
      }
    }
  } else {
    for (int k = 1; k <= d.nparam; ++k) d.names.push_back("P" + std::to_string(k));
  }
  // Built as the fit will build it: the engine's own message for the rest.
  const auto prepared = prepare_equation(pad_to(d.equation, std::max<std::size_t>(512, d.equation.size())));
  if (const auto* error = std::get_if<ParenthesesError>(&prepared)) {
    return why + std::string(parentheses_message(error->kind));
  }
  FirstWarning warned;
  const auto built =
      CompiledModel::compile(std::get<PreparedEquation>(prepared).letters, d.nparam, d.nxvar, d.constants, warned);
  if (const auto* error = std::get_if<EquationError>(&built)) return why + error->message;
  // An operator without its operand builds, and the engine says so only when it evaluates.
  const std::vector<double> ones(static_cast<std::size_t>(d.nparam), 1.0), row{1.0};
  // Every column views the same one-element row, so row has to live until the evaluation is done.
  const std::vector<std::span<const double>> columns(static_cast<std::size_t>(d.nxvar), std::span<const double>(row));
  // The value itself is dropped; the call is made for the warning it may leave. The same collector
  // served the compilation, so a warning from either step refuses the equation.
  std::get<CompiledModel>(built).value(ones, columns, 0, warned);
  if (warned.text) return why + "an operator lacks an operand (the engine: " + *warned.text + ")";
  return d;
}

std::variant<ChosenModel, std::string> choose_model(const ModelOptions& o) {
  ChosenModel chosen;
  AssayValues& assay = chosen.assay;
  // The tuples hold pointers, so the loop writes straight into assay. An empty text means the
  // option was not given and leaves its value unset.
  for (auto [text, value, option] : {std::tuple{&o.enzyme, &assay.enzyme, "--enzyme"},
                                     std::tuple{&o.substrate, &assay.substrate, "--substrate"}}) {
    if (text->empty()) continue;
    *value = finite_value(*text);
    // Written as !(x > 0) so that zero and negative values are refused alike.
    if (!*value || !(**value > 0)) return std::string(option) + " " + quoted_text(*text) + " is not a number above 0";
  }
  if (!o.km.empty()) {
    const std::vector<std::string> parts = comma_list(o.km);
    const std::optional<double> km = finite_value(parts[0]);
    // A lone KM gets a standard error of 0: "2" gives 2 and 0, "2,0.3" gives 2 and 0.3. Three
    // parts also get 0 here but are refused by the size check below.
    const std::optional<double> se = parts.size() == 2 ? finite_value(parts[1]) : std::optional<double>(0.0);
    if (parts.size() > 2 || !km || !(*km > 0) || !se || *se < 0) {
      return "--km " + quoted_text(o.km) + " is not KM or KM,SE with KM above 0 and SE 0 or more";
    }
    assay.km = Estimate{*km, *se};
  }
  if (!o.mechanism.empty()) {
    const auto m = mechanism_named(o.mechanism);
    if (!m) return "--mechanism " + quoted_text(o.mechanism) + " is not competitive, noncompetitive or uncompetitive";
    assay.mechanism = *m;
    assay.mechanism_given = true;
  }
  if (assay.substrate.has_value() != assay.km.has_value()) {
    return std::string("--substrate and --km go together: Ki from IC50 needs both the assay's S and the Km");
  }
  // Testing the substrate alone is enough, since the check above made sure that it and Km are both
  // there or both absent. The default mechanism is not held to this, only one that was named.
  if (assay.mechanism_given && assay.mechanism != Mechanism::Noncompetitive && !assay.substrate) {
    return "--mechanism " + o.mechanism + " needs --substrate S and --km KM[,SE] for Ki from IC50";
  }
  ModelChoice& c = chosen.choice;
  if (!o.model.empty() && !o.equation.empty()) return std::string("--model and --equation cannot be combined");
  if (!o.equation.empty()) {
    auto d = user_definition(o.equation, o.names, o.constants);
    if (auto* bad = std::get_if<std::string>(&d)) return *bad;
    c.user = true;
    c.definition = std::make_shared<const ModelDefinition>(std::move(std::get<ModelDefinition>(d)));
  } else if (!o.names.empty() || !o.constants.empty()) {
    return std::string("--names and --const go with --equation");
  }
  if (!o.model.empty()) {
    const std::optional<int> n = parse_integer_value(o.model);
    // A text that parses as an integer is taken as a model number only; out of range it gives no
    // law and is not tried as a name.
    c.law = n ? (*n >= 1 && *n <= kModelCount ? &rate_law(*n) : nullptr) : rate_law(lowercase(o.model));
    if (!c.law) {
      return "--model " + quoted_text(o.model) + " is no model: give 1 to " + std::to_string(kModelCount) +
             " or one of " + law_names();
    }
    if (c.law->needs_enzyme && !assay.enzyme) {
      return "--model " + std::string(c.law->name) +
             " needs the active enzyme concentration: give it with --enzyme E (in the inhibitor's units)";
    }
    // The 0.0 can reach only a law that does not need the enzyme, because the check above has
    // returned for the others.
    c.definition = std::make_shared<const ModelDefinition>(model_definition(*c.law, assay.enzyme.value_or(0.0)));
  }
  // With neither a model nor an equation the choice stays empty: chosen() is false and definition
  // is null, which is not an error here.
  return chosen;
}

}  // namespace orvelant::batch
