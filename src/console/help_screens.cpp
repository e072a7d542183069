/*
 * Shows the screens behind the keywords of the file-name prompt. help1 and help2 compare the
 * trimmed name with their keywords and do nothing for other names, so the caller can pass whatever
 * was typed to both. Each screen is written line by line and then waits for a character, which
 * keeps it in view until the user goes on.
 */
#include "console/help_screens.hpp"

#include <array>
#include <string>

#include "console/notice.hpp"
#include "io/console_input.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant {
namespace {

// The character read is not looked at, so any answer goes on, not Enter alone.
void wait_for_enter(Screen& out) { read_console_char(out.console(), "help screen"); }

void notice_screen(Screen& out) {
  out.free();
  notice::write_head(out);
  out.free();
  out.free({notice::kLicence});
  out.free();
  notice::write_disclaimer(out);
  out.free({notice::kVersion});
  out.free();
  // Holds the notice for five seconds before the keyword lines and the request for Enter appear.
  out.console().pause_seconds(5);
  out.free();
  out.free({"ENTER FILE NAME: ? FOR HELP ON INPUT DATA FILE."});
  out.free({"ENTER FILE NAME: ?? FOR HELP ON MODEL TYPES."});
  out.free({"ENTER FILE NAME: X TO QUIT PROGRAM."});
  out.free();
  out.free({"ENTER <CR>"});
  wait_for_enter(out);
}

void model_help_screen(Screen& out) {
  out.free();
  out.free({"ENTER FILE NAME: ? FOR HELP ON INPUT DATA FILE."});
  out.free();
  out.free({"FIT X1,Y OR X1,X2,Y DATA TO THE FOLLOWING MODELS:"});
  out.free({"  WHERE X\"s ARE INDEPENDENT VARIABLES, "});
  out.free({"  Y\"s IS THE DEPENDENT VARIABLE AND "});
  out.free({"  P\"s ARE THE MODEL PARAMETERS. "});
  out.free();
  out.free({"ENTER MODEL FUNCTION # IN 1ST LINE OF FILENAME.DAT FILE"});
  out.free();
  // Taken from the model list at run time, so this screen follows changes made there.
  for (std::string_view line : model_list_lines()) out.free({line});
  out.free({"ENTER <CR>"});
  wait_for_enter(out);
}

// Y of the example rows, curve by curve.
constexpr std::array<std::array<std::string_view, 7>, 5> kExampleY{{
    {"0.032", "0.055", "0.080", "0.090", "0.102", "0.116", "0.130"},
    {"0.017", "0.028", "0.045", "0.050", "0.065", "0.072", "0.078"},
    {"0.010", "0.018", "0.030", "0.036", "0.041", "0.048", "0.052"},
    {"0.006", "0.012", "0.019", "0.023", "0.027", "0.030", "0.035"},
    {"0.004", "0.008", "0.012", "0.014", "0.015", "0.022", "0.024"},
}};
// One value for each column of kExampleY. The blank in " 50" makes it as long as the others, so
// the digits line up.
constexpr std::array<std::string_view, 7> kExampleX1{" 50", "100", "200", "250", "333", "500", "700"};
// One value for each curve, a row of kExampleY; the loops below take their limits from kExampleY
// and kExampleX1, so a shorter array here would be read past its end.
constexpr std::array<std::string_view, 5> kExampleX2{"0", "100", "200", "300", "400"};

void data_help_screen(Screen& out) {
  out.free();
  out.free({"ENTER FILE NAME: ?? FOR HELP ON MODEL TYPES."});
  out.free();
  out.free({"EXAMPLE INPUT DATA FILE STRUCTURE (DATA.IN):"});
  out.free();
  out.free({"NOTE: MODELS WITH ONE INDEPENDENT VARIABLE X1"});
  out.free({"ENTER X1 AND Y DATA PAIRS (X1,Y) ONLY!"});
  out.free();
  out.free({"NOTE: MODELS WITH TWO INDEPENDENT VARIABLES X1, X2"});
  out.free({"ENTER X1, X2, AND Y DATA PAIRS (X1,X2,Y)!"});
  out.free();
  out.free({"ENTER DATA IN COLUMNS ON 1ST LINE OF TEXT FILE."});
  out.free({notice::kRule});
  // The sample follows its own rules: three values on each of the next three lines, one per
  // parameter, with every estimate of 100.0 between its bounds 0.10 and 1.0E3.
  out.free({"4                       ! NONCOMPETITIVE MODEL NUMBER"});
  out.free({"100.0, 100.0, 100.0\t ! INITIAL P1, P2, P3 ESTIMATES"});
  out.free({"0.10, 0.10, 0.10\t !P1, P2, P3 LOWER BOUNDS"});
  out.free({"1.0E3, 1.0E3, 1.0E3\t !P1, P2, P3 UPPER BOUNDS"});
  // X2 stays fixed while X1 runs through its seven values, 35 rows in all. Curve index 1, row
  // index 2 prints 200, 100 and 0.045.
  for (std::size_t curve = 0; curve < kExampleY.size(); ++curve) {
    for (std::size_t row = 0; row < kExampleX1.size(); ++row) {
      std::string comment;
      // The first row of each curve gets a heading, and the second row of the first curve names
      // the columns; the other rows carry no remark.
      if (row == 0) comment = "! Curve #" + std::to_string(curve + 1) + ": X1,X2,Y";
      if (row == 1 && curve == 0) comment = "! [S],[I],Yobs";
      if (comment.empty()) {
        out.write("(3(A5,3X))", {kExampleX1[row], kExampleX2[curve], kExampleY[curve][row]});
      } else {
        out.write("(3(A5,3X), 1X,A)", {kExampleX1[row], kExampleX2[curve], kExampleY[curve][row], comment});
      }
    }
  }
  out.free();
  out.free({notice::kRule});
  out.free({"OPTIONAL APPENDED COMMENTS OF TEXT FILE BELOW:"});
  out.free();
  out.free({"INPUT DATA FILE STRUCTURE"});
  out.free({"Line 1      : MODEL NUMBER"});
  out.free({"Line 2      : INITIAL PARAMETER ESTIMATES"});
  out.free({"Line 3      : PARAMETER LOWER BOUNDS"});
  out.free({"Line 4      : PARAMETER UPPER BOUNDS"});
  out.free({"Line 5...N      : X1, X2, Y DATA"});
  out.free();
  out.free({"ENTER <CR>"});
  wait_for_enter(out);
}

}  // namespace

// The match is exact, so "license" shows nothing. A blank name arrives when the user typed a lone
// dot, which the caller clears.
void help1(Screen& out, std::string_view name) {
  auto trimmed = trim_right(name);
  if (trimmed == "LICENSE" || trimmed.empty()) notice_screen(out);
}

void help2(Screen& out, std::string_view name) {
  auto trimmed = trim_right(name);
  if (trimmed == "??")
    model_help_screen(out);
  else if (trimmed == "?")
    data_help_screen(out);
}

}  // namespace orvelant
