#pragma once
// The console's output side as the dialogue uses it: the report's lines
// written to the console, with the console at hand for the prompts.

#include "io/console.hpp"
#include "io/line_writer.hpp"

namespace orvelant {

class Screen : public LineWriter {
 public:
  explicit Screen(Console& console) : LineWriter(console), console_(console) {}

  Console& console() { return console_; }

 private:
  Console& console_;
};

}  // namespace orvelant
