/*
 * Gives tests a scratch folder on disk, a way to run the whole program against a console held in
 * memory, and the exact texts to compare its output with. A run takes its folder and typed lines
 * and comes back as plain strings and numbers, in which with_dir_placeholder can then replace the
 * folder, whose name differs from run to run. The remaining functions build screens and data files
 * character by character, so spaces, tabs and line ends in their literals count.
 */
#include "support/test_support.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "console/run_flow.hpp"
#include "io/platform.hpp"

namespace orvelant::testing {

// create_directory returns false when the name is already taken, and the loop then draws another,
// so the object never adopts a folder that was there before. Other failures throw. The atomic
// counter keeps names apart within one process even if the random numbers repeat.
TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("orvelant-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  // The overloads taking an error_code are used because an exception must not leave a destructor;
  // a failed clean-up is ignored.
  std::error_code ec;
  // Entries can't be deleted from a folder without write permission, so the owner's rights are put
  // back in case a test took them away. This must come before remove_all.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const {
  // Binary mode stops Windows from turning each "\n" into "\r\n".
  std::ofstream out(path_ / name, std::ios::binary);
  out << content;
}

std::string TempDir::read(const std::string& name) const { return read_file(path_ / name); }

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

RunResult run_dialogue(const std::filesystem::path& dir, std::vector<std::string> input) {
  MemoryConsole console(dir, std::deque<std::string>(input.begin(), input.end()));
  RunResult r;
  // The run has to finish before the console's texts are copied, since they are what it wrote.
  r.status = run(console);
  r.out = console.out();
  r.err = console.err();
  r.paused_seconds = console.paused_seconds();
  return r;
}

namespace {

// The search resumes after the inserted text, so a replacement that contains what is not replaced
// again. what must not be empty, or there would be no end of matches.
void replace_all(std::string& text, const std::string& what, const std::string& with) {
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size())) {
    text.replace(pos, what.size(), with);
  }
}

}  // namespace

std::string with_dir_placeholder(std::string text, const std::filesystem::path& dir) {
  // The reference runs were taken where the reader writes "<DIR>/"; on Windows
  // it writes the folder with backslashes and a backslash after it.
  const std::string d = platform::native_directory_text(dir);
  // The longer form goes first. Replacing the bare folder first would use up its matches and leave
  // the platform's own separator behind "<DIR>".
  replace_all(text, d + platform::path_separator(), "<DIR>/");
  replace_all(text, d, "<DIR>");
  return text;
}

std::string startup_text() {
  const std::string eq60(60, '=');
  const std::string tilde(47, '~');
  std::ostringstream s;
  s << "\n"
    << eq60 << "\n  SYSTEM COMPATIBILITY CHECK - PASSED\n"
    << eq60 << "\n"
    << "  Detected bit width : 64 bits\n"
    << "  Your system meets the minimum 64-bit Windows requirement.\n"
    << eq60 << "\n\n";
  s << "\n " << tilde << "\n  Orvelant NONLINEAR REGRESSION MODELING SOFTWARE\n (c) Orvelant authors\n\n"
    << " Curve-fits enzyme kinetic models to (X,Y) data by minimising the\n"
    << " residual sum-of-squares using Marquardt-Levenberg optimization.\n\n"
    << " Released under the terms in LICENSE.\n\n        Orvelant 1.0\n\n"
    << "  NO CLAIM OR WARRANTY IS MADE WITH\n  RESPECT TO THE FITNESS OF THIS\n"
    << "  SOFTWARE FOR A SPECIFIC APPLICATION,\n  AND THE RESPONSIBILITY IS ENTIRELY\n"
    << "  WITH THE USER FOR ITS INSTALLATION\n  AND FUNCTIONALITY.\n"
    << " " << tilde << "\n\n"
    << " Questions and reports: see README.\n Type ? or ?? at the file prompt for help.\n"
    << " Type LICENSE at the file prompt for the notice.\n\n Version 1.0\n\n";
  s << " Model number is added to first line of data file.\n";
  // Each entry holds the title, the formula in kinetic terms, the same formula in P and X
  // variables, and the data columns for the note.
  const char* models[6][4] = {
      {"#1 - ONE SITE MICHAELIS-MENTEN MODEL", "Y = Vmax / (1 + (Km/S))", "Y = P2 / ( 1.0 + P1/X1 )", "X1,Y"},
      {"#2 - ONE SITE SIGMOIDAL HILL MODEL", "Y = Vmax / (1 + (IC50 / S)^n)", "Y = ( P2 / ( 1.0 + ( P1/X1 )^P3 ))",
       "X1,Y"},
      {"#3 - COMPETITIVE INHIBITION MODEL", "Y = Vmax / (1 + Km/S * (1 + I/Ki))",
       "Y = P2 / (1.0 + P1 / X1 * (1.0 + X2 / P3))", "X1,X2=I,Y"},
      {"#4 - NONCOMPETITIVE INHIBITION MODEL", "Y = Vmax / ((1 + Km/S) * (1 + I/aKI))",
       "Y = P2 / ((1.0 + P1 / X1) * (1.0 + X2 / P3))", "X1,X2=I,Y"},
      {"#5 - UNCOMPETITIVE INHIBITION MODEL", "Y = Vmax / ((Km/S) + (1 + I/Ki))",
       "Y = P2 / ((P1 / X1) + (1.0 + X2 / P3))", "X1,X2=I,Y"},
      {"#6 - MIXED NONCOMPETITIVE MODEL", "Y = Vmax / ((Km/S)*(1 + I/Ki1) + (1 + I/Ki2))",
       "Y = P2 / ((P1/X1)*(1.0 + X2/P3) + (1.0 + X2/P4))", "X1,X2=I,Y"},
  };
  for (auto& m : models) {
    s << " " << m[0] << "\n " << m[1] << "\n " << m[2] << "\n NOTE: DATA.IN file requires " << m[3]
      << " data columns\n " << tilde << "\n";
  }
  s << " Mathematical Function Expression Parser\n " << std::string(40, '=') << "\n"
    << " Supports: +, -, *, /, ^\n"
    << " Supports: \"V\"=ln(), \"W\"=log(), \"U\"=exp(), \"Q\"=tan(), \"P\"=sin(), \"O\"=cos()\n"
    << " Supports: \"R\"=tanh(), \"Y\"=asin(), \"X\"=acos(), \"Z\"=atan(), \"S\"=sqrt()\n"
    << " Supports: P1, P2,..., P8 --> Model parameter variables\n"
    << " Supports: X1, X2, X3     --> Independent X variables\n"
    << " Supports: C1, C2, C3     --> Constant values: 1, 2, 3\n\n";
  return s.str();
}

// The tabs before some of the comments are part of the text.
std::vector<std::string> help_example_head() {
  return {"4                       ! NONCOMPETITIVE MODEL NUMBER",
          "100.0, 100.0, 100.0\t ! INITIAL P1, P2, P3 ESTIMATES", "0.10, 0.10, 0.10\t !P1, P2, P3 LOWER BOUNDS",
          "1.0E3, 1.0E3, 1.0E3\t !P1, P2, P3 UPPER BOUNDS"};
}

// The curve is the outer loop, so the seven X1 values run through at one X2 before the next
// begins, while y is indexed by row first. Numbers are kept as text to preserve trailing zeros
// such as "0.010". For c = 1, r = 0 the line is "   50     100   0.017    ! Curve #2: X1,X2,Y".
std::vector<std::string> help_example_rows() {
  const char* x1[7] = {" 50", "100", "200", "250", "333", "500", "700"};
  const char* x2[5] = {"0", "100", "200", "300", "400"};
  const char* y[7][5] = {{"0.032", "0.017", "0.010", "0.006", "0.004"}, {"0.055", "0.028", "0.018", "0.012", "0.008"},
                         {"0.080", "0.045", "0.030", "0.019", "0.012"}, {"0.090", "0.050", "0.036", "0.023", "0.014"},
                         {"0.102", "0.065", "0.041", "0.027", "0.015"}, {"0.116", "0.072", "0.048", "0.030", "0.022"},
                         {"0.130", "0.078", "0.052", "0.035", "0.024"}};
  std::vector<std::string> rows;
  for (int c = 0; c < 5; ++c) {
    for (int r = 0; r < 7; ++r) {
      char row[80];
      std::snprintf(row, sizeof row, "%5s   %5s   %5s", x1[r], x2[c], y[r][c]);
      std::string line = row;
      if (r == 0) line += "    ! Curve #" + std::to_string(c + 1) + ": X1,X2,Y";
      if (r == 1 && c == 0) line += "    ! [S],[I],Yobs";
      rows.push_back(line);
    }
  }
  return rows;
}

std::string help_example_file() {
  std::string s;
  for (const std::string& line : help_example_head()) s += line + "\n";
  for (const std::string& line : help_example_rows()) s += line + "\n";
  // The last row already ends its line, so the leading "\n" here makes the empty line after the
  // data.
  return s + "\nOPTIONAL APPENDED COMMENTS OF TEXT FILE BELOW:\n\nINPUT DATA FILE STRUCTURE\n";
}

std::string listing(const std::vector<std::string>& names) {
  std::string s = "\nList of numbered directory data files *.dat: " + std::to_string(names.size()) +
                  " found\nNote, that the directory file list number is different from data file model numbers.\n";
  // Three columns for the numbers, or as many as the largest needs.
  const int width = std::max<int>(3, static_cast<int>(std::to_string(names.size()).size()));
  // Numbers start at 1 and are right-aligned: with 12 names the first line begins "  1  " and the
  // last " 12  ". With 1000 names the width grows to 4. An empty list leaves just the heading and
  // the closing empty line.
  for (std::size_t j = 0; j < names.size(); ++j) {
    char number[16];
    std::snprintf(number, sizeof number, "%*d", width, static_cast<int>(j + 1));
    s += std::string(number) + "  " + names[j] + "\n";
  }
  return s + "\n";
}

// Ends in a space without a newline, because the prompt leaves the cursor on its own line.
std::string name_prompt(const std::string& default_name) {
  return "\n  Enter data file name or ? or ?? for help.\n"
         "  Data file name <Enter> or \"X\" to quit: [" +
         default_name + "] ";
}

}  // namespace orvelant::testing
