#pragma once
// What the engine says while it builds or evaluates an equation that misses
// an operand: one call per warning, in the order they happen, so that a
// front end can show each where it happens. The base class hears nothing.

#include <string_view>

namespace orvelant {

class ModelWarnings {
 public:
  virtual ~ModelWarnings() = default;
  virtual void warning(std::string_view /*text*/) {}
};

// A sink that drops every warning; it holds no state, so one serves everyone.
ModelWarnings& no_warnings();

}  // namespace orvelant
