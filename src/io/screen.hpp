#pragma once
// The console's output side as the dialogue and the report use it: every
// line is a template record or a free-form record.

#include <initializer_list>
#include <span>
#include <string_view>

#include "io/console.hpp"
#include "io/format_template.hpp"

namespace orvelant {

class Screen {
 public:
  explicit Screen(Console& console) : console_(console) {}

  void write(std::string_view tmpl, std::initializer_list<Item> items) { console_.write(format_template(tmpl, items)); }
  void write(std::string_view tmpl, std::span<const Item> items) { console_.write(format_template(tmpl, items)); }
  void free(std::initializer_list<Item> items) { console_.write(format_free(items)); }
  void free(std::span<const Item> items) { console_.write(format_free(items)); }
  // An empty free-form record (ends an open prompt line).
  void free() { console_.write("\n"); }

  Console& console() { return console_; }

 private:
  Console& console_;
};

}  // namespace orvelant
