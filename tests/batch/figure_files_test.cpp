// Where the figures go: their names, name clashes, whole-or-nothing files,
// and whole runs of orvelant-batch --svg.

#include "batch/figure_files.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_run.hpp"
#include "batch/svg_figure.hpp"
#include "support/test_support.hpp"

namespace orvelant::batch {
namespace {

namespace fs = std::filesystem;
using orvelant::testing::read_file;
using orvelant::testing::TempDir;

const fs::path kExamples = fs::path(ORVELANT_SOURCE_DIR) / "examples";

// The suffix goes once and in either case: "a.dat.dat" keeps its inner ".dat", and ".dat" alone
// stays whole, as nothing would be left of it. A path ending in a slash has no file name and
// becomes "unnamed". Just the bare operand "-" means standard input; "./-" is a file whose name is
// a dash.
TEST(FigureStem, IsTheFileNameWithoutDat) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"examples/mixed_model6.dat", "mixed_model6"},
      {"/abs/path/x.dat", "x"},
      {"run/PLATE.DAT", "PLATE"},
      {"a.dat.dat", "a.dat"},
      {"notes.txt", "notes.txt"},
      {".dat", ".dat"},
      {"folder/", "unnamed"},
      {"-", "stdin"},
      {"./-", "-"},
#ifdef _WIN32
      {"a\\b.dat", "b"},
#else
      {"a\\b.dat", "a\\b"},
#endif
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(figure_stem(name), stem) << name;
}

TEST(FigureNames, LaterClashesGetTheFirstFreeNumberedName) {
  const std::vector<std::string> operands{"a/x.dat", "b/x.dat", "x-2.dat", "c/X.dat", "-", "stdin.dat"};
  // The constructor sees every operand before the first take. Without that, the second take could
  // not know that x-2 is the plain name of a later operand.
  FigureNames names(operands);
  std::vector<std::string> got;
  // Traced: a/x.dat gets x; b/x.dat finds x taken and x-2 spoken for, so x-3; x-2.dat gets its own
  // name; for X the numbers 2 and 3 are gone, so X-4. Standard input takes stdin first, which
  // leaves stdin-2 for stdin.dat.
  for (const std::string& op : operands) got.push_back(names.take(op));
  // x-2 belongs to x-2.dat, and X differs from x only in case.
  EXPECT_EQ(got, (std::vector<std::string>{"x", "x-3", "x-2", "X-4", "stdin", "stdin-2"}));
}

TEST(FigureNames, AFileWithoutAFigureTakesNoName) {
  // Both operands are known, yet being listed does not hold the plain name x for the first of
  // them. It goes to whichever file calls take first.
  FigureNames names({"a/x.dat", "b/x.dat"});
  // a/x.dat was refused: b/x.dat gets the name.
  EXPECT_EQ(names.take("b/x.dat"), "x");
}

TEST(WriteWholeFile, ReplacesAFileAndLeavesNothingBehindWhenItCannot) {
  TempDir dir;
  const fs::path target = dir.path() / "f.svg";
  EXPECT_EQ(write_whole_file(target, "first"), std::nullopt);
  // The length 9 is given because a string built from the bare literal would end at the NUL. The
  // bytes after it show that the writer neither stops at a NUL nor translates line ends.
  EXPECT_EQ(write_whole_file(target, std::string("second\0\r\n", 9)), std::nullopt);
  EXPECT_EQ(read_file(target), std::string("second\0\r\n", 9));

  fs::create_directory(dir.path() / "taken.svg");
  // The reason has no path and no full stop, because the run puts the figure's path in front of it
  // in its own message.
  EXPECT_EQ(write_whole_file(dir.path() / "taken.svg", "x"), "is a folder");
  // The parent folder is not made by the writer. Searching with rfind from position 0 is a
  // starts-with test, so whatever follows the prefix is left open.
  const auto why = write_whole_file(dir.path() / "missing" / "f.svg", "x");
  ASSERT_TRUE(why.has_value());
  EXPECT_EQ(why->rfind("cannot be created", 0), 0u) << *why;

  // After one creation, one replacement and two failures, a leftover temporary file would show up
  // here. The names are sorted because directory iteration has no set order.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"f.svg", "taken.svg"}));
}

#if !defined(_WIN32)
// The temporary file once had the target's name plus a number of 1 to 6
// digits, so a long name was written or not by the luck of the draw.
TEST(WriteWholeFile, ANameOfTheLongestLengthIsAlwaysWritten) {
  TempDir dir;
  const fs::path target = dir.path() / (std::string(251, 'n') + ".svg");  // 255 bytes, the most a name may have
  // The first pass creates the file and the other 19 replace it, so both ways of writing meet the
  // longest name.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(write_whole_file(target, std::to_string(i)), std::nullopt) << "write " << i;
    EXPECT_EQ(read_file(target), std::to_string(i));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}
#endif

// A name nothing holds yet is taken straight away; any entry that stands
// there already goes the careful way: a link is followed, a file keeps its
// mode, and no other name is left in the folder.
TEST(WriteWholeFile, ANewNameIsTakenDirectlyAndAnEntryThereIsKeptInMind) {
#ifdef _WIN32
  GTEST_SKIP() << "links need rights there, and no permission bits";
#else
  TempDir dir, elsewhere;
  // stat follows links, so a link gives its target's mode. The mask drops the file type bits, and
  // a failed stat gives 0, which matches none of the modes expected below.
  const auto mode_of = [](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
  };
  dir.write("own.svg", "old");
  // This is 0640, and the link's target below gets 0600. Both differ from the 0604 handed to the
  // writer, so an existing file that took the new mode would be noticed.
  fs::permissions(dir.path() / "own.svg", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  elsewhere.write("target.svg", "old");
  fs::permissions(elsewhere.path() / "target.svg", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(elsewhere.path() / "target.svg", dir.path() / "link.svg");
  // Nothing stands at made.svg yet, so writing through this link has to create a file in the other
  // folder, and that file gets the mode handed in.
  fs::create_symlink(elsewhere.path() / "made.svg", dir.path() / "dangling.svg");
  struct Case {
    std::string name;  // written in dir
    fs::path lands;    // where the bytes are afterwards
    unsigned mode;     // that file's mode
  };
  // The mode handed in stands for the process's mask; 0604 is no mask's default.
  const std::vector<Case> cases{
      {"new.svg", dir.path() / "new.svg", 0604},
      {"own.svg", dir.path() / "own.svg", 0640},
      {"link.svg", elsewhere.path() / "target.svg", 0600},
      {"dangling.svg", elsewhere.path() / "made.svg", 0604},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write_whole_file(dir.path() / c.name, "new " + c.name, 0604u), std::nullopt) << c.name;
    EXPECT_EQ(read_file(c.lands), "new " + c.name) << c.name;
    EXPECT_EQ(mode_of(c.lands), c.mode) << c.name;
  }
  // is_symlink looks at the entry itself. Renaming a finished file over the link would leave a
  // regular file here, with the target untouched.
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.svg"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.svg"));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"dangling.svg", "link.svg", "new.svg", "own.svg"}));
#endif
}

struct BatchRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program inside the test process, with string streams for its input and outputs. The
// arguments begin with the first option; no program name stands in front.
BatchRun run(const std::vector<std::string>& args, const std::string& in = "") {
  std::istringstream input(in);
  std::ostringstream out;
  std::ostringstream err;
  BatchRun r;
  r.status = batch_main(args, {input, out, err, false});
  r.out = out.str();
  r.err = err.str();
  return r;
}

// Operands in a scratch folder: under wine the source tree's paths begin
// with "/", which the Windows build's option parser reads as an option.
std::string copy_example(const TempDir& dir, const std::string& name) {
  // An existing folder is no error here, so a test may copy several examples one after another.
  fs::create_directories(dir.path() / "examples");
  const std::string rel = "examples/" + name + ".dat";
  dir.write(rel, read_file(kExamples / (name + ".dat")));
  return (dir.path() / "examples" / (name + ".dat")).string();
}

// A folder that does not exist gives an empty map instead of an exception. The map orders by name,
// so two folders can be compared whatever order their entries are listed in.
std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = read_file(e.path());
  return files;
}

TEST(SvgRun, WritesAFigurePerFittedFileIntoANewFolder) {
  TempDir dir;
  for (const auto& e : fs::directory_iterator(kExamples)) {
    if (e.path().extension() == ".dat") copy_example(dir, e.path().stem().string());
  }
  const std::string examples = (dir.path() / "examples").string();
  // Neither of the two levels exists, so the run has to make the parent as well.
  const fs::path figures = dir.path() / "new" / "figures";
  const BatchRun with = run({"-q", "-f", "csv", "--svg", figures.string(), examples});
  // The same run without figures: asking for them must not change a byte of the report.
  const BatchRun without = run({"-q", "-f", "csv", examples});
  EXPECT_EQ(with.status, kAllFitted) << with.err;
  EXPECT_EQ(with.err, "");
  EXPECT_EQ(with.out, without.out);
  const auto files = files_of(figures);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"competitive_model3.svg", "hill_model2.svg", "mixed_model6.svg",
                                             "noncompetitive_model4.svg", "treated_enzyme_model1.svg",
                                             "two_plates_a_model1.svg", "two_plates_b_model1.svg",
                                             "uncompetitive_model5.svg"}));
  ASSERT_EQ(files.count("mixed_model6.svg"), 1u);
  const std::string path = (fs::path(examples) / "mixed_model6.dat").string();
  // The written file must hold exactly what fitting this path and drawing the result gives when
  // called directly.
  EXPECT_EQ(files.at("mixed_model6.svg"), svg_figure(fit_source({path, path, std::nullopt}, false)));
}

// Data files of three models, some of them refused.
void write_plate(const TempDir& dir) {
  for (int k = 0; k < 24; ++k) {
    const std::string name = "well" + std::to_string(100 + k) + ".dat";
    // True for k = 3, 10 and 17. The odd ones become empty files, and 10 gets a first line of 9
    // where the fitted files have 1, 3 or 6.
    if (k % 7 == 3) {
      dir.write(name, k % 2 ? "" : "9\n1, 2\n");
      continue;
    }
    std::ostringstream f;
    // Remainders 0, 1 and 2 give models 1, 3 and 6. Each model loses one of its eight files to the
    // refused ones, so seven of each remain.
    const int model = k % 3 == 0 ? 1 : k % 3 == 1 ? 3 : 6;
    f << model << "\n";
    f << (model == 1   ? "1, 50\n0.01, 1\n100, 1000\n"
          : model == 3 ? "1, 50, 2\n0.01, 1, 0.01\n100, 1000, 100\n"
                       : "1, 50, 2, 5\n0.01, 1, 0.01, 0.01\n100, 1000, 100, 100\n");
    for (int level : {0, 3}) {
      for (double s : {0.5, 1.0, 2.0, 4.0, 8.0}) {
        // A saturation curve whose half-saturation term grows with level, plus an offset of -0.3,
        // 0 or 0.3 that is computed, not random, so the data repeat. For k = 1, level 3, s = 2: 41
        // * 2 / (1.5 * 2.5 + 2) is about 14.26, and the offset (3 % 3 - 1) * 0.3 makes it 13.96.
        const double v = (40.0 + k) * s / (1.5 * (1 + level / 2.0) + s) + 0.3 * ((k + static_cast<int>(s)) % 3 - 1);
        f << s;
        if (model != 1) f << " " << level;
        f << " " << v << "\n";
      }
      // Model 1 has no level column, so a second round would repeat each s with a conflicting v.
      // It ends with 5 points, the others with 10.
      if (model == 1) break;
    }
    dir.write(name, f.str());
  }
}

TEST(SvgRun, FiguresAreTheSameBytesForEveryJobCount) {
  TempDir data;
  write_plate(data);
  TempDir out;
  const BatchRun one = run({"-q", "-j", "1", "--svg", (out.path() / "j1").string(), data.path().string()});
  const BatchRun eight = run({"-q", "-j", "8", "--svg", (out.path() / "j8").string(), data.path().string()});
  EXPECT_EQ(one.status, kSomeRefused);
  EXPECT_EQ(eight.status, kSomeRefused);
  EXPECT_EQ(one.out, eight.out);
  const auto a = files_of(out.path() / "j1");
  // Compares names and contents together, so a figure missing from one run fails as well as one
  // that differs.
  EXPECT_EQ(a, files_of(out.path() / "j8"));
  // Three of the 24 are refused (wells 103, 110 and 117) and get no figure.
  EXPECT_EQ(a.size(), 21u);
  // One line of messages for each refused file, and none for the fitted ones.
  EXPECT_EQ(std::count(one.err.begin(), one.err.end(), '\n'), 3);
  EXPECT_EQ(a.count("well103.svg"), 0u);
  EXPECT_EQ(a.count("well104.svg"), 1u);
}

TEST(SvgRun, StandardInputsFigureIsStdin) {
  TempDir dir;
  const BatchRun r = run({"-q", "--svg", dir.path().string(), "-"}, read_file(kExamples / "hill_model2.dat"));
  EXPECT_EQ(r.status, kAllFitted) << r.err;
  const auto files = files_of(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->first, "stdin.svg");
}

TEST(SvgRun, ASecondFileOfTheSameNameIsNumberedAndTold) {
  TempDir dir;
  fs::create_directory(dir.path() / "a");
  fs::create_directory(dir.path() / "b");
  const std::string bytes = read_file(kExamples / "treated_enzyme_model1.dat");
  dir.write("a/plate.dat", bytes);
  dir.write("b/plate.dat", bytes);
  const fs::path figures = dir.path() / "figures";
  const std::string second = (dir.path() / "b" / "plate.dat").string();
  const BatchRun r = run({"-q", "--svg", figures.string(), (dir.path() / "a" / "plate.dat").string(), second});
  EXPECT_EQ(r.status, kAllFitted);
  // The renaming is told even under -q, but it is a note, not a failure: the status above is still
  // kAllFitted.
  EXPECT_EQ(r.err, "orvelant-batch: " + second + ": its figure is " + (figures / "plate-2.svg").string() +
                       ", as an earlier file's figure has the name plate.svg\n");
  const auto files = files_of(figures);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files.count("plate.svg"), 1u);
  EXPECT_EQ(files.count("plate-2.svg"), 1u);
}

TEST(SvgRun, AFigureThatCannotBeWrittenFailsThatFileOnly) {
  TempDir dir;
  const fs::path figures = dir.path() / "figures";
  // A folder already holds the figure's name, which makes the write fail. The same call makes the
  // figure folder itself, so the run starts normally.
  fs::create_directories(figures / "hill_model2.svg");
  const std::string hill = copy_example(dir, "hill_model2");
  const std::string mixed = copy_example(dir, "mixed_model6");
  const BatchRun r = run({"-q", "-f", "csv", "--svg", figures.string(), hill, mixed});
  // A figure that fails counts in the exit status like a refused file, although its fit succeeded.
  EXPECT_EQ(r.status, kSomeRefused);
  EXPECT_EQ(r.err,
            "orvelant-batch: " + hill + ": the figure " + (figures / "hill_model2.svg").string() + " is a folder\n");
  // The fit itself is still reported as fitted, and the other figure is there.
  EXPECT_NE(r.out.find(hill + ",2,ONE SITE SIGMOIDAL HILL MODEL,12,3,fitted,"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(figures / "mixed_model6.svg"));
}

TEST(SvgRun, AFigureFolderThatCannotBeMadeIsAUsageError) {
  TempDir dir;
  dir.write("plain", "x");
  const std::string folder = (dir.path() / "plain").string();
  const std::string hill = copy_example(dir, "hill_model2");
  const BatchRun r = run({"-q", "--svg", folder, hill});
  EXPECT_EQ(r.status, kUsageError);
  // The figure folder is checked before any result is written, so not even a report heading
  // appears.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "orvelant-batch: the figure folder " + folder +
                       " is not a folder\nRun with --help for more information.\n");
  const BatchRun empty = run({"-q", "--svg", "", hill});
  EXPECT_EQ(empty.status, kUsageError);
  EXPECT_NE(empty.err.find("DIR is empty"), std::string::npos) << empty.err;
  // A regular file stands where the parent folder would have to be, so creation fails, a different
  // message from naming that file itself.
  const std::string sub = (dir.path() / "plain" / "sub").string();
  const BatchRun below = run({"-q", "--svg", sub, hill});
  EXPECT_EQ(below.status, kUsageError);
  EXPECT_NE(below.err.find("the figure folder " + sub + " cannot be created"), std::string::npos) << below.err;
}

}  // namespace
}  // namespace orvelant::batch
