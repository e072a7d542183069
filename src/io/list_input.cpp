#include "io/list_input.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <limits>

namespace orvelant {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A number text whose value lies beyond the doubles: an infinity when its
// first significant digit stands at 10^0 or above, else a zero, of its sign.
// (The doubles reach from about 4.9e-324 to 1.8e308, so nothing in between
// is out of range.) The text is a checked number: digits, at most one
// point, and an exponent after an "e" or "E".
double beyond_range(std::string_view s) {
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  const std::size_t e = std::min(s.find_first_of("eE"), s.size());
  long long exponent = 0;
  if (e < s.size()) {
    std::string_view x = s.substr(e + 1);
    const bool down = !x.empty() && x[0] == '-';
    if (!x.empty() && (x[0] == '-' || x[0] == '+')) x.remove_prefix(1);
    for (char c : x) exponent = std::min(exponent * 10 + (c - '0'), 1000000000LL);
    if (down) exponent = -exponent;
  }
  const std::string_view mantissa = s.substr(0, e);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_not_of("0.");
  // Position of the first significant digit relative to the point.
  const long long place =
      first < point ? static_cast<long long>(point - first) - 1 : -static_cast<long long>(first - point);
  const double v = place + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -v : v;
}

}  // namespace

std::optional<double> parse_real_value(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t mantissa_digits = 0;
  while (i < t.size() && is_digit(t[i])) {
    ++i;
    ++mantissa_digits;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) {
      ++i;
      ++mantissa_digits;
    }
  }
  if (mantissa_digits == 0) return std::nullopt;
  std::size_t exponent_letter = t.size();
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    exponent_letter = i++;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < t.size() && is_digit(t[i])) {
      ++i;
      ++exponent_digits;
    }
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  // Correctly rounded and free of the locale. The conversion takes no "+"
  // and knows the exponent only by "e" or "E".
  std::string_view text = t[0] == '+' ? t.substr(1) : t;
  std::string with_e;
  if (exponent_letter < t.size() && (t[exponent_letter] == 'D' || t[exponent_letter] == 'd')) {
    with_e = text;
    with_e[exponent_letter - (t.size() - text.size())] = 'e';
    text = with_e;
  }
  double v = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // Out of range values read as an infinity or a zero, as strtod gives them.
  if (r.ec == std::errc::result_out_of_range) return beyond_range(text);
  return v;
}

std::optional<int> parse_integer_value(std::string_view t) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i == t.size()) return std::nullopt;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (!is_digit(t[i])) return std::nullopt;
    v = v * 10 + (t[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return std::nullopt;
  return static_cast<int>(v);
}

template <class T, class Parse>
ReadResult ListReader::read_list(std::span<T> targets, Parse parse, const char* what) {
  const std::size_t n = targets.size();
  std::size_t k = 0;
  bool after_comma = true;  // a comma before any value stands for an empty value
  while (k < n) {
    const std::string* taken = records_.next();
    if (!taken) return {ReadStatus::EndOfFile, {}, 0};
    const std::string& rec = *taken;
    const int line = ++line_;
    std::size_t p = 0;
    bool record_done = false;
    while (!record_done && k < n) {
      while (p < rec.size() && is_blank(rec[p])) ++p;
      if (p >= rec.size()) {
        record_done = true;  // the end of a record separates values too
        break;
      }
      char c = rec[p];
      if (c == ',') {
        if (after_comma) ++k;  // empty value: the target keeps its value
        after_comma = true;
        ++p;
        continue;
      }
      if (c == '/') return {};
      std::size_t start = p;
      while (p < rec.size() && !ends_value(rec[p])) ++p;
      std::string_view token(rec.data() + start, p - start);
      std::size_t repeat = 1;
      bool empty_values = false;
      if (auto star = token.find('*'); star != std::string_view::npos) {
        auto r = parse_integer_value(token.substr(0, star));
        bool digits_only = star > 0 && is_digit(token[0]);
        if (!r || *r <= 0 || !digits_only) {
          return {ReadStatus::Error,
                  std::string("Bad repeat count in item ") + std::to_string(k + 1) + " of list input", line};
        }
        repeat = static_cast<std::size_t>(*r);
        token = token.substr(star + 1);
        empty_values = token.empty();
      }
      if (!empty_values) {
        auto v = parse(token);
        if (!v) {
          return {ReadStatus::Error,
                  std::string("Bad ") + what + " number in item " + std::to_string(k + 1) + " of list input", line};
        }
        for (std::size_t r = 0; r < repeat && k < n; ++r) targets[k++] = *v;
      } else {
        k = std::min(n, k + repeat);
      }
      after_comma = false;
      while (p < rec.size() && is_blank(rec[p])) ++p;
      if (p < rec.size() && rec[p] == ',') {
        after_comma = true;
        ++p;
      }
    }
    // A record ends the read once its last needed value is taken; the rest
    // is skipped: the next read takes the next record.
  }
  return {};
}

ReadResult ListReader::read_reals(std::span<double> targets) { return read_list(targets, parse_real_value, "real"); }

ReadResult ListReader::read_integers(std::span<int> targets) {
  return read_list(targets, parse_integer_value, "integer");
}

int count_list_values(std::string_view rec) {
  int values = 0;
  bool after_comma = true;
  std::size_t p = 0;
  for (;;) {
    while (p < rec.size() && is_blank(rec[p])) ++p;
    if (p >= rec.size() || rec[p] == '!' || rec[p] == '/') return values;
    if (rec[p] == ',') {
      if (after_comma) ++values;  // an empty value
      after_comma = true;
      ++p;
      continue;
    }
    const std::size_t start = p;
    while (p < rec.size() && !ends_value(rec[p])) ++p;
    std::string_view token = rec.substr(start, p - start);
    int repeat = 1;
    if (const std::size_t star = token.find('*'); star != std::string_view::npos) {
      const auto r = parse_integer_value(token.substr(0, star));
      if (!r || *r <= 0) return values;
      repeat = *r;
      token = token.substr(star + 1);
    }
    if (!token.empty() && !parse_real_value(token)) return values;
    values += repeat;
    after_comma = false;
    while (p < rec.size() && is_blank(rec[p])) ++p;
    if (p < rec.size() && rec[p] == ',') {
      after_comma = true;
      ++p;
    }
  }
}

std::optional<int> read_i3(std::string_view line) { return read_integer_field(line, 3); }

std::optional<int> read_integer_field(std::string_view line, std::size_t width) {
  std::string field;
  for (char c : line.substr(0, width)) {
    if (c != ' ') field += c;
  }
  if (field.empty()) return 0;
  if (field == "+" || field == "-") return std::nullopt;
  return parse_integer_value(field);
}

}  // namespace orvelant
