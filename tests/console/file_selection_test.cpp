// Whole dialogues around the choice of a data file: the numbered listing, the
// number prompt, the file-name prompt with its keywords and help screens, the
// confirmation, and input that ends at any prompt.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/notice.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

// Each test scripts the lines a user would type, runs the whole console program in a folder of its
// own through run_dialogue, and compares the output, exit status and error stream with text put
// together from the pieces defined here. Expected output is mostly the start-up text, then one
// pass per trip through the file choice, then the end prompt, so a changed prompt shows up in many
// tests at once. The typed lines must match the prompts one for one: a line too few ends the run
// with status 2, which the last test checks on purpose.
const std::string kRule(47, '~');
// After this message the number prompt comes back alone, without a new listing, so expectations
// append kNumberPrompt to it and not a whole pass.
const std::string kInvalidNumber = "\nError: Not a valid data file number!\n\n";
// Unlike a bad number, a name that is not found leads back to the listing, so a full pass follows
// this text.
const std::string kNotFound = "\n  No data file was found. Try again.\n";
// The text names model 1 and its title, so it fits only runs whose data file was written from
// model1_data(). It ends without a newline because the answer is typed on the same line.
const std::string kConfirmation =
    "  You selected to fit model # 1 to the data.\n"
    "  ONE SITE MICHAELIS-MENTEN MODEL\n"
    "  Is this correct [Y] or [N] to reselect: ";
// This prompt reads a line too, which is why the scripts of runs that should end with status 0
// carry one more entry after the answer that quits.
const std::string kEndPrompt = "\nPress <enter> to quit: ";

// Free-form lines: an empty text is an empty line, any other gets its leading blank.
std::string free_lines(std::initializer_list<std::string_view> texts) {
  std::string s;
  // For example {"", "AB"} gives "\n AB\n": the empty text stays a bare newline and gains no
  // blank.
  for (std::string_view t : texts) s += t.empty() ? "\n" : " " + std::string(t) + "\n";
  return s;
}

// One pass that ends at the file-name prompt: listing, number prompt, name prompt.
std::string pass(const std::vector<std::string>& names, const std::string& default_name) {
  // The names must be given in the order the program shows them. The default is "X" when the
  // number prompt got 0 or a blank line, otherwise the name of the chosen file.
  return listing(names) + kNumberPrompt + name_prompt(default_name);
}

// Lines 2 to 31 of the start-up model list, as the start-up screen shows them.
std::string model_block() {
  // The block is cut out of the start-up text between two marker lines, so the help screen is held
  // to the same model list. Both markers must occur in that text; the search results are not
  // checked here, but the HelpScreens test pins the block's line count, first line and last line.
  const std::string start = startup_text();
  const std::string head = " Model number is added to first line of data file.\n";
  const std::size_t from = start.find(head) + head.size();
  const std::size_t to = start.find(" Mathematical Function Expression Parser\n");
  return start.substr(from, to - from);
}

// The screen ends by waiting for one line, so a script that brings it up needs an extra entry
// after the keyword.
std::string notice_screen() {
  return free_lines({"",
                     kRule,
                     " Orvelant NONLINEAR REGRESSION MODELING SOFTWARE",
                     notice::kCopyright,
                     "",
                     notice::kLicence,
                     "",
                     " NO CLAIM OR WARRANTY IS MADE WITH",
                     " RESPECT TO THE FITNESS OF THIS",
                     " SOFTWARE FOR A SPECIFIC APPLICATION,",
                     " AND THE RESPONSIBILITY IS ENTIRELY",
                     " WITH THE USER FOR ITS INSTALLATION",
                     " AND FUNCTIONALITY.",
                     kRule,
                     "",
                     notice::kQuestions,
                     notice::kHelp,
                     notice::kLicenceHelp,
                     notice::kVersion,
                     "",
                     "",
                     "ENTER FILE NAME: ? FOR HELP ON INPUT DATA FILE.",
                     "ENTER FILE NAME: ?? FOR HELP ON MODEL TYPES.",
                     "ENTER FILE NAME: X TO QUIT PROGRAM.",
                     "",
                     "ENTER <CR>"});
}

// The model block is joined in as it stands because its lines already carry their leading blank;
// passing them through free_lines would add a second one.
std::string model_help_screen() {
  return free_lines({"", "ENTER FILE NAME: ? FOR HELP ON INPUT DATA FILE.", "",
                     "FIT X1,Y OR X1,X2,Y DATA TO THE FOLLOWING MODELS:", "  WHERE X\"s ARE INDEPENDENT VARIABLES, ",
                     "  Y\"s IS THE DEPENDENT VARIABLE AND ", "  P\"s ARE THE MODEL PARAMETERS. ", "",
                     "ENTER MODEL FUNCTION # IN 1ST LINE OF FILENAME.DAT FILE", ""}) +
         model_block() + free_lines({"ENTER <CR>"});
}

// Two line formats are mixed here: the head of the example goes through free_lines and gets a
// leading blank, while the example rows are added with only a newline.
std::string data_help_screen() {
  std::string s = free_lines(
      {"", "ENTER FILE NAME: ?? FOR HELP ON MODEL TYPES.", "", "EXAMPLE INPUT DATA FILE STRUCTURE (DATA.IN):", "",
       "NOTE: MODELS WITH ONE INDEPENDENT VARIABLE X1", "ENTER X1 AND Y DATA PAIRS (X1,Y) ONLY!", "",
       "NOTE: MODELS WITH TWO INDEPENDENT VARIABLES X1, X2", "ENTER X1, X2, AND Y DATA PAIRS (X1,X2,Y)!", "",
       "ENTER DATA IN COLUMNS ON 1ST LINE OF TEXT FILE.", kRule});
  for (const std::string& line : help_example_head()) s += free_lines({line});
  // The rows without the free-form blank: "(3(A5,3X))" drops the blanks
  // after the last item, "(3(A5,3X), 1X,A)" keeps four before a comment.
  for (const std::string& line : help_example_rows()) s += line + "\n";
  return s + free_lines({"", kRule, "OPTIONAL APPENDED COMMENTS OF TEXT FILE BELOW:", "", "INPUT DATA FILE STRUCTURE",
                         "Line 1      : MODEL NUMBER", "Line 2      : INITIAL PARAMETER ESTIMATES",
                         "Line 3      : PARAMETER LOWER BOUNDS", "Line 4      : PARAMETER UPPER BOUNDS",
                         "Line 5...N      : X1, X2, Y DATA", "", "ENTER <CR>"});
}

TEST(HelpScreens, LinesBuiltFromTheirParts) {
  // The model block holds six models of five lines each.
  const std::string block = model_block();
  EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 30);
  EXPECT_EQ(block.substr(0, 38), " #1 - ONE SITE MICHAELIS-MENTEN MODEL\n");
  // The last 49 characters are one blank, the 47 tildes of kRule and the newline.
  EXPECT_EQ(block.substr(block.size() - 49), " " + kRule + "\n");
  // The first example row, spelled out.
  EXPECT_NE(data_help_screen().find("\n   50       0   0.032    ! Curve #1: X1,X2,Y\n"), std::string::npos);
  // The second row here has no comment and ends directly after 0.080, which shows the dropped
  // trailing blanks; the first keeps its four blanks before the exclamation mark.
  EXPECT_NE(data_help_screen().find("\n  100       0   0.055    ! [S],[I],Yobs\n  200       0   0.080\n"),
            std::string::npos);
}

TEST(Listing, NamesInOrderWithoutRegardToCase) {
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> listed;
  };
  // The second row holds near misses: no dot before dat, or .dat not at the end. In the last row
  // A.dat precedes a2.dat because, with case set aside, the dot sorts before the digit 2.
  const std::vector<Case> table = {
      {{}, {}},
      {{"notes.txt", "dat", "x.dat.bak", "xdat"}, {}},
      {{"only.dat"}, {"only.dat"}},
      {{"b.dat", "Zeta.dat", "A.dat", "a2.dat", "notes.txt", "c.dat.txt"}, {"A.dat", "a2.dat", "b.dat", "Zeta.dat"}},
  };
  for (const Case& c : table) {
    TempDir dir;
    for (const std::string& f : c.files) dir.write(f, "");
    fs::create_directory(dir.path() / "folder.dat");  // only regular files are listed
    // The three empty lines answer the number prompt, which leaves the default X, then the name
    // prompt, which accepts X and quits, then the end prompt.
    RunResult r = run_dialogue(dir.path(), {"", "", ""});
    EXPECT_EQ(r.out, startup_text() + pass(c.listed, "X") + kEndPrompt) << c.files.size() << " files";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string contents;
    for (const std::string& name : c.listed) contents += name + "\n";
    // The listing file must hold the bare names in the order shown on screen, one per line and
    // without numbers; with nothing to list it exists but is empty.
    EXPECT_EQ(dir.read("DirContents.txt"), contents);
  }
}

// A listing file left by an earlier run is written over: longer, it is cut
// to the new listing; shorter, it grows to it.
TEST(Listing, AnEarlierListingFileEndsWithTheNewListing) {
  // The first earlier text has 38 characters and the second 2, against 12 for the new listing, so
  // leftovers and growth are both covered.
  for (const std::string& earlier : {std::string("old-one.dat\nold-two.dat\nold-three.dat\n"), std::string("x\n")}) {
    TempDir dir;
    // The files are created in reverse order, so the expected listing cannot come from creation
    // order alone.
    dir.write("b.dat", "");
    dir.write("a.dat", "");
    dir.write("DirContents.txt", earlier);
    RunResult r = run_dialogue(dir.path(), {"", "", ""});
    EXPECT_EQ(r.out, startup_text() + pass({"a.dat", "b.dat"}, "X") + kEndPrompt);
    EXPECT_EQ(dir.read("DirContents.txt"), "a.dat\nb.dat\n");
  }
  // With no data file in the folder the stale entry must vanish as well, leaving an empty file and
  // not the old one untouched.
  TempDir empty;
  empty.write("DirContents.txt", "stale.dat\n");
  run_dialogue(empty.path(), {"", "", ""});
  EXPECT_EQ(empty.read("DirContents.txt"), "");
}

TEST(Listing, MoreThan999FilesAreNumberedInTheColumnsTheyNeedAndTypedWhole) {
  TempDir dir;
  std::vector<std::string> names;
  for (int i = 1; i <= 1000; ++i) {
    char name[16];
    // Padding to four digits makes name order equal number order, so file number n is the one
    // named with n; without it f10.dat would sort before f2.dat.
    std::snprintf(name, sizeof name, "f%04d.dat", i);
    names.push_back(name);
    dir.write(name, "");
  }
  const std::string error = "\nError: Not a valid data file number!\n\n";
  // The whole number counts: 1234 and 10000 are beyond the list (not 123 or
  // 100), 1000 is the last file.
  RunResult r = run_dialogue(dir.path(), {"1234", "10000", "1001", " 1000", "X", ""});
  const std::string expected_listing = listing(names);
  EXPECT_NE(expected_listing.find("\n   1  f0001.dat\n"), std::string::npos);
  EXPECT_NE(expected_listing.find("\n1000  f1000.dat\n"), std::string::npos);
  EXPECT_EQ(r.out, startup_text() + expected_listing + kNumberPrompt + error + kNumberPrompt + error + kNumberPrompt +
                       error + kNumberPrompt + name_prompt("f1000.dat") + kEndPrompt);

  // A three-digit number must still work in a long list. The same listing is expected although the
  // first run left DirContents.txt behind, since that name does not end in .dat.
  RunResult second = run_dialogue(dir.path(), {"999", "X", ""});
  EXPECT_EQ(second.out, startup_text() + expected_listing + kNumberPrompt + name_prompt("f0999.dat") + kEndPrompt);
}

TEST(Listing, UpTo999FilesTheNumberIsStillItsFirstThreeCharacters) {
  TempDir dir;
  dir.write("a.dat", "");
  dir.write("b.dat", "");
  // Only "2  " is looked at, which reads as 2; the words after it do not make the entry invalid as
  // they would if the whole line counted.
  RunResult r = run_dialogue(dir.path(), {"2  and more", "X", ""});
  EXPECT_EQ(r.out, startup_text() + listing({"a.dat", "b.dat"}) + kNumberPrompt + name_prompt("b.dat") + kEndPrompt);
}

TEST(Listing, NameThatFillsTwoHundredCharactersIsNotSelected) {
  // A listed name is held in 200 characters: one that fills them all, or a
  // longer one cut to them, cannot be the default name.
  const std::string fits = std::string(195, 'a') + ".dat";    // 199 characters
  const std::string fills = std::string(196, 'b') + ".dat";   // 200
  const std::string longer = std::string(197, 'c') + ".dat";  // 201
  // The third name loses its final t and is listed ending in .da. The different first letters fix
  // the order, so the numbers 1, 2 and 3 stand for fits, fills and longer.
  const std::vector<std::string> listed = {fits, fills, longer.substr(0, 200)};
  TempDir dir;
  for (const std::string& f : {fits, fills, longer}) dir.write(f, "");
  const std::string refused = "\nNo data file number was selected. Try again.\n";

  // Numbers 2 and 3 are valid positions but are refused, and each refusal shows the listing again
  // before the prompt, unlike an invalid number. Number 1, one character shorter than the limit,
  // goes through to the name prompt.
  RunResult r = run_dialogue(dir.path(), {"2", "3", "1", "X", ""});
  EXPECT_EQ(r.out, startup_text() + listing(listed) + kNumberPrompt + refused + listing(listed) + kNumberPrompt +
                       refused + pass(listed, fits) + kEndPrompt);
  EXPECT_EQ(r.status, 0);
}

TEST(Listing, ListingFileThatCannotBeWrittenEndsTheRun) {
  TempDir dir;
  dir.write("a.dat", "");
  // A folder that already has the listing file's name makes opening it for writing fail, without
  // relying on file permissions.
  fs::create_directory(dir.path() / "DirContents.txt");
  RunResult r = run_dialogue(dir.path(), {"", "", ""});
  // Nothing follows the start-up text, so the failure must end the run before the listing or any
  // prompt is shown. The error stream then carries exactly one line naming the file.
  EXPECT_EQ(r.out, startup_text());
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("DirContents.txt"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

TEST(NumberPrompt, ValidNumbersChooseTheDefaultName) {
  struct Case {
    const char* typed;
    const char* default_name;
  };
  // Blanks and a leading zero are allowed within the first three characters, so "3  x" still gives
  // 3 because the x is the fourth. Zero, an empty line and blanks all choose no file and leave X
  // as the default.
  const Case table[] = {
      {"1", "a.dat"},    {"2", "b.dat"}, {"  3", "c.dat"}, {"03", "c.dat"},
      {"3  x", "c.dat"}, {"0", "X"},     {"", "X"},        {"   ", "X"},
  };
  TempDir dir;
  for (const char* f : {"a.dat", "b.dat", "c.dat"}) dir.write(f, "");
  for (const Case& c : table) {
    RunResult r = run_dialogue(dir.path(), {c.typed, "X", ""});
    EXPECT_EQ(r.out, startup_text() + pass({"a.dat", "b.dat", "c.dat"}, c.default_name) + kEndPrompt)
        << "typed \"" << c.typed << "\"";
  }
}

TEST(NumberPrompt, InvalidNumbersAskAgain) {
  TempDir dir;
  for (const char* f : {"a.dat", "b.dat", "c.dat"}) dir.write(f, "");
  // The list has three files, so 4 is the first number beyond it. "12345" is judged by its first
  // three characters, 123, which is also too large, and "1x" fails because the x falls within
  // those three.
  const std::vector<std::string> invalid = {"4", "a", "1.5", "-1", "12345", "1x", "999"};
  std::vector<std::string> input = invalid;
  // Zero ends the series of refusals with the default X, the next empty line accepts X and quits,
  // and the last answers the end prompt.
  input.insert(input.end(), {"0", "", ""});
  std::string expected = startup_text() + listing({"a.dat", "b.dat", "c.dat"}) + kNumberPrompt;
  for (std::size_t i = 0; i < invalid.size(); ++i) expected += kInvalidNumber + kNumberPrompt;
  expected += name_prompt("X") + kEndPrompt;
  RunResult r = run_dialogue(dir.path(), input);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 0);

  // With no files only 0 and an empty line are accepted.
  TempDir empty;
  r = run_dialogue(empty.path(), {"1", "0", "", ""});
  EXPECT_EQ(r.out, startup_text() + listing({}) + kNumberPrompt + kInvalidNumber + kNumberPrompt + name_prompt("X") +
                       kEndPrompt);
}

TEST(FileNamePrompt, Keywords) {
  struct Case {
    const char* typed;
    std::string shown;  // what the pass shows after the file-name prompt
    bool waits;         // a help screen reads one line
    bool quits;
    // The expected total of pauses for the whole run: 5 in the rows without the notice screen and
    // 10 in those that show it.
    int paused_seconds;
  };
  // Keywords differ in how they treat case and blanks: x quits in either case, LICENSE counts only
  // in capitals, and blanks around it are ignored. Blanks alone keep the default, but a line with
  // a tab and no other text brings up the notice screen.
  const std::vector<Case> table = {
      {"X", "", false, true, 5},
      {"x", "", false, true, 5},
      {"   x", "", false, true, 5},
      {"\tX", "", false, true, 5},
      {"   ", "", false, true, 5},  // blanks keep the default X
      {"?", data_help_screen(), true, false, 5},
      {" ?", data_help_screen(), true, false, 5},
      {"??", model_help_screen(), true, false, 5},
      {"???", kNotFound, false, false, 5},
      {"LICENSE", notice_screen() + kNotFound, true, false, 10},
      {"  LICENSE  ", notice_screen() + kNotFound, true, false, 10},
      {"license", kNotFound, false, false, 5},
      {"License", kNotFound, false, false, 5},
      {".", notice_screen() + kNotFound, true, false, 10},
      {"\t\t", notice_screen() + kNotFound, true, false, 10},
      {" \t ", notice_screen() + kNotFound, true, false, 10},
      {"XX", kNotFound, false, false, 5},
  };
  TempDir dir;
  for (const Case& c : table) {
    // The script grows with the row. For LICENSE it is an empty number, the keyword, one line for
    // the screen's wait, two for the second pass, where the default X quits, and one for the end
    // prompt; for X it is just three entries.
    std::vector<std::string> input = {"", c.typed};
    if (c.waits) input.push_back("");
    if (!c.quits) input.insert(input.end(), {"", ""});
    input.push_back("");
    std::string expected = startup_text() + pass({}, "X") + c.shown;
    if (!c.quits) expected += pass({}, "X");
    RunResult r = run_dialogue(dir.path(), input);
    EXPECT_EQ(r.out, expected + kEndPrompt) << "typed \"" << c.typed << "\"";
    EXPECT_EQ(r.status, 0) << "typed \"" << c.typed << "\"";
    EXPECT_EQ(r.err, "") << "typed \"" << c.typed << "\"";
    EXPECT_EQ(r.paused_seconds, c.paused_seconds) << "typed \"" << c.typed << "\"";
  }
}

TEST(FileNamePrompt, TypedNamesAndTheDefaultExtension) {
  const std::string long_name = std::string(76, 'a') + ".dat";  // 80 characters
  struct Case {
    std::string file;  // the only file of the folder, with readable data
    std::string typed;
    bool found;
  };
  // The extension is added only to a name typed without one: data2 looks for data2.dat and so
  // misses both data2 and data2.txt, while data2.txt typed in full is found although the listing
  // leaves it out. LICENSE shows the notice and is then still looked up as LICENSE.dat.
  const std::vector<Case> table = {
      {"data2.dat", "data2", true},
      {"data2.dat", "   data2", true},
      {"data2.dat", "data2.dat", true},
      {"data2.txt", "data2.txt", true},
      {"data2", "data2", false},
      {"data2.txt", "data2", false},
      {"data2.dat", "data2.txt", false},
      {long_name, long_name + "IGNORED", true},  // only 80 characters of a line are taken
      {long_name, "  " + long_name, false},      // cut before the leading blanks move: "aaa...a.d"
      {"LICENSE.dat", "LICENSE", true},
  };
  for (const Case& c : table) {
    TempDir dir;
    dir.write(c.file, model1_data());
    // The expected listing depends on the ending alone. The length is tested first because size()
    // is unsigned and subtracting 4 from a shorter name would wrap around.
    const std::vector<std::string> listed = c.file.size() > 4 && c.file.substr(c.file.size() - 4) == ".dat"
                                                ? std::vector<std::string>{c.file}
                                                : std::vector<std::string>{};
    // Choose 0, type the name; a found file is refused at the confirmation.
    std::vector<std::string> input = {"0", c.typed};
    if (c.typed == "LICENSE") input.push_back("");  // the notice screen's wait
    if (c.found) input.push_back("n");
    // Both outcomes return to the listing, so the same three lines finish the run: no number, the
    // default X to quit, and the end prompt.
    input.insert(input.end(), {"", "", ""});
    RunResult r = run_dialogue(dir.path(), input);
    const std::string head = startup_text() + pass(listed, "X");
    ASSERT_EQ(r.out.substr(0, head.size()), head) << c.typed;
    const std::string tail = kConfirmation + pass(listed, "X") + kEndPrompt;
    if (c.typed == "LICENSE") {
      EXPECT_EQ(r.out.substr(head.size(), notice_screen().size()), notice_screen());
    }
    if (c.found) {
      // Only the end is compared for a found file, since the output between the name prompt and
      // the confirmation is not spelled out here. Taking the smaller length keeps the start
      // position from wrapping when the output is too short, so the check fails without substr
      // throwing.
      EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), tail.size())), tail) << c.typed;
    } else {
      EXPECT_EQ(r.out, head + kNotFound + pass(listed, "X") + kEndPrompt) << c.typed;
    }
    EXPECT_EQ(r.status, 0) << c.typed;
  }
}

TEST(FileNamePrompt, EnterAcceptsTheListedName) {
  TempDir dir;
  dir.write("pur.dat", model1_data());
  dir.write("other.dat", "");
  // Number 2 is pur.dat because the listing sorts other.dat first. The empty line accepts it, N
  // refuses the model, and 0 on the second pass resets the default to X so that the next empty
  // line quits.
  RunResult r = run_dialogue(dir.path(), {"2", "", "N", "0", "", ""});
  const std::string head = startup_text() + pass({"other.dat", "pur.dat"}, "pur.dat");
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  const std::string tail = kConfirmation + pass({"other.dat", "pur.dat"}, "X") + kEndPrompt;
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(r.status, 0);
}

TEST(Confirmation, OnlyNGoesBackToTheListing) {
  TempDir dir;
  dir.write("pur.dat", model1_data());
  const RunResult fitted = run_dialogue(dir.path(), {"1", "", "Y", ""});
  ASSERT_EQ(fitted.status, 0);
  // This offset is used again below for the refused runs: their input is the same up to the
  // answer, so their output must be the same up to here.
  const std::size_t at = fitted.out.find(kConfirmation);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(fitted.out.find(kNumberPrompt, at), std::string::npos);  // no second pass
  EXPECT_EQ(fitted.out.substr(fitted.out.size() - kEndPrompt.size()), kEndPrompt);

  // Any answer but one that begins with N or n goes on, a blank before the n included.
  for (const char* answer : {"y", "yes", "", " n", " N", "q"}) {
    // The whole output is compared with that of the run answered Y, so an accepted answer may
    // leave no trace in the text, not even for an empty line.
    EXPECT_EQ(run_dialogue(dir.path(), {"1", "", answer, ""}).out, fitted.out) << "answer \"" << answer << "\"";
  }
  for (const char* answer : {"n", "N", "no", "Nn"}) {
    // A refusal needs two more lines than an accepted answer, because the second pass asks for a
    // number and a name before the end prompt.
    RunResult r = run_dialogue(dir.path(), {"1", "", answer, "", "", ""});
    EXPECT_EQ(r.out.substr(at), kConfirmation + pass({"pur.dat"}, "X") + kEndPrompt) << "answer \"" << answer << "\"";
    EXPECT_EQ(r.status, 0);
  }
}

TEST(EndedInput, EndsTheRunNamingThePrompt) {
  struct Case {
    bool with_file;
    std::vector<std::string> input;
    std::string prompt;      // named on the error stream
    std::string last_shown;  // the output ends with it
  };
  // Each script stops just before the named prompt could be answered. In the second row 7 is
  // refused because the folder is empty, so input ends at the repeated number prompt; the
  // confirmation row needs a readable data file to get that far.
  const std::vector<Case> table = {
      {false, {}, "number prompt", kNumberPrompt},
      {false, {"7"}, "number prompt", kInvalidNumber + kNumberPrompt},
      {false, {""}, "file name prompt", name_prompt("X")},
      {false, {"", "?"}, "help screen", data_help_screen()},
      {false, {"", "??"}, "help screen", model_help_screen()},
      {false, {"", "LICENSE"}, "help screen", notice_screen()},
      {true, {"1", ""}, "confirmation", kConfirmation},
      {false, {"", ""}, "end prompt", kEndPrompt},
  };
  for (const Case& c : table) {
    TempDir dir;
    if (c.with_file) dir.write("pur.dat", model1_data());
    RunResult r = run_dialogue(dir.path(), c.input);
    SCOPED_TRACE("ended at the " + c.prompt);
    // Status 2 tells input that ran out from a run the user ended, which gives 0. It applies even
    // at the end prompt, when the user has already quit.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.prompt), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_EQ(r.err.back(), '\n');
    // The length is asserted first because the subtraction in the next line is unsigned and would
    // wrap on a shorter output.
    ASSERT_GE(r.out.size(), c.last_shown.size());
    EXPECT_EQ(r.out.substr(r.out.size() - c.last_shown.size()), c.last_shown);
  }
}

}  // namespace
}  // namespace orvelant::testing
