#include "io/console.hpp"
#include "console/run_flow.hpp"

int main() {
  orvelant::StdConsole console;
  return orvelant::run(console);
}
