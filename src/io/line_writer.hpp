#pragma once
// Lines as the report writes them, into any sink of text: every line is a
// template record or a free-form record. The dialogue's Screen is one over
// the console; the batch program collects the same lines in a string.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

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

  // The program's templates are literals, parsed while compiling; a
  // template made while running is parsed before the records it writes.
  void write(const Template& tmpl, std::initializer_list<Item> items) {
    write(tmpl, std::span<const Item>(items.begin(), items.size()));
  }
  void write(const Template& tmpl, std::span<const Item> items) { records(tmpl.nodes(), items); }
  void write(const ParsedTemplate& tmpl, std::initializer_list<Item> items) {
    records(tmpl.nodes(), std::span<const Item>(items.begin(), items.size()));
  }
  void free(std::initializer_list<Item> items) { free(std::span<const Item>(items.begin(), items.size())); }
  void free(std::span<const Item> items) {
    line_.clear();
    append_free(line_, items);
    sink_.write(line_);
  }
  // Records already laid out, line ends included.
  void text(std::string_view records) { sink_.write(records); }
  // An empty free-form record (ends an open prompt line).
  void free() { sink_.write("\n"); }

 private:
  void records(std::span<const TemplateNode> nodes, std::span<const Item> items) {
    line_.clear();
    append_records(line_, nodes, items);
    sink_.write(line_);
  }

  TextSink& sink_;
  // Each record is laid out here, so that its memory is made once a run.
  std::string line_;
};

}  // namespace orvelant
