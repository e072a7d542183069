#pragma once
// Lines as the report writes them, into any sink of text: every line is a
// template record or a free-form record. The dialogue's Screen is one over
// the console; the batch program collects the same lines in a string.

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "io/format_template.hpp"

namespace orvelant {

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void write(std::string_view text) = 0;
};

// Keeps what is written, in order.
class TextCollector final : public TextSink {
 public:
  void write(std::string_view text) override { text_ += text; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

class LineWriter {
 public:
  explicit LineWriter(TextSink& sink) : sink_(sink) {}

  void write(std::string_view tmpl, std::initializer_list<Item> items) {
    write(tmpl, std::span<const Item>(items.begin(), items.size()));
  }
  void write(std::string_view tmpl, std::span<const Item> items) { sink_.write(parsed(tmpl).format(items)); }
  void free(std::initializer_list<Item> items) { sink_.write(format_free(items)); }
  void free(std::span<const Item> items) { sink_.write(format_free(items)); }
  // Records already laid out, line ends included.
  void text(std::string_view records) { sink_.write(records); }
  // An empty free-form record (ends an open prompt line).
  void free() { sink_.write("\n"); }

 private:
  // Each template is parsed the first time it is used: the report writes
  // the same few for every row.
  const ParsedTemplate& parsed(std::string_view tmpl) {
    auto it = templates_.find(tmpl);
    if (it == templates_.end()) it = templates_.emplace(std::string(tmpl), ParsedTemplate(tmpl)).first;
    return it->second;
  }

  // Looked up by the template's text without a copy of it.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  TextSink& sink_;
  std::unordered_map<std::string, ParsedTemplate, TextHash, std::equal_to<>> templates_;
};

}  // namespace orvelant
