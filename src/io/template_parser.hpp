#pragma once
// Format templates parsed into descriptors. The parser runs at compile time
// for the program's own templates, which are literals (Template), and at run
// time for a template made while running (ParsedTemplate, format_template).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvelant {

// One descriptor, or a group: a group's descriptors follow it, and `size`
// counts the group with all it holds (1 for a descriptor).
struct TemplateNode {
  enum class Kind : std::uint8_t {
    Text,
    Integer,
    Fixed,
    Exponent,
    DExponent,
    Scientific,
    General,
    Blanks,
    Slash,
    Dollar,
    Group
  };
  Kind kind = Kind::Text;
  std::int16_t repeat = 1;
  std::int16_t w = -1;  // -1: no width given
  std::int16_t d = -1;
  std::int32_t size = 1;
};

namespace template_parsing {

// Templates are the program's own constants; the limit only keeps a
// malformed template from running away (and every count in a node's field).
inline constexpr int kMaxNumber = 10000;

// Templates are ASCII: no locale decides their letters or digits.
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The template as the parser reads it: blanks dropped, letters in upper
// case; out has room for in.size() characters. The length written.
constexpr std::size_t normalize(std::string_view in, char* out) {
  std::size_t n = 0;
  for (char c : in) {
    if (c != ' ') out[n++] = ascii_upper(c);
  }
  return n;
}

// The descriptors of a normalized template, appended to nodes (anything
// with size(), push_back and operator[]). One function per production:
//   template  = ["("] list
//   list      = { item | "," | ":" } [")"]
//   item      = [count] ( "(" list | "/" | "$" | "X" | "TR" [n] | "ES" field | letter field )
//   field     = [w] ["." d ["E" e]]
template <class Nodes>
class Parser {
 public:
  constexpr Parser(std::string_view text, Nodes& nodes) : text_(text), nodes_(nodes) {}

  constexpr void parse() {
    if (peek() == '(') ++pos_;
    parse_list();
  }

 private:
  using Kind = TemplateNode::Kind;

  constexpr char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  constexpr bool has_number() const { return ascii_digit(peek()); }

  constexpr int number() {
    int v = 0;
    while (ascii_digit(peek())) {
      v = v * 10 + (text_[pos_] - '0');
      if (v > kMaxNumber) v = kMaxNumber;
      ++pos_;
    }
    return v;
  }

  static constexpr std::int16_t small(int v) { return static_cast<std::int16_t>(v); }

  constexpr void width_and_decimals(TemplateNode& n) {
    if (has_number()) n.w = small(number());
    if (peek() == '.') {
      ++pos_;
      n.d = small(number());
    }
    if (peek() == 'E' && n.d >= 0) {  // exponent digits, as in E12.5E3: accepted, not used
      ++pos_;
      number();
    }
  }

  constexpr void parse_list() {
    while (pos_ < text_.size()) {
      char c = peek();
      if (c == ')') {
        ++pos_;
        return;
      }
      if (c == ',' || c == ':') {
        ++pos_;
        continue;
      }
      parse_item();
    }
  }

  constexpr void parse_item() {
    const int count = has_number() ? number() : -1;
    const std::int16_t repeat = small(count < 0 ? 1 : count);
    const char c = peek();
    TemplateNode n;
    if (c == '(') {
      ++pos_;
      const std::size_t at = nodes_.size();
      n.kind = Kind::Group;
      n.repeat = repeat;
      nodes_.push_back(n);
      parse_list();
      nodes_[at].size = static_cast<std::int32_t>(nodes_.size() - at);
      return;
    }
    if (c == '/') {
      ++pos_;
      n.kind = Kind::Slash;
      n.repeat = repeat;
    } else if (c == '$' || c == '\\') {
      ++pos_;
      n.kind = Kind::Dollar;
    } else if (c == 'X') {
      ++pos_;
      n.kind = Kind::Blanks;
      n.w = repeat;
    } else if (c == 'T' && pos_ + 1 < text_.size() && text_[pos_ + 1] == 'R') {
      pos_ += 2;
      n.kind = Kind::Blanks;
      n.w = small(has_number() ? number() : 1);
    } else if (c == 'E' && pos_ + 1 < text_.size() && text_[pos_ + 1] == 'S') {
      pos_ += 2;
      n.kind = Kind::Scientific;
      n.repeat = repeat;
      width_and_decimals(n);
    } else if (c == 'A' || c == 'I' || c == 'F' || c == 'E' || c == 'D' || c == 'G') {
      ++pos_;
      n.kind = c == 'A'   ? Kind::Text
               : c == 'I' ? Kind::Integer
               : c == 'F' ? Kind::Fixed
               : c == 'E' ? Kind::Exponent
               : c == 'D' ? Kind::DExponent
                          : Kind::General;
      n.repeat = repeat;
      width_and_decimals(n);
    } else {
      ++pos_;  // not a descriptor this program writes: ignored
      return;
    }
    nodes_.push_back(n);
  }

  std::string_view text_;
  Nodes& nodes_;
  std::size_t pos_ = 0;
};

// Room for the longest of the program's own templates.
inline constexpr std::size_t kMaxTemplateNodes = 20;

struct FixedNodes {
  std::array<TemplateNode, kMaxTemplateNodes> nodes{};
  std::size_t count = 0;

  constexpr std::size_t size() const { return count; }
  constexpr TemplateNode& operator[](std::size_t i) { return nodes[i]; }
  constexpr void push_back(const TemplateNode& n) {
    // Thrown only while compiling: the template does not compile.
    if (count == nodes.size()) throw "template with more descriptors than kMaxTemplateNodes";
    nodes[count++] = n;
  }
};

}  // namespace template_parsing

// A template written in the program as a literal, parsed while compiling:
// out.write("(3X,A,F10.6)", {...}) parses nothing at run time.
class Template {
 public:
  template <std::size_t N>
  consteval Template(const char (&text)[N]) {  // NOLINT: implicit, so a literal is a Template
    std::array<char, N> normalized{};
    const std::size_t length = template_parsing::normalize(std::string_view(text, N - 1), normalized.data());
    template_parsing::Parser(std::string_view(normalized.data(), length), nodes_).parse();
  }

  constexpr std::span<const TemplateNode> nodes() const { return {nodes_.nodes.data(), nodes_.count}; }

 private:
  template_parsing::FixedNodes nodes_;
};

}  // namespace orvelant
