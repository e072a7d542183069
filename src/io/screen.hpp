#pragma once
// The console's output side as the dialogue and the report use it: every
// line is a template record or a free-form record.

#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "io/console.hpp"
#include "io/format_template.hpp"

namespace orvelant {

class Screen {
 public:
  explicit Screen(Console& console) : console_(console) {}

  void write(std::string_view tmpl, std::initializer_list<Item> items) {
    write(tmpl, std::span<const Item>(items.begin(), items.size()));
  }
  void write(std::string_view tmpl, std::span<const Item> items) { console_.write(parsed(tmpl).format(items)); }
  void free(std::initializer_list<Item> items) { console_.write(format_free(items)); }
  void free(std::span<const Item> items) { console_.write(format_free(items)); }
  // An empty free-form record (ends an open prompt line).
  void free() { console_.write("\n"); }

  Console& console() { return console_; }

 private:
  // Each template is parsed the first time it is used: the report writes
  // the same few for every row.
  const ParsedTemplate& parsed(std::string_view tmpl) {
    auto it = templates_.find(tmpl);
    if (it == templates_.end()) it = templates_.emplace(std::string(tmpl), ParsedTemplate(tmpl)).first;
    return it->second;
  }

  Console& console_;
  std::map<std::string, ParsedTemplate, std::less<>> templates_;
};

}  // namespace orvelant
