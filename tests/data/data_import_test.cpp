// The data file reader: what it fills, what it says, and how the dialogue
// around it goes on (listing again, going on, stopping).

#include "data/data_import.hpp"

#include "console/data_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "io/console.hpp"
#include "io/platform.hpp"
#include "io/run_stop.hpp"
#include "io/screen.hpp"
#include "io/text_helpers.hpp"
#include "record/run_record.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

// A model 1 file with the given data rows and tail.
std::string model1_file(int rows, const std::string& tail = "") {
  std::string s = "1 ! MICHAELIS-MENTEN\n2.0 3.0\n0.1 0.1\n100 100\n";
  // The rates lie on the curve y = 3x/(x + 2), which has the estimates 2.0 and 3.0 as its
  // parameters: row 1 is "1 1.000000" and row 2 is "2 1.500000".
  for (int i = 1; i <= rows; ++i) s += std::to_string(i) + " " + std::to_string(3.0 * i / (i + 2.0)) + "\n";
  return s + tail;
}

// Puts a CR before every LF, so the input must have bare LF line ends; a text that already had
// CRLF would come out with two CRs per line.
std::string to_crlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Compared character for character, both in direct reader calls and in whole dialogues, where a
// further line about the model number follows it.
const std::string kModelNumberMessage =
    " Data file model number error!\n"
    " Enter a model # from 1 to  6 in line 1 of data file.\n"
    "\n"
    " Valid model numbers are:\n"
    " 1 - ONE SITE MICHAELIS-MENTEN MODEL\n"
    " 2 - ONE SITE SIGMOIDAL HILL MODEL\n"
    " 3 - COMPETITIVE INHIBITION MODEL\n"
    " 4 - NONCOMPETITIVE INHIBITION MODEL\n"
    " 5 - UNCOMPETITIVE INHIBITION MODEL\n"
    " 6 - MIXED NONCOMPETITIVE MODEL\n";

const std::string kParameterCountMessage =
    " Data file number of parameters is not consistent with chosen model!\n"
    " Moreover, confirm that the number of lower and upper bounds is the same as the number of parameters.\n"
    " Correct the error(s) in the data file and rerun the file or select another file.\n";

const std::string kNoDataWarning = " \nFILE_COLUMN_COUNT - Warning!\nThe file does not seem to contain any data.\n";

// Calls the reader directly on one file of a scratch folder. Buffers hold a
// sentinel so that what the reader leaves alone can be told apart.
class Reader : public ::testing::Test {
 protected:
  // -7.25 has an exact binary form, so plain equality finds it again, and no file in these tests
  // contains it as a value.
  static constexpr double kUntouched = -7.25;

  // The buffers get their full size here, before the reader runs. A slot that still holds the
  // sentinel afterwards was not written.
  Reader() : console_(dir_.path(), {}), out_(console_) {
    rec_.pinit.assign(kParamBuffer, kUntouched);
    rec_.pboundlo_in.assign(kParamBuffer, kUntouched);
    rec_.pboundhi_in.assign(kParamBuffer, kUntouched);
    // The loop goes over pointers so that assign works on the record's own buffers and not on
    // copies.
    for (auto* b : {&rec_.x1buf, &rec_.x2buf, &rec_.x3buf, &rec_.ybuf}) b->assign(kMaxRows, kUntouched);
  }

  // The screen output of one reader call.
  std::string read(const std::string& name, const std::string& content) {
    dir_.write(name, content);
    return read_existing(name);
  }
  std::string read_existing(const std::string& name) {
    // The console gathers the output of all calls, so the length before the call marks where this
    // call's text begins. If the reader throws RunStop, nothing is returned, and a test that needs
    // the output of a stopped call must take its own mark first.
    const std::size_t before = console_.out().size();
    // The name goes in padded to kFileNameLength, while the text expected from head() has no
    // padding after it.
    data_import(out_, dir_.path(), pad_to(name, kFileNameLength), rec_, kMaxModelNumber);
    return console_.out().substr(before);
  }
  // The two path lines every call begins with: the folder as the system
  // writes it, and its separator ("\\" on Windows).
  std::string head(const std::string& name) const {
    const std::string d = platform::native_directory_text(dir_.path()) + platform::path_separator();
    return "\n DATA FILE PATH: " + d + "\n DATA FILE PATH NAME: " + d + name + "\n\n";
  }

  // The order of these members matters: console_ is built from the path of dir_, and out_ from
  // console_. Members are constructed in the order they are declared, so moving one would use
  // another before it exists.
  TempDir dir_;
  MemoryConsole console_;
  Screen out_;
  // One test's calls share this record, and read() does not reset it. A test that reads several
  // files must restore the fields whose old values could hide a result; GoogleTest builds a new
  // fixture for each test.
  RunRecord rec_;
};

TEST_F(Reader, HelpExampleIsModelFourWithThreeParametersAndXXYRows) {
  EXPECT_EQ(read("data.dat", help_example_file()), head("data.dat"));
  EXPECT_TRUE(rec_.readok);
  EXPECT_EQ(rec_.modelno, 4);
  EXPECT_EQ(trim_right(rec_.modelname), "NONCOMPETITIVE INHIBITION MODEL");
  // The name is stored blank-padded to 512 characters, which is why it is trimmed before it is
  // compared.
  EXPECT_EQ(rec_.modelname.size(), 512u);
  EXPECT_EQ(rec_.nparam, 3);
  EXPECT_EQ(rec_.nxvar, 2);
  EXPECT_EQ(rec_.nconst, 1);
  EXPECT_EQ(rec_.ndata, 35);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(rec_.pinit[k], 100.0);
    EXPECT_EQ(rec_.pboundlo_in[k], 0.1);
    EXPECT_EQ(rec_.pboundhi_in[k], 1000.0);
  }
  // Only the first nparam entries are filled: with three parameters, indexes 0 to 2 change and
  // index 3 keeps the sentinel.
  EXPECT_EQ(rec_.pinit[3], kUntouched);
  // First row, second row (with its comment), the last row of curve 1 and the last row.
  struct Row {
    int i;
    double x1, x2, y;
  };
  // Indexes are 0-based, so index 6 closes the first curve, index 7 starts the next one with x2 at
  // 100, and index 34 is the last of the 35 rows.
  for (Row r : {Row{0, 50, 0, 0.032}, Row{1, 100, 0, 0.055}, Row{6, 700, 0, 0.130}, Row{7, 50, 100, 0.017},
                Row{34, 700, 400, 0.024}}) {
    EXPECT_EQ(rec_.x1buf[r.i], r.x1) << r.i;
    EXPECT_EQ(rec_.x2buf[r.i], r.x2) << r.i;
    EXPECT_EQ(rec_.ybuf[r.i], r.y) << r.i;
  }
  // X columns the model lacks are cleared for the first 1000 rows; Y past the rows is not.
  EXPECT_TRUE(std::all_of(rec_.x3buf.begin(), rec_.x3buf.begin() + 1000, [](double v) { return v == 0.0; }));
  // Index 1000 is the first slot beyond the clearing, which stops short of the buffer's 1004
  // entries.
  EXPECT_EQ(rec_.x3buf[1000], kUntouched);
  // x1 is cleared too, although this model uses it, so the clearing has to come before the rows
  // are stored. Index 35 is the first slot after the 35 rows.
  EXPECT_EQ(rec_.x1buf[35], 0.0);
  EXPECT_EQ(rec_.ybuf[35], kUntouched);
}

TEST_F(Reader, CrlfFileReadsLikeTheLfFile) {
  read("lf.dat", help_example_file());
  // The second read fills the same record, so the first result has to be copied before it.
  // Comparing whole buffers also covers the slots after the last row.
  RunRecord lf = rec_;
  EXPECT_EQ(read("crlf.dat", to_crlf(help_example_file())), head("crlf.dat"));
  EXPECT_EQ(rec_.modelno, lf.modelno);
  EXPECT_EQ(rec_.ndata, lf.ndata);
  EXPECT_EQ(rec_.pinit, lf.pinit);
  EXPECT_EQ(rec_.pboundhi_in, lf.pboundhi_in);
  EXPECT_EQ(rec_.x1buf, lf.x1buf);
  EXPECT_EQ(rec_.x2buf, lf.x2buf);
  EXPECT_EQ(rec_.ybuf, lf.ybuf);
}

// Line 2 is counted in words before any "!"; a comma is no separator there.
TEST_F(Reader, EstimatesLineMustHoldOneWordPerParameter) {
  struct Case {
    const char* line2;
    bool readok;
  };
  // Model 4 needs exactly three words, and one too many is refused like one too few. In the
  // five-word line the two commas standing alone count as words; tabs separate words just as
  // blanks do.
  const Case cases[] = {
      {"100.0, 100.0, 100.0\t ! three words", true},
      {"100.0,100.0,100.0 ! one word", false},
      {"100.0 , 100.0 , 100.0", false},  // five words
      {"\t100.0\t100.0\t100.0", true},
      {"100.0 100.0 100.0 100.0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line2);
    // Each round needs a fresh record. After an accepted line pinit[0] would hold 100.0 and ndata
    // 2, and the checks that a refused line leaves them alone would fail.
    rec_ = RunRecord{};
    rec_.pinit.assign(kParamBuffer, kUntouched);
    rec_.pboundlo_in.assign(kParamBuffer, kUntouched);
    rec_.pboundhi_in.assign(kParamBuffer, kUntouched);
    for (auto* b : {&rec_.x1buf, &rec_.x2buf, &rec_.x3buf, &rec_.ybuf}) b->assign(kMaxRows, kUntouched);
    const std::string file = std::string("4\n") + c.line2 + "\n0.1 0.1 0.1\n1e3 1e3 1e3\n50 0 0.03\n100 0 0.05\n";
    const std::string said = read("cols.dat", file);
    EXPECT_EQ(rec_.readok, c.readok);
    // Number, parameter count and name of the model are set for refused lines as well, because the
    // word count can only be judged once the model is known.
    EXPECT_EQ(rec_.modelno, 4);
    EXPECT_EQ(rec_.nparam, 3);
    EXPECT_EQ(trim_right(rec_.modelname), "NONCOMPETITIVE INHIBITION MODEL");
    if (c.readok) {
      EXPECT_EQ(said, head("cols.dat"));
      EXPECT_EQ(rec_.ndata, 2);
      EXPECT_EQ(rec_.pinit[2], 100.0);
    } else {
      EXPECT_EQ(said, head("cols.dat") + kParameterCountMessage);
      EXPECT_EQ(rec_.pinit[0], kUntouched);  // nothing read after the message
      EXPECT_EQ(rec_.ndata, 0);
    }
  }
}

TEST(ColumnCount, WordsBeforeTheFirstBang) {
  struct Case {
    const char* text;
    int words;
  };
  // Vertical tab and CR separate words too, so a CRLF line end adds no word. The last text is
  // written as two literals because a hex escape takes every hex digit after it: "\x012" would be
  // one character, not \x01 and then 2.
  const Case cases[] = {
      {"100.0, 100.0, 100.0", 3},
      {"100.0,100.0,100.0", 1},
      {"100.0 , 100.0 , 100.0", 5},
      {"  1\t2\v3\r", 3},
      {"1 2 !3 4", 2},
      {"! 1 2", 0},
      {"", 0},
      {"1\x01"
       "2 \x7f 3",
       3},
  };
  for (const Case& c : cases) EXPECT_EQ(s_col_count(c.text), c.words) << c.text;
}

// The two counts work on the text the reader has read once.
TEST(CountFileRows, UpToTheFirstBlankOrNoteLineInTheFirst100Characters) {
  struct Case {
    std::vector<std::string> lines;
    int counted;
  };
  // The line that stops the count is not counted itself. With 99 blanks in front, a character sits
  // in column 100 and is seen, so "#" stops the count at 1 and "3" lets it reach 3; with 100
  // blanks the "3" is in column 101 and the line passes for blank. The head lines are included,
  // and the reader's ndata comes out as this count less four.
  const Case cases[] = {
      {{}, 0},
      {{"1", "2 3", "4 5"}, 3},
      {{"1", "", "2"}, 1},
      {{"1", "  \" note", "2"}, 1},
      {{"1", std::string(99, ' ') + "#", "2"}, 1},
      {{"1", std::string(100, ' ') + "3", "2"}, 1},  // nothing in the first 100 characters
      {{"1", std::string(99, ' ') + "3", "2"}, 3},
      {{"'", "1"}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(count_file_rows(c.lines), c.counted) << c.lines.size();
}

TEST(FileColumnCount, SecondLineOfAPairOrTheFirstNonBlankOne) {
  struct Case {
    std::vector<std::string> lines;
    int words;
  };
  // Lines are taken in twos and the second of each pair is looked at. In the third case both
  // second lines are blank and "7" has no partner, so the first non-blank line, "1", gives one
  // word.
  const Case cases[] = {
      {{"1", "2 3 4", "x"}, 3},
      {{"1", "! note", "x", "5 6"}, 2},  // a note in the second place: the next pair
      {{"1", "", "# x", "", "7"}, 1},    // no pair has a second line to count: the first non-blank
      {{"", "   ", "8 9"}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_column_count(c.lines), (std::variant<int, ReadProblem>(c.words))) << c.lines.size();
  }
  // A problem and a count are different alternatives of the variant, so a problem cannot compare
  // equal to any number. The missing optional stands for a file that could not be opened, as
  // opposed to one without text.
  EXPECT_EQ(file_column_count(std::vector<std::string>{"", "  "}), (std::variant<int, ReadProblem>(ReadProblem::NoData)));
  EXPECT_EQ(file_column_count(std::nullopt), (std::variant<int, ReadProblem>(ReadProblem::CouldNotOpen)));
}

// The console shows each finding in its fixed text.
TEST(ReadDiagnostics, TheDialogueShowsEachInItsFixedText) {
  MemoryConsole console(".", {});
  Screen out(console);
  ReadReport report;
  report.diagnostics = {{ReadProblem::NoData}, {ReadProblem::CouldNotOpen}, {ReadProblem::TooManyParameters}};
  // The report is made by hand, so no file is needed. The findings appear in the order of the
  // list, and the blanks after the name are gone from the quoted text.
  print_read_diagnostics(out, "f.dat  ", report, kMaxModelNumber);
  EXPECT_EQ(console.out(),
            " \nFILE_COLUMN_COUNT - Warning!\nThe file does not seem to contain any data.\n"
            " \nFILE_COLUMN_COUNT - Fatal error #5!\n  Could not open the input file \"f.dat\" on unit       20\n"
            " *EXCEEDED 5 PARAMETERS!\n");
}

TEST_F(Reader, OnlyTheFirst160CharactersOfTheEstimatesLineAreCounted) {
  const std::string line2 = "2.0" + std::string(157, ' ') + "3.0";  // second word starts at column 161
  // Within the 160 characters only "2.0" is left, one word where model 1 needs two, so the file is
  // refused although the whole line holds both estimates.
  EXPECT_EQ(read("wide.dat", "1\n" + line2 + "\n0 0\n9 9\n1 1\n"), head("wide.dat") + kParameterCountMessage);
  EXPECT_FALSE(rec_.readok);
}

// Where the data section ends, and what happens to text right after the last row.
TEST_F(Reader, DataSectionEndsAtBlankOrQuoteLine) {
  struct Case {
    const char* tail;
    int ndata;
  };
  // The end line stops the count for good: in the apostrophe case the row "7 7" after it is not
  // added, and ndata stays 3. An empty tail shows that the end of the file serves as well as an
  // end line.
  const Case cases[] = {
      {"\nfree text, 1 2 3\n", 3}, {"   \nfree text\n", 3},         {"\" a quoted note\n", 3},
      {"   # numbered note\n", 3}, {"' apostrophe note\n7 7\n", 3}, {"", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(read("tail.dat", model1_file(3, c.tail)), head("tail.dat"));
    EXPECT_EQ(rec_.ndata, c.ndata);
    EXPECT_EQ(rec_.x1buf[2], 3.0);
  }
}

// Such a line is neither blank nor a note with a quote, apostrophe or "#", so it counts as a
// fourth row and the reader tries to take a number from it. A "!" does not end the data section.
TEST_F(Reader, TextRightAfterTheLastRowIsAReadError) {
  for (const char* tail : {"free text\n", "! a comment line\n"}) {
    SCOPED_TRACE(tail);
    dir_.write("tail.dat", model1_file(3, tail));
    try {
      read_existing("tail.dat");
      // Reached only if the reader returns normally; without it the test would pass when no stop
      // happens.
      ADD_FAILURE() << "no stop";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.status, 2);
      EXPECT_NE(stop.message.find("tail.dat"), std::string::npos) << stop.message;
      EXPECT_NE(stop.message.find("line 8"), std::string::npos) << stop.message;
      EXPECT_NE(stop.message.find("Bad real number in item 1 of list input"), std::string::npos) << stop.message;
      // The message has to stay on one line, since the dialogue prints it as a single error line.
      EXPECT_EQ(stop.message.find('\n'), std::string::npos);
    }
  }
}

TEST_F(Reader, ValueThatIsNotANumberNamesFileLineAndItem) {
  struct Case {
    const char* file;
    const char* line;
    const char* problem;
  };
  const Case cases[] = {
      {"1.0\n2 3\n0 0\n9 9\n1 1\n", "line 1", "Bad integer number in item 1 of list input"},
      {"1\n2 x3\n0 0\n9 9\n1 1\n", "line 2", "Bad real number in item 2 of list input"},
      {"1\n2 3\n0 0\n9 9\n1 1\n2 two\n", "line 6", "Bad real number in item 2 of list input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dir_.write("bad.dat", c.file);
    try {
      read_existing("bad.dat");
      ADD_FAILURE() << "no stop";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.status, 2);
      EXPECT_NE(stop.message.find("bad.dat"), std::string::npos) << stop.message;
      EXPECT_NE(stop.message.find(c.line), std::string::npos) << stop.message;
      EXPECT_NE(stop.message.find(c.problem), std::string::npos) << stop.message;
    }
  }
}

// A short row takes the missing value from the next line and skips the rest
// of it; the read then meets the end of the file with ndata as counted. A
// line of tabs counts as a row and is passed over by the read.
TEST_F(Reader, ShortRowTakesValuesFromTheNextLine) {
  // Nine lines less four give ndata 5. Row 1 is 1 and 10; row 2 takes 2, then 20 from the next
  // line, whose "3 30" is dropped; the tab line is passed over and row 3 is 4 and 40. Rows 4 and 5
  // find no text, so their x stays at the cleared 0 and their y at the sentinel.
  read("short.dat", "1\n2 3\n0 0\n9 9\n1 10\n2\n20 3 30\n\t\n4 40\n");
  EXPECT_EQ(rec_.ndata, 5);
  const double x1[] = {1, 2, 4, 0, 0};
  const double y[] = {10, 20, 40, kUntouched, kUntouched};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rec_.x1buf[i], x1[i]) << i;
    EXPECT_EQ(rec_.ybuf[i], y[i]) << i;
  }
}

TEST_F(Reader, BoundsLineWithFewerValuesShiftsTheRestOfTheFile) {
  // The lower bounds take 0, then the first 9 of the next line, whose second 9 is dropped. The
  // upper bounds then come from the first data row, and "2 20" becomes row 1. The count still says
  // two rows, so the second keeps the cleared x of 0.
  read("shift.dat", "1\n2 3\n0\n9 9\n1 10\n2 20\n");
  EXPECT_EQ(rec_.pboundlo_in[0], 0.0);
  EXPECT_EQ(rec_.pboundlo_in[1], 9.0);
  EXPECT_EQ(rec_.pboundhi_in[0], 1.0);
  EXPECT_EQ(rec_.pboundhi_in[1], 10.0);
  EXPECT_EQ(rec_.ndata, 2);
  EXPECT_EQ(rec_.x1buf[0], 2.0);
  EXPECT_EQ(rec_.ybuf[0], 20.0);
  EXPECT_EQ(rec_.x1buf[1], 0.0);
}

TEST_F(Reader, FourLinesGiveNoRows) {
  EXPECT_EQ(read("four.dat", "1\n2 3\n0 0\n9 9\n"), head("four.dat"));
  EXPECT_TRUE(rec_.readok);
  EXPECT_EQ(rec_.ndata, 0);
  EXPECT_EQ(rec_.pboundhi_in[1], 9.0);
  // The x buffers are cleared even when no row follows, while y is left as it was.
  EXPECT_EQ(rec_.x1buf[0], 0.0);
  EXPECT_EQ(rec_.ybuf[0], kUntouched);
}

TEST_F(Reader, OneLineFileFailsTheParameterCountForEveryModel) {
  for (int m = 1; m <= 6; ++m) {
    // A refused file sets readok to false, so it is put back for each model; otherwise the check
    // below would also hold for a reader that never touched it.
    rec_.readok = true;
    const std::string said = read("one.dat", std::to_string(m) + "\n");
    EXPECT_EQ(said, head("one.dat") + kParameterCountMessage) << m;
    EXPECT_FALSE(rec_.readok);
    EXPECT_EQ(rec_.modelno, m);
  }
}

TEST_F(Reader, EmptyFileWarnsAndLeavesTheModelNumber) {
  for (const char* content : {"", "\n   \n\n"}) {
    // Set to 0 so that the check below shows the number was left alone. readok stays true for a
    // file without data, so the caller has to refuse it by the model number, as the dialogue does.
    rec_.modelno = 0;
    EXPECT_EQ(read("empty.dat", content), head("empty.dat") + kNoDataWarning);
    EXPECT_TRUE(rec_.readok);
    EXPECT_EQ(rec_.modelno, 0);
    EXPECT_EQ(rec_.nparam, 0);
  }
}

TEST_F(Reader, ModelNumberOutsideOneToSixListsTheModels) {
  for (int m : {0, 7, -1}) {
    const std::string said = read("model.dat", std::to_string(m) + "\n2 3\n0 0\n9 9\n1 1\n");
    EXPECT_EQ(said, head("model.dat") + kModelNumberMessage) << m;
    EXPECT_TRUE(rec_.readok);
    EXPECT_EQ(rec_.modelno, m);
    EXPECT_EQ(rec_.nparam, 0);
    EXPECT_EQ(rec_.pinit[0], kUntouched);
  }
}

TEST_F(Reader, RowsPastTheBuffersAreNeverStored) {
  read("big.dat", model1_file(1005));
  // ndata keeps the full count although the buffers hold 1004 rows. Code that uses ndata as an
  // index limit must therefore first turn away larger counts; here row 1005 is dropped and row
  // 1004 sits at index 1003.
  EXPECT_EQ(rec_.ndata, 1005);
  EXPECT_EQ(rec_.x1buf.size(), 1004u);
  EXPECT_EQ(rec_.ybuf.size(), 1004u);
  EXPECT_EQ(rec_.x1buf[1003], 1004.0);
}

TEST_F(Reader, MissingFileStopsTheProgram) {
  const std::string long_name = std::string(85, 'd') + ".dat";  // cut to 80 for the full path
  dir_.write(long_name, model1_file(3));
  for (const std::string& name : {std::string("absent.dat"), long_name}) {
    // The mark is taken here because the stop leaves read_existing() without returning the text.
    const std::size_t before = console_.out().size();
    try {
      data_import(out_, dir_.path(), pad_to(name, kFileNameLength), rec_, kMaxModelNumber);
      ADD_FAILURE() << "no stop";
    } catch (const RunStop& stop) {
      // A file that cannot be found stops with status 1; a value that cannot be read stops with
      // status 2.
      EXPECT_EQ(stop.status, 1);
      EXPECT_EQ(stop.message, "STOP EXECUTION");
    }
    EXPECT_EQ(console_.out().substr(before), head(name.substr(0, 80)) + "\nNo data file was found! STOP\n\n");
  }
}

TEST_F(Reader, AllThreeScansReadTheFileOfTheFirst80Characters) {
  // The full path takes the first 80 characters of the name; the line count
  // and the word count of the estimates must look at that same file.
  const std::string cut(80, 'p');
  dir_.write(cut, model1_file(3));
  // This longer-named file would give other results in each scan: three estimates instead of two,
  // and one data row instead of three. If any scan opened it, the file would be refused or ndata
  // would be 1.
  dir_.write(cut + ".dat", "2\n1, 2, 3\n0, 0, 0\n9, 9, 9\n1 1\n");
  EXPECT_EQ(read_existing(cut + ".dat"), head(cut));
  EXPECT_TRUE(rec_.readok);
  EXPECT_EQ(rec_.modelno, 1);
  EXPECT_EQ(rec_.nparam, 2);
  EXPECT_EQ(rec_.ndata, 3);
}

// Whole dialogues: the listing, the choice of file 1 with its default name,
// the reader's lines, the confirmation and what follows.
std::string choose(const std::vector<std::string>& names, std::size_t k = 1) {
  // k is the 1-based number the user types, so the default name offered is names[k - 1]. The
  // answers themselves do not appear in the expected output.
  return listing(names) + kNumberPrompt + name_prompt(names[k - 1]);
}

std::string reader_head(const std::string& name) {
  // <DIR> is what with_dir_placeholder() leaves in place of the scratch folder, so the text does
  // not depend on where that folder is.
  return "\n DATA FILE PATH: <DIR>/\n DATA FILE PATH NAME: <DIR>/" + name + "\n\n";
}

std::string confirmation(int model, const std::string& name) {
  char line[64];
  // The number is two characters wide, so model 1 shows as "# 1". The line takes 45 characters and
  // fits the buffer with its closing zero.
  std::snprintf(line, sizeof line, "  You selected to fit model #%2d to the data.\n", model);
  return line + ("  " + name + "\n  Is this correct [Y] or [N] to reselect: ");
}

// Quitting from a fresh listing: 0 gives the default X, Enter accepts it.
std::string quit_from(const std::vector<std::string>& names) {
  // A test that ends this way needs three inputs: "0", an empty line for the name X and an empty
  // line for the last prompt.
  return listing(names) + kNumberPrompt + name_prompt("X") + "\nPress <enter> to quit: ";
}

const std::string kMM = "ONE SITE MICHAELIS-MENTEN MODEL";

TEST(ReaderDialogue, AnyOtherAnswerGoesOnToTheModel) {
  // " n" goes on although "n" does not, so a leading blank is not skipped, while "no" in the next
  // test reselects just like "n".
  for (const char* answer : {"", "Y", "y", "yes", " n", "q"}) {
    TempDir dir;
    dir.write("mm.dat", model1_file(5));
    // The inputs in order: file number 1, Enter for the default name, the answer at the
    // confirmation, and Enter at the end prompt.
    RunResult r = run_dialogue(dir.path(), {"1", "", answer, ""});
    const std::string before = startup_text() + choose({"mm.dat"}) + reader_head("mm.dat") + confirmation(1, kMM);
    const std::string out = with_dir_placeholder(r.out, dir.path());
    // This must be an ASSERT: it ends the test if the output is too short, and the next substr
    // would throw when its start lies past the end.
    ASSERT_EQ(out.substr(0, before.size()), before) << answer;
    // The length is the two characters of "\n " before the name, the name, and the line end after
    // it.
    EXPECT_EQ(out.substr(before.size(), 2 + kMM.size() + 1), "\n " + kMM + "\n");
    EXPECT_NE(out.find(" Model equation: Y=P2*X1/(X1+P1)\n"), std::string::npos);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
}

TEST(ReaderDialogue, RefusedFilesListTheFilesAgain) {
  const std::string model_number_error = " Data file model number error! Enter [1...6] in line 1 of data file\n";
  struct Case {
    const char* what;
    std::string name, content;
    std::optional<std::string> answer;  // at the confirmation, when the file gets that far
    std::string said;                   // between the reader's lines (and the confirmation) and the new listing
  };
  // An answer is given only where the file gets as far as the confirmation; the other cases are
  // refused in the reader or right after it. In the split case four lines are counted, but the
  // values fill only three rows: 0.02 with 76, 0.06 with 97, 0.11 with 123, so row 4 is the
  // incomplete one. The empty cell makes row 2 take 0.11 from the next line, and row 3 is left
  // without text.
  const Case cases[] = {
      {"answer N", "mm.dat", model1_file(5), "N", ""},
      {"answer n", "mm.dat", model1_file(5), "n", ""},
      {"answer no", "mm.dat", model1_file(5), "no", ""},
      {"model number 7", "m7.dat", "7\n1 2 3\n0 0 0\n9 9 9\n1 1 1\n", std::nullopt,
       kModelNumberMessage + model_number_error},
      {"empty file: refused by the model number test", "empty.dat", "", std::nullopt,
       kNoDataWarning + model_number_error},
      {"parameter count", "p3.dat", "1\n1 2 3\n0 0 0\n9 9 9\n1 1\n", std::nullopt, kParameterCountMessage},
      {"fewer rows than parameters", "one.dat", model1_file(1), "",
       "\n Data file has fewer data rows than model parameters!\n"},
      // The file ends before a row has its values: none of them is made up.
      {"a row split over two lines", "split.dat", "1\n0.1 200\n0.001 1\n1 10000\n0.02\n76\n0.06 97\n0.11 123\n", "",
       "\n Data file ends before data row 4 is complete!\n"},
      {"a missing last rate", "short.dat", "1\n0.1 200\n0.001 1\n1 10000\n0.02 76\n0.06 97\n0.11\n", "",
       "\n Data file ends before data row 3 is complete!\n"},
      {"an empty cell", "cell.dat", "1\n0.1, 200\n0.001, 1\n1, 10000\n0.02,76\n0.06,\n0.11,123\n", "",
       "\n Data file ends before data row 3 is complete!\n"},
      // A line longer than 1 MiB is no data line, wherever the reader meets it.
      {"one line of megabytes of digits", "digits.dat", std::string(5 << 20, '7') + "\n", std::nullopt,
       "\n Data file line 1 is longer than 1 MiB (1048576 bytes)!\n"},
      {"a comment of a megabyte after the estimates", "comment.dat",
       "1\n0.1, 200 !" + std::string(1 << 20, 'x') + "\n0.001, 1\n1, 10000\n" + kModel1Rows, std::nullopt,
       "\n Data file line 2 is longer than 1 MiB (1048576 bytes)!\n"},
      {"a long data row, its line end CRLF", "row.dat",
       "1\r\n0.1, 200\r\n0.001, 1\r\n1, 10000\r\n0.02 76\r\n0.06 97" + std::string(1 << 20, ' ') + "\r\n", std::nullopt,
       "\n Data file line 6 is longer than 1 MiB (1048576 bytes)!\n"},
      {"zeros without a line end after the bounds", "zeros.dat", "1\n0.1, 200\n0.001, 1\n1, 10000\n" +
       std::string((1 << 20) + 1, '\0'), std::nullopt,
       "\n Data file line 5 is longer than 1 MiB (1048576 bytes)!\n"},
      // The count ends at line 2; the column count reads on, two lines at a
      // time, past the blank lines, and meets line 5.
      {"a long line after blank ones", "blank.dat", "1\n\n\n\n" + std::string(1 << 21, 'x') + "\n", std::nullopt,
       "\n Data file line 5 is longer than 1 MiB (1048576 bytes)!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write(c.name, c.content);
    std::vector<std::string> input{"1", ""};
    // Pushed only when the question is asked; otherwise the answer would be taken as the file
    // number in the new listing.
    if (c.answer) input.push_back(*c.answer);
    input.insert(input.end(), {"0", "", ""});
    RunResult r = run_dialogue(dir.path(), input);
    // The whole output is compared, which also proves that no part of a fit was printed between
    // the refusal and the new listing.
    EXPECT_EQ(with_dir_placeholder(r.out, dir.path()), startup_text() + choose({c.name}) + reader_head(c.name) +
                                                           (c.answer ? confirmation(1, kMM) : "") + c.said +
                                                           quit_from({c.name}));
    // Refusing a file is part of the normal dialogue: the run ends with status 0 and nothing on
    // the error stream.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
}

TEST(ReaderDialogue, ALineOfOneMebibyteIsReadAndFreeTextAfterTheRowsIsNot) {
  TempDir dir, plain_dir;
  // 1048576 bytes before the line end (the CR counts), the longest line there may be.
  const std::string comment(1048576 - std::string("0.1, 200 !\r").size(), 'x');
  dir.write("mm.dat", "1\n0.1, 200 !" + comment + "\r\n0.001, 1\n1, 10000\n" + kModel1Rows + "\n" +
                          std::string(3 << 20, '#') + "\n");
  plain_dir.write("mm.dat", model1_data());
  const RunResult r = run_dialogue(dir.path(), {"1", "", "", ""});
  const RunResult plain = run_dialogue(plain_dir.path(), {"1", "", "", ""});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("R-squared"), std::string::npos);
  // Neither the long comment nor the text after the rows may change anything, so the output must
  // equal that of the plain data file.
  EXPECT_EQ(with_dir_placeholder(r.out, dir.path()), with_dir_placeholder(plain.out, plain_dir.path()));
}

TEST(ReaderDialogue, AByteOrderMarkAtTheStartIsSkipped) {
  TempDir plain_dir, marked_dir;
  plain_dir.write("mm.dat", model1_file(5));
  marked_dir.write("mm.dat", "\xEF\xBB\xBF" + model1_file(5));
  const RunResult plain = run_dialogue(plain_dir.path(), {"1", "", "", ""});
  const RunResult marked = run_dialogue(marked_dir.path(), {"1", "", "", ""});
  EXPECT_EQ(marked.status, 0);
  EXPECT_EQ(marked.err, "");
  EXPECT_NE(marked.out.find(" Model equation: Y=P2*X1/(X1+P1)\n"), std::string::npos);
  EXPECT_EQ(with_dir_placeholder(marked.out, marked_dir.path()), with_dir_placeholder(plain.out, plain_dir.path()));
}

TEST(ReaderDialogue, FourLineFileStopsInTheSortAfterTheConfirmation) {
  TempDir dir;
  dir.write("four.dat", "1\n2 3\n0 0\n9 9\n");
  // The reader accepts four lines with ndata 0, and the confirmation is still asked. The zero then
  // reaches dsort3, which needs at least one row, so the run stops there with status 1 and no new
  // listing.
  RunResult r = run_dialogue(dir.path(), {"1", "", "", ""});
  EXPECT_EQ(with_dir_placeholder(r.out, dir.path()),
            startup_text() + choose({"four.dat"}) + reader_head("four.dat") + confirmation(1, kMM));
  EXPECT_EQ(r.err, "ERROR STOP dsort3: n must be positive.\n");
  EXPECT_EQ(r.status, 1);
}

TEST(ReaderDialogue, MoreThan1004RowsEndsAtTheEndPrompt) {
  TempDir dir;
  dir.write("big.dat", model1_file(1005));
  // One row over the limit ends the run at the quit prompt instead of listing the files again, yet
  // with status 0.
  RunResult r = run_dialogue(dir.path(), {"1", "", "", ""});
  EXPECT_EQ(with_dir_placeholder(r.out, dir.path()),
            startup_text() + choose({"big.dat"}) + reader_head("big.dat") + confirmation(1, kMM) +
                "\n Data file has more than 1004 data rows!\n\nPress <enter> to quit: ");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST(ReaderDialogue, File1004RowsIsFitted) {
  TempDir dir;
  // The limit itself is allowed: all 1004 rows are fitted, here with CRLF line ends as well.
  dir.write("full.dat", to_crlf(model1_file(1004)));
  RunResult r = run_dialogue(dir.path(), {"1", "", "", ""});
  EXPECT_NE(r.out.find(" Model equation: Y=P2*X1/(X1+P1)\n"), std::string::npos);
  EXPECT_NE(r.out.find(" Data points:        1004\n"), std::string::npos);
  const std::string end = "\nPress <enter> to quit: ";
  // Without this check a shorter output would make the unsigned subtraction below wrap round to a
  // huge start position.
  ASSERT_GE(r.out.size(), end.size());
  EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST(ReaderDialogue, BadNumberEndsTheRunWithOneErrorLine) {
  TempDir dir;
  dir.write("bad.dat", "1\n2 3\n0 0\n9 9\n1 1\n2 oops\n");
  RunResult r = run_dialogue(dir.path(), {"1", "", "", ""});
  // The stop comes while the reader is at work, so the output ends with its path lines and no
  // confirmation follows.
  EXPECT_EQ(with_dir_placeholder(r.out, dir.path()), startup_text() + choose({"bad.dat"}) + reader_head("bad.dat"));
  EXPECT_EQ(r.status, 2);
  // An ASSERT, because back() on an empty string is undefined.
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  EXPECT_EQ(r.err.back(), '\n');
  EXPECT_NE(r.err.find("bad.dat"), std::string::npos);
  EXPECT_NE(r.err.find("line 6"), std::string::npos);
}

TEST(ReaderDialogue, MissingFileAfterSelectionStopsWithStatusOne) {
  TempDir dir;
  dir.write("a.dat", model1_file(3));
  // A name longer than 80 characters exists but is cut for the full path.
  const std::string long_name = std::string(81, 'b') + ".dat";
  dir.write(long_name, model1_file(3));
  // The listing and the name prompt show all 85 characters of the second file, but the reader
  // looks for the first 80, a name that does not exist in the folder. The explanation goes to the
  // screen, while "STOP EXECUTION" goes to the error stream.
  RunResult r = run_dialogue(dir.path(), {"2", "", ""});
  EXPECT_EQ(with_dir_placeholder(r.out, dir.path()), startup_text() + choose({"a.dat", long_name}, 2) +
                                                         reader_head(long_name.substr(0, 80)) +
                                                         "\nNo data file was found! STOP\n\n");
  EXPECT_EQ(r.err, "STOP EXECUTION\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace orvelant::testing
