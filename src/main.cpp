#include "console/run_flow.hpp"
#include "io/console.hpp"

int main() {
  orvelant::StdConsole console;
  return orvelant::run(console);
}
