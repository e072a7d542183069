#include "io/format_template.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace orvelant {
namespace {

// Only keeps a malformed template from running away.
constexpr long kMaxSteps = 1000000;
constexpr int kMaxNumber = template_parsing::kMaxNumber;

using Node = TemplateNode;
using Kind = TemplateNode::Kind;

bool is_data(Kind k) {
  return k == Kind::Text || k == Kind::Integer || k == Kind::Fixed || k == Kind::Exponent || k == Kind::DExponent ||
         k == Kind::Scientific || k == Kind::General;
}

std::string right_justify(std::string_view s, int w) {
  if (w <= 0) return std::string(s);
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  std::string out;
  out.reserve(static_cast<std::size_t>(w));
  out.append(static_cast<std::size_t>(w) - s.size(), ' ');
  out += s;
  return out;
}

std::string stars(int w) { return std::string(static_cast<std::size_t>(std::max(w, 0)), '*'); }

// NaN, Infinity, -Infinity in a field of w characters (w = 0: minimal).
std::string nonfinite(double v, int w) {
  std::string s;
  if (std::isnan(v)) {
    s = "NaN";
  } else if (v > 0) {
    s = (w == 0 || w >= 8) ? "Infinity" : "Inf";
  } else {
    s = (w == 0 || w >= 9) ? "-Infinity" : "-Inf";
  }
  if (w == 0) return s;
  if (w < 3 || static_cast<int>(s.size()) > w) return stars(w);
  return right_justify(s, w);
}

// Decimal digits of |v| rounded to n significant digits and the decimal
// exponent of the first digit, as a correctly rounded conversion gives them.
struct Digits {
  std::string digits;
  int exponent = 0;
};

// The quick way to n significant digits of a > 0: fixed_digits with the
// decimals that leave n of them, once the decimal exponent is known exactly.
// False where that way is not quick: the general conversion is taken.
bool significant_by_fixed(double a, int n, Digits& out) {
#ifdef __SIZEOF_INT128__
  __extension__ using Wide = unsigned __int128;
  constexpr std::array<std::uint64_t, 18> kPow10 = {1ULL,
                                                    10ULL,
                                                    100ULL,
                                                    1000ULL,
                                                    10000ULL,
                                                    100000ULL,
                                                    1000000ULL,
                                                    10000000ULL,
                                                    100000000ULL,
                                                    1000000000ULL,
                                                    10000000000ULL,
                                                    100000000000ULL,
                                                    1000000000000ULL,
                                                    10000000000000ULL,
                                                    100000000000000ULL,
                                                    1000000000000000ULL,
                                                    10000000000000000ULL,
                                                    100000000000000000ULL};
  const auto bits = std::bit_cast<std::uint64_t>(a);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased == 0 || n > 17) return false;
  const std::uint64_t m = (bits & 0xfffffffffffff) | (1ULL << 52);
  const int k = 1075 - biased;  // a = m / 2^k
  if (k <= 0) return false;
  // a lies in [2^e2, 2^(e2+1)), so its decimal exponent is floor(e2 log10 2)
  // or one more; which of the two, integer arithmetic tells exactly.
  const int e2 = 52 - k;
  const int low = (e2 * 78913) >> 18;
  if (low < -10 || low > 16) return false;
  const int p = low + 1;
  const bool above = p >= 0 ? k < 64 && static_cast<Wide>(m) >= (static_cast<Wide>(kPow10[p]) << k)
                            : static_cast<Wide>(m) * kPow10[-p] >= (static_cast<Wide>(1) << k);
  const int exponent = above ? p : low;
  const int d = n - 1 - exponent;
  if (d < 0 || d > 9) return false;
  std::array<char, 48> buf;
  const char* const end = fixed_digits(buf.data(), buf.data() + buf.size(), a, d);
  out.digits.clear();
  for (const char* c = buf.data(); c != end; ++c) {
    if (*c == '.' || (*c == '0' && out.digits.empty())) continue;
    out.digits += *c;
  }
  const auto count = static_cast<std::size_t>(n);
  // Rounded up to the next power of ten: a one and zeros, one digit more.
  if (out.digits.size() == count + 1) {
    out.digits.pop_back();
    out.exponent = exponent + 1;
    return true;
  }
  out.exponent = exponent;
  return out.digits.size() == count;
#else
  (void)a;
  (void)n;
  (void)out;
  return false;
#endif
}

Digits significant_digits(double v, int n) {
  n = std::clamp(n, 1, 800);
  Digits out;
  if (significant_by_fixed(std::fabs(v), n, out)) return out;
  // "d.ddde+XX": the digits, then the exponent's sign and digits.
  std::array<char, 832> buf;
  const auto end =
      std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v), std::chars_format::scientific, n - 1).ptr;
  const char* e = std::find(buf.data(), end, 'e');
  out.digits.clear();
  out.digits.reserve(static_cast<std::size_t>(n));
  for (const char* c = buf.data(); c != e; ++c) {
    if (*c != '.') out.digits += *c;
  }
  int magnitude = 0;
  std::from_chars(e + 2, end, magnitude);
  out.exponent = e[1] == '-' ? -magnitude : magnitude;
  return out;
}

// The integer in decimal, at least `width` digits with leading zeros.
std::string decimal(long long v, int width = 1) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  std::string s(buf, end);
  const std::size_t sign = s[0] == '-' ? 1 : 0;
  if (static_cast<int>(s.size() - sign) < width)
    s.insert(sign, static_cast<std::size_t>(width) - (s.size() - sign), '0');
  return s;
}

// The exponent of an E, D or ES field: the letter, the sign and two digits,
// or the sign and three digits past 99.
void append_exponent_part(std::string& out, int e, char letter) {
  const int mag = std::abs(e);
  const char sign = e < 0 ? '-' : '+';
  if (mag <= 99) {
    out += letter;
    out += sign;
  } else {
    out += sign;
  }
  out += decimal(mag, mag <= 99 ? 2 : 3);
}

// The sign a real field shows: a minus, negative zero's too.
std::string_view sign_of(double v) { return std::signbit(v) ? std::string_view("-") : std::string_view(); }

// A number text in w characters; a leading "0." may give up its zero to fit.
// Appended to out, where a record is being written.
void append_field(std::string& out, std::string_view sign, std::string_view body, int w) {
  if (w != 0 && static_cast<int>(sign.size() + body.size()) > w && body.size() > 1 && body[0] == '0' &&
      body[1] == '.') {
    body.remove_prefix(1);
  }
  const std::size_t used = sign.size() + body.size();
  if (w != 0 && static_cast<int>(used) > w) {
    out.append(static_cast<std::size_t>(w), '*');
    return;
  }
  if (w != 0) out.append(static_cast<std::size_t>(w) - used, ' ');
  out += sign;
  out += body;
}

std::string fit_field(std::string_view sign, std::string_view body, int w) {
  std::string out;
  append_field(out, sign, body, w);
  return out;
}

// The Fw.d field of a finite value, appended to out.
void append_fixed(std::string& out, double v, int w, int d) {
  d = std::clamp(d, 0, 400);
  // Up to 309 digits before the point, the point and d decimals.
  std::array<char, 720> buf;
  char* end = fixed_digits(buf.data(), buf.data() + buf.size(), std::fabs(v), d);
  if (d == 0) *end++ = '.';
  append_field(out, sign_of(v),
               std::string_view(buf.data(), static_cast<std::size_t>(end - buf.data())), w);
}

}  // namespace

char* fixed_digits(char* first, char* last, double v, int d) {
#ifdef __SIZEOF_INT128__
  // v = m * 2^-k, so v * 10^d = m * 10^d / 2^k: an integer division with
  // its remainder, rounded half to even as the exact expansion is. The
  // report's fields (a few decimals, values below 2^64 / 10^d) take this
  // way; the general conversion costs several times as much.
  __extension__ using Wide = unsigned __int128;
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t m = biased == 0 ? bits & 0xfffffffffffff : (bits & 0xfffffffffffff) | (1ULL << 52);
  const int k = biased == 0 ? 1074 : 1075 - biased;
  if (d >= 0 && d <= 9 && v > 0 && k > 0 && static_cast<std::size_t>(last - first) >= 32) {
    std::uint64_t scale = 1;
    for (int i = 0; i < d; ++i) scale *= 10;
    const Wide n = static_cast<Wide>(m) * scale;  // below 2^83
    Wide q = 0;
    if (k < 96) {
      q = n >> k;
      const Wide rest = n - (q << k);
      const Wide half = static_cast<Wide>(1) << (k - 1);
      if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    }  // else v * 10^d < 2^-12: rounds to 0
    if (q <= std::numeric_limits<std::uint64_t>::max()) {
      char digits[24];
      char* const digits_end = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(q)).ptr;
      const auto count = static_cast<int>(digits_end - digits);
      // The last d digits follow the point; a 0 stands before it when no other digit does.
      const int before = count - d;
      char* out = first;
      if (before > 0) {
        out = std::copy(digits, digits + before, out);
      } else {
        *out++ = '0';
      }
      if (d > 0) {
        *out++ = '.';
        for (int zeros = -before; zeros > 0; --zeros) *out++ = '0';
        out = std::copy(digits + std::max(before, 0), digits_end, out);
      }
      return out;
    }
  }
#endif
  return std::to_chars(first, last, v, std::chars_format::fixed, d).ptr;
}

std::string format_integer(long long v, int w) {
  std::string s = decimal(v);
  if (w <= 0) return s;
  return right_justify(s, w);
}

std::string format_fixed(double v, int w, int d) {
  if (!std::isfinite(v)) return nonfinite(v, w);
  std::string out;
  append_fixed(out, v, w, d);
  return out;
}

std::string format_exponent(double v, int w, int d, char letter) {
  if (!std::isfinite(v)) return nonfinite(v, w);
  d = std::max(d, 1);
  std::string body;
  body.reserve(static_cast<std::size_t>(d) + 8);
  body += "0.";
  if (v == 0) {
    body.append(static_cast<std::size_t>(d), '0');
    append_exponent_part(body, 0, letter);
  } else {
    const Digits g = significant_digits(v, d);
    body += g.digits;
    append_exponent_part(body, g.exponent + 1, letter);
  }
  return fit_field(sign_of(v), body, w);
}

std::string format_scientific(double v, int w, int d) {
  if (!std::isfinite(v)) return nonfinite(v, w);
  d = std::max(d, 0);
  std::string body;
  body.reserve(static_cast<std::size_t>(d) + 8);
  if (v == 0) {
    body += "0.";
    body.append(static_cast<std::size_t>(d), '0');
    append_exponent_part(body, 0, 'E');
  } else {
    const Digits g = significant_digits(v, d + 1);
    body += g.digits[0];
    body += '.';
    body.append(g.digits, 1);
    append_exponent_part(body, g.exponent, 'E');
  }
  return fit_field(sign_of(v), body, w);
}

std::string format_general(double v, int w, int d) {
  if (!std::isfinite(v)) return nonfinite(v, w);
  d = std::max(d, 1);
  int fixed_width = w > 4 ? w - 4 : 0;
  if (v == 0) {
    return format_fixed(v, fixed_width, d - 1) + "    ";
  }
  Digits g = significant_digits(v, d);
  if (g.exponent >= -1 && g.exponent <= d - 1) {
    int k = g.exponent >= 0 ? g.exponent + 1 : 0;
    return format_fixed(v, fixed_width, d - k) + "    ";
  }
  return format_exponent(v, w, d, 'E');
}

std::string format_free_real(double v) {
  if (!std::isfinite(v)) return nonfinite(v, 25);
  std::string sign = std::signbit(v) ? "-" : "";
  if (v == 0) return right_justify(sign + "0.0000000000000000", 20) + "     ";
  Digits g = significant_digits(v, 17);
  if (g.exponent >= -1 && g.exponent <= 16) {
    std::string body = g.exponent >= 0 ? g.digits.substr(0, static_cast<std::size_t>(g.exponent) + 1) + "." +
                                             g.digits.substr(static_cast<std::size_t>(g.exponent) + 1)
                                       : "0." + g.digits;
    return right_justify(sign + body, 20) + "     ";
  }
  const std::string exp = std::string{'E', g.exponent < 0 ? '-' : '+'} + decimal(std::abs(g.exponent), 3);
  return right_justify(sign + g.digits.substr(0, 1) + "." + g.digits.substr(1) + exp, 25);
}

std::string format_free_integer(long long v) { return right_justify(decimal(v), 11); }

namespace {

// Walks the parsed template over the items, appending to out.
class Writer {
 public:
  Writer(std::string& out, std::span<const Item> items) : out_(out), items_(items) {}

  void run(std::span<const Node> nodes) {
    walk(nodes, 0);
    // Reversion: while items remain, a new record starts at the last
    // top-level group (or the start of the template when it has none).
    std::size_t restart = 0;
    for (std::size_t i = 0; i < nodes.size(); i += static_cast<std::size_t>(nodes[i].size)) {
      if (nodes[i].kind == Kind::Group) restart = i;
    }
    while (!stopped_ && next_ < items_.size() && steps_ < kMaxSteps) {
      std::size_t before = next_;
      end_record();
      dollar_ = false;
      walk(nodes, restart);
      if (next_ == before) break;  // no data descriptor to take the items
    }
    // A "$" leaves the last record open.
    if (!dollar_) end_record();
  }

 private:
  // Records go straight to the output; blanks wait until a field follows them.
  void end_record() {
    out_ += '\n';
    pending_ = 0;
  }

  // Waiting blanks go out before a field.
  std::string& field_start() {
    if (pending_ > 0) out_.append(static_cast<std::size_t>(pending_), ' ');
    pending_ = 0;
    return out_;
  }

  // The nodes of one list: each descriptor, or group with what it holds.
  void walk(std::span<const Node> nodes, std::size_t from) {
    for (std::size_t i = from; i < nodes.size() && !stopped_; i += static_cast<std::size_t>(nodes[i].size)) {
      const Node& n = nodes[i];
      int r = 0;
      // The plot's rows: a run of one-character items into A1 fields, a
      // character each, as the general path below would write them.
      if (n.kind == Kind::Text && n.w == 1) {
        for (; r < n.repeat && next_ < items_.size() && steps_ < kMaxSteps; ++r) {
          const char* c = std::get_if<char>(&items_[next_].value);
          if (c == nullptr) break;
          ++steps_;
          ++next_;
          field_start().push_back(*c);
        }
      }
      for (; r < n.repeat && !stopped_; ++r) {
        if (++steps_ > kMaxSteps) {
          stopped_ = true;
          return;
        }
        if (n.kind == Kind::Group) {
          walk(nodes.subspan(i + 1, static_cast<std::size_t>(n.size) - 1), 0);
        } else if (n.kind == Kind::Blanks) {
          pending_ = std::min(pending_ + n.w, kMaxNumber);
        } else if (n.kind == Kind::Slash) {
          end_record();
        } else if (n.kind == Kind::Dollar) {
          dollar_ = true;
        } else if (is_data(n.kind)) {
          if (next_ >= items_.size()) {
            stopped_ = true;
            return;
          }
          put_field(n, items_[next_++]);
        }
      }
    }
  }

  // An A field takes the text as it is, or its last w characters' room:
  // cut to w, or blanks before it up to w.
  void put_text(const Node& n, std::string_view s) {
    std::string& out = field_start();
    if (n.w >= 0 && static_cast<int>(s.size()) >= n.w) s = s.substr(0, static_cast<std::size_t>(n.w));
    if (n.w > static_cast<int>(s.size())) out.append(static_cast<std::size_t>(n.w) - s.size(), ' ');
    // The plot writes its rows a character a field.
    if (s.size() == 1)
      out.push_back(s[0]);
    else
      out += s;
  }

  void put_field(const Node& n, const Item& item) {
    if (n.kind == Kind::Text) {
      if (item.is_text())
        put_text(n, item.text());
      else if (auto* i = std::get_if<long long>(&item.value))
        put_text(n, decimal(*i));
      else
        put_text(n, format_free_real(std::get<double>(item.value)));
      return;
    }
    if (n.kind == Kind::Fixed) {
      if (auto* x = std::get_if<double>(&item.value); x != nullptr && std::isfinite(*x)) {
        append_fixed(field_start(), *x, std::max<int>(n.w, 0), std::max<int>(n.d, 0));
        return;
      }
    }
    field_start() += field(n, item);
  }

  static std::string field(const Node& n, const Item& item) {
    if (n.kind == Kind::Integer) {
      int w = std::max<int>(n.w, 0);
      if (auto* i = std::get_if<long long>(&item.value)) return format_integer(*i, w);
      return w == 0 ? std::string("*") : stars(w);
    }
    double v = 0;
    if (auto* x = std::get_if<double>(&item.value))
      v = *x;
    else if (auto* i = std::get_if<long long>(&item.value))
      v = static_cast<double>(*i);
    else
      return n.w > 0 ? stars(n.w) : std::string("*");
    int w = std::max<int>(n.w, 0);
    int d = std::max<int>(n.d, 0);
    switch (n.kind) {
      case Kind::Fixed: return format_fixed(v, w, d);
      case Kind::Exponent: return format_exponent(v, w, d, 'E');
      case Kind::DExponent: return format_exponent(v, w, d, 'D');
      case Kind::Scientific: return format_scientific(v, w, d);
      default: return format_general(v, w, d);
    }
  }

  std::string& out_;
  std::span<const Item> items_;
  std::size_t next_ = 0;
  int pending_ = 0;
  bool stopped_ = false;
  bool dollar_ = false;
  long steps_ = 0;
};

}  // namespace

ParsedTemplate::ParsedTemplate(std::string_view tmpl) {
  std::string normalized(tmpl.size(), '\0');
  normalized.resize(template_parsing::normalize(tmpl, normalized.data()));
  template_parsing::Parser(normalized, nodes_).parse();
}

void append_records(std::string& out, std::span<const TemplateNode> nodes, std::span<const Item> items) {
  Writer(out, items).run(nodes);
}

std::string format_template(std::string_view tmpl, std::span<const Item> items) {
  std::string out;
  append_records(out, ParsedTemplate(tmpl).nodes(), items);
  return out;
}

std::string format_template(std::string_view tmpl, std::initializer_list<Item> items) {
  return format_template(tmpl, std::span<const Item>(items.begin(), items.size()));
}

void append_free(std::string& out, std::span<const Item> items) {
  bool previous_text = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& v = items[i].value;
    bool text = items[i].is_text();
    // A record begins with one blank; no separator between adjacent texts.
    if (i == 0 || !(text && previous_text)) out += ' ';
    if (text)
      out += items[i].text();
    else if (auto* n = std::get_if<long long>(&v))
      out += format_free_integer(*n);
    else
      out += format_free_real(std::get<double>(v));
    previous_text = text;
  }
  out += '\n';
}

std::string format_free(std::span<const Item> items) {
  std::string out;
  // Most records are one text: room for it, its blank and the line end.
  if (items.size() == 1) out.reserve(items[0].text().size() + 2);
  append_free(out, items);
  return out;
}

std::string format_free(std::initializer_list<Item> items) {
  return format_free(std::span<const Item>(items.begin(), items.size()));
}

}  // namespace orvelant
