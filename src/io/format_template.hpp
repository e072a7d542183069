#pragma once
// Records laid out by format templates such as "(3X,A,F10.6)", and the
// free-form records. Every console line of the program goes through here.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "io/template_parser.hpp"

namespace orvelant {

// One item of an output list: a text, an integer or a real. A text of one
// character is held as the character: the plot passes its rows a
// character an item.
// A text given as a pointer or a view is not copied: an item lives no longer
// than the statement that writes it, and the text it views outlives that.
struct Item {
  std::variant<std::string, long long, double, char, std::string_view> value;

  Item(const char* s) : value(std::string_view(s)) {}
  // A string the caller holds is viewed too; one made for the item is kept.
  Item(const std::string& s) : value(std::string_view(s)) {}
  Item(std::string&& s) : value(std::move(s)) {}
  Item(std::string_view s) : value(s) {}
  Item(char c) : value(c) {}

  // The text of a text item; empty for a number.
  std::string_view text() const {
    if (const auto* v = std::get_if<std::string_view>(&value)) return *v;
    if (const auto* c = std::get_if<char>(&value)) return std::string_view(c, 1);
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    return {};
  }
  bool is_text() const {
    return std::holds_alternative<std::string_view>(value) || std::holds_alternative<std::string>(value) ||
           std::holds_alternative<char>(value);
  }
  Item(int v) : value(static_cast<long long>(v)) {}
  Item(long long v) : value(v) {}
  Item(double v) : value(v) {}
};

// A template made while running, parsed into its descriptors once for the
// records written with it.
class ParsedTemplate {
 public:
  explicit ParsedTemplate(std::string_view tmpl);

  std::span<const TemplateNode> nodes() const { return nodes_; }

 private:
  std::vector<TemplateNode> nodes_;
};

// The records the descriptors write for the items, appended to out; what
// format_template returns.
void append_records(std::string& out, std::span<const TemplateNode> nodes, std::span<const Item> items);

// The records the template writes for the items, each ended by a line end,
// except that a template ending in "$" leaves its last record open.
std::string format_template(std::string_view tmpl, std::span<const Item> items);
std::string format_template(std::string_view tmpl, std::initializer_list<Item> items);

// One free-form record with its line end.
void append_free(std::string& out, std::span<const Item> items);
std::string format_free(std::span<const Item> items);
std::string format_free(std::initializer_list<Item> items);

// Field formatters, exposed for the label code and for tests.
std::string format_integer(long long v, int w);                    // Iw; w = 0 is I0
std::string format_fixed(double v, int w, int d);                  // Fw.d
std::string format_exponent(double v, int w, int d, char letter);  // Ew.d, Dw.d
std::string format_scientific(double v, int w, int d);             // ESw.d
std::string format_general(double v, int w, int d);                // Gw.d
std::string format_free_real(double v);                            // 17 significant digits
std::string format_free_integer(long long v);                      // I11

// The digits of v >= 0 with d decimals, as std::to_chars writes them in
// fixed notation; the end of what was written.
char* fixed_digits(char* first, char* last, double v, int d);

}  // namespace orvelant
