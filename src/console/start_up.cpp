/*
 * Writes the start-up text to the Screen passed in, as three independent blocks that share no
 * state. The platform check is the only one with a result: it returns false on failure but stops
 * nothing, so the caller has to act on it. Layouts that need a format go through write, plain
 * lines through free.
 */
#include "console/start_up.hpp"

#include <string>

#include "console/notice.hpp"
#include "io/platform.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant {

bool platform_check(Screen& out) {
  const std::string rule(60, '=');
  const int bits = platform::address_bits();
  // Exactly 64 passes; 32 selects both failure texts and still prints the whole block before
  // returning false.
  const bool passed = bits == 64;
  out.write("(/,A)", {rule});
  out.write("(A)", {passed ? "  SYSTEM COMPATIBILITY CHECK - PASSED" : "  SYSTEM COMPATIBILITY CHECK - FAILED"});
  out.write("(A)", {rule});
  out.write("(A,I0,A)", {"  Detected bit width : ", bits, " bits"});
  out.write("(A)", {passed ? "  Your system meets the minimum 64-bit Windows requirement."
                           : "  This program requires a 64-bit system."});
  out.write("(A,/)", {rule});
  return passed;
}

void write_banner(Screen& out) {
  out.free();
  notice::write_head(out);
  out.free();
  out.free({"Curve-fits enzyme kinetic models to (X,Y) data by minimising the"});
  out.free({"residual sum-of-squares using Marquardt-Levenberg optimization."});
  out.free();
  out.free({notice::kLicence});
  out.write("(/8X,A)", {notice::kProduct});
  out.free();
  notice::write_disclaimer(out);
  out.free();
  out.free({notice::kVersion});
  out.free();
}

void write_model_list(Screen& out) {
  out.free({"Model number is added to first line of data file."});
  // These lines come from the catalogue, while the syntax help below is fixed text to be kept in
  // step by hand.
  for (std::string_view line : model_list_lines()) out.free({line});
  out.free({"Mathematical Function Expression Parser"});
  out.free({std::string(40, '=')});
  out.free({"Supports: +, -, *, /, ^"});
  out.free({"Supports: \"V\"=ln(), \"W\"=log(), \"U\"=exp(), \"Q\"=tan(), \"P\"=sin(), \"O\"=cos()"});
  out.free({"Supports: \"R\"=tanh(), \"Y\"=asin(), \"X\"=acos(), \"Z\"=atan(), \"S\"=sqrt()"});
  out.free({"Supports: P1, P2,..., P8 --> Model parameter variables"});
  out.free({"Supports: X1, X2, X3     --> Independent X variables"});
  out.free({"Supports: C1, C2, C3     --> Constant values: 1, 2, 3"});
  out.free();
}

}  // namespace orvelant
