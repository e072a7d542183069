// Where -o writes, and what a run leaves when it cannot finish: a device, a
// pipe or a terminal written directly; a link followed to the file it names;
// permission bits kept; the temporary file made exclusively, never through a
// planted link, and gone after any signal; a full disk or a size limit
// reported with the old output kept.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_support.hpp"
#include "batch/whole_file.hpp"
#include "support/child_process.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

// Runs the batch program, and the file writer beneath it, against real files, links, pipes,
// devices and signals, then inspects what is left on disk. A typical test builds a temporary
// folder with old content, starts a run with -o, and checks the exit status, the content against a
// plain run's standard output, the permission bits and the exact set of names in the folder. That
// set of names is how a leftover temporary file shows up. Cases that need root or a mount print a
// note or skip when the system refuses. On Windows most bodies are skipped.
const fs::path kExamples = fs::path(ORVELANT_SOURCE_DIR) / "examples";
const std::string kHill = (kExamples / "hill_model2.dat").string();

// Returns bare names, hidden ones and dangling links included, since entries are listed without
// being followed. Comparing the whole set catches a stray file as well as a missing one.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

#ifndef _WIN32
// Follows links, so a link reports its target's mode. The mask 07777 drops the file type and keeps
// the permission, set-id and sticky bits. A failed stat gives 0, which matches none of the modes
// expected here.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The reference is the same input run without -o, so the tests compare where the bytes went and do
// not fix the CSV's content.
std::string expected_csv() { return run_batch_args({"-q", "-f", "csv", kHill}).out; }

// Reads a pipe to its end on a thread of its own, as a reader of a FIFO does.
class PipeReader {
 public:
  explicit PipeReader(const fs::path& fifo) {
    // The path is captured by value because the thread outlives the constructor's argument. The
    // thread also writes through this, so the object must stay where it is until wait() returns.
    thread_ = std::thread([this, fifo] { text_ = read_file(fifo); });
  }
  // Joining first makes text_ complete and visible to the caller. Call it exactly once: a second
  // join throws, and destroying a thread that was not joined ends the process.
  std::string wait() {
    thread_.join();
    return text_;
  }

 private:
  std::thread thread_;
  std::string text_;
};
#endif

TEST(OutputTarget, ADeviceAPipeAndStandardOutputAreWrittenDirectly) {
#ifdef _WIN32
  GTEST_SKIP() << "no device nodes or named pipes in a folder there";
#else
  TempDir dir;
  // A device of our own: the same as /dev/null, which a failing run must not replace.
  const fs::path device = dir.path() / "null";
  // Device 1,3 is the null device on Linux. Making a node needs privilege, and even root may be
  // refused in a container, so the result of mknod decides and not the user id alone.
  if (::geteuid() == 0 && ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    const BatchRunResult r = run_batch_args({"-q", "-f", "csv", "-o", device.string(), kHill});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_character_file(device)) << "the device was replaced";
  } else {
    std::cout << "[ SKIPPED  ] the device case: mknod is not allowed here\n";
  }

  const fs::path fifo = dir.path() / "results.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader has to exist before the run starts, because opening a FIFO for writing blocks until
  // some process has it open for reading.
  PipeReader reader(fifo);
  const BatchRunResult r = run_batch_args({"-q", "-f", "csv", "-o", fifo.string(), kHill});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(reader.wait(), expected_csv());
  EXPECT_TRUE(fs::is_fifo(fifo));

  // A link to standard output, as /dev/stdout is, with standard output a pipe.
  const fs::path out_link = dir.path() / "stdout";
  // /proc/self is resolved by whichever process opens it, so the link leads to the child's own
  // standard output and not to the test's.
  fs::create_symlink("/proc/self/fd/1", out_link);
  ChildOptions options;
  const auto child = run_child(batch_program(), {"-q", "-f", "csv", "-o", out_link.string(), kHill}, options);
  ASSERT_TRUE(child.has_value());
  EXPECT_EQ(child->status, 0) << child->err;
  EXPECT_EQ(child->out, expected_csv());
  EXPECT_TRUE(fs::is_symlink(out_link));
  std::set<std::string> expected{"results.fifo", "stdout"};
  // symlink_status looks at the entry itself. The device is expected only if mknod made it above.
  if (fs::exists(fs::symlink_status(device))) expected.insert("null");
  EXPECT_EQ(names_in(dir.path()), expected);
#endif
}

TEST(OutputTarget, ALinkIsFollowedAndTheModeKept) {
#ifdef _WIN32
  GTEST_SKIP() << "links need rights there, and no permission bits";
#else
  // Links live in one folder and their targets in the other, so a replaced link or a temporary
  // file left on the wrong side shows in that folder's names.
  TempDir dir, elsewhere;
  elsewhere.write("results.csv", "old\n");
  fs::permissions(elsewhere.path() / "results.csv", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(elsewhere.path() / "results.csv", dir.path() / "link.csv");
  // The target does not exist yet: the run must create new.csv in the other folder and leave the
  // link as it is.
  fs::create_symlink(elsewhere.path() / "new.csv", dir.path() / "dangling.csv");
  for (const char* link : {"link.csv", "dangling.csv"}) {
    const BatchRunResult r = run_batch_args({"-q", "-f", "csv", "-o", (dir.path() / link).string(), kHill});
    EXPECT_EQ(r.status, 0) << link << ": " << r.err;
    EXPECT_TRUE(fs::is_symlink(dir.path() / link)) << link << " was replaced";
  }
  EXPECT_EQ(elsewhere.read("results.csv"), expected_csv());
  EXPECT_EQ(elsewhere.read("new.csv"), expected_csv());
  EXPECT_EQ(mode_of(elsewhere.path() / "results.csv"), 0600u);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"dangling.csv", "link.csv"}));
  EXPECT_EQ(names_in(elsewhere.path()), (std::set<std::string>{"new.csv", "results.csv"}));

  // A new file gets the mode any new file gets; a file of mode 0640 keeps it.
  const mode_t mask = ::umask(027);
  const BatchRunResult fresh = run_batch_args({"-q", "-o", (dir.path() / "fresh.txt").string(), kHill});
  ::umask(mask);
  EXPECT_EQ(fresh.status, 0);
  // A new file asks for 0666, and the mask 027 takes away group write and all rights of others:
  // 0666 & ~027 = 0640.
  EXPECT_EQ(mode_of(dir.path() / "fresh.txt"), 0640u);
  // This sets 0740. Its execute bit could not come from 0666 under any mask, so finding 0740 after
  // the second run shows that the mode was carried over from the old file.
  fs::permissions(dir.path() / "fresh.txt", fs::perms::owner_all | fs::perms::group_read);
  EXPECT_EQ(run_batch_args({"-q", "-o", (dir.path() / "fresh.txt").string(), kHill}).status, 0);
  EXPECT_EQ(mode_of(dir.path() / "fresh.txt"), 0740u);
#endif
}

// Workers write figures side by side: the mode of each comes from the mask
// as it is, which none of them may change for a moment to read it.
TEST(OutputTarget, FiguresWrittenSideBySideAllGetTheModeOfTheMask) {
#ifdef _WIN32
  GTEST_SKIP() << "no file mask there";
#else
  TempDir data;
  const std::string hill = read_file(kHill);
  // Same content under 300 different names, so that eight workers have many figures to create at
  // overlapping moments.
  for (int i = 0; i < 300; ++i) data.write("h" + std::to_string(i) + ".dat", hill);
  TempDir figures;
  const mode_t mask = ::umask(027);
  const BatchRunResult r =
      run_batch_args({"-q", "-f", "csv", "-j", "8", "--svg", figures.path().string(), data.path().string()});
  // The mask can be read through umask only by setting it. This one call restores the test's mask
  // and returns the one the run left behind.
  const mode_t during = ::umask(mask);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(during, 027u) << "the run left the mask changed";
  int svgs = 0;
  for (const auto& e : fs::directory_iterator(figures.path())) {
    ++svgs;
    EXPECT_EQ(mode_of(e.path()), 0640u) << e.path();
  }
  // Without the count, an empty folder would pass the loop above without checking a single mode.
  EXPECT_EQ(svgs, 300);
#endif
}

TEST(OutputTarget, AsAnUnprivilegedUserALinkToItsOwnFileIsFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "no users to switch to there";
#else
  const std::optional<int> nobody = unprivileged_user();
  if (!nobody) GTEST_SKIP() << "needs root to run a child as the user nobody";
  TempDir dir;
  dir.write("results.csv", "old\n");
  fs::create_symlink(dir.path() / "results.csv", dir.path() / "link.csv");
  fs::permissions(dir.path() / "results.csv", fs::perms::owner_read | fs::perms::owner_write);
  // The empty name stands for the folder itself, which the user must own to create files in it.
  // lchown changes the link and not its target, and a group of -1 leaves the group alone.
  for (const char* f : {"", "results.csv", "link.csv"}) {
    ::lchown((dir.path() / f).c_str(), static_cast<uid_t>(*nobody), static_cast<gid_t>(-1));
  }
  ChildOptions options;
  options.user = *nobody;
  const auto r =
      run_child(batch_program(), {"-q", "-f", "csv", "-o", (dir.path() / "link.csv").string(), kHill}, options);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->status, 0) << r->err;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.csv"));
  EXPECT_EQ(dir.read("results.csv"), expected_csv());
  EXPECT_EQ(mode_of(dir.path() / "results.csv"), 0600u);
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "results.csv").c_str(), &st), 0);
  // A replaced file belongs to whoever created it, so the owner is checked along with the mode.
  EXPECT_EQ(static_cast<int>(st.st_uid), *nobody);
#endif
}

TEST(TemporaryFile, IsNeverMadeThroughALinkPlantedAtItsName) {
#ifdef _WIN32
  GTEST_SKIP() << "links need rights there";
#else
  // One in twenty of the names a temporary file may draw holds a dangling
  // link to a file that must never come to be.
  TempDir dir, planted;
  constexpr int kPlanted = 50000;
  for (int i = 0; i < kPlanted; ++i) {
    char name[40];
    // Six digits give 1,000,000 names, and 000000 to 049999 are taken: 50,000 / 1,000,000 is one
    // in twenty. A name is 26 characters long, well inside the buffer.
    std::snprintf(name, sizeof name, ".orvelant-batch-%06d.tmp", i);
    fs::create_symlink(planted.path() / std::to_string(i), dir.path() / name);
  }
  for (batch::TempKind kind : {batch::TempKind::Named, batch::TempKind::Best}) {
    // If names are drawn evenly, 100 named files all miss the planted links with a chance of
    // 0.95^100, about 0.6 %, so a collision is nearly sure to be exercised.
    for (int run = 0; run < 100; ++run) {
      batch::WholeFile file(dir.path() / "results.csv", kind);
      // open() and commit() return an optional error, so nullopt means success.
      ASSERT_EQ(file.open(), std::nullopt);
      file.stream() << "run " << run << "\n";
      ASSERT_EQ(file.commit(), std::nullopt);
    }
  }
  EXPECT_EQ(dir.read("results.csv"), "run 99\n");
  EXPECT_TRUE(fs::is_empty(planted.path())) << "a file was made where a planted link led";
  // The extra one is results.csv. A higher count means a temporary file stayed behind, a lower one
  // that a planted link was removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), kPlanted + 1);
#endif
}

TEST(TemporaryFile, IsTheOwnersAloneUntilItTakesTheTargetsMode) {
#ifdef _WIN32
  GTEST_SKIP() << "no permission bits there";
#else
  TempDir dir;
  dir.write("results.csv", "old\n");
  // The widest mode, 0777, makes the contrast with the temporary file's 0600 plain: the new
  // content is not readable by others before commit().
  fs::permissions(dir.path() / "results.csv", fs::perms::all);
  batch::WholeFile file(dir.path() / "results.csv", batch::TempKind::Named);
  ASSERT_EQ(file.open(), std::nullopt);
  file.stream() << "new\n";
  std::optional<fs::path> temp;
  // A named temporary file is the one entry besides the target, so it is found without knowing its
  // name.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.path().filename() != "results.csv") temp = e.path();
  }
  ASSERT_TRUE(temp.has_value());
  EXPECT_EQ(mode_of(*temp), 0600u);
  EXPECT_FALSE(fs::is_symlink(*temp));
  ASSERT_EQ(file.commit(), std::nullopt);
  EXPECT_EQ(mode_of(dir.path() / "results.csv"), 0777u);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"results.csv"});

  // Unnamed where the system allows: nothing in the folder while it is written.
  batch::WholeFile unnamed(dir.path() / "results.csv");
  ASSERT_EQ(unnamed.open(), std::nullopt);
#ifdef __linux__
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"results.csv"});
#endif
  ASSERT_EQ(unnamed.commit(), std::nullopt);
  // Nothing was written to this stream, and commit() still replaces the old "new\n" with an empty
  // file.
  EXPECT_EQ(dir.read("results.csv"), "");
#endif
}

#ifndef _WIN32
// A long run: every example, many times over, with profile limits.
std::vector<std::string> long_run_args(const fs::path& target) {
  // The same folder is given 2000 times so that the run is still busy when the signal comes.
  std::vector<std::string> args{"-q", "--profile", "-j", "2", "-o", target.string()};
  for (int i = 0; i < 2000; ++i) args.push_back(kExamples.string());
  return args;
}
#endif

class InterruptedRun : public ::testing::TestWithParam<int> {};
// No signals to send there: the suite has no cases.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(InterruptedRun);

TEST_P(InterruptedRun, LeavesTheOldOutputAndNoTemporaryFile) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX signals";
#else
  const int sig = GetParam();
  TempDir dir;
  dir.write("results.txt", "old\n");
  ChildOptions options;
  // The pause lets the child get well into its work. A signal sent at once could arrive before any
  // output was begun and would prove little.
  options.while_running = [sig](int pid) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ::kill(pid, sig);
  };
  const auto r = run_child(batch_program(), long_run_args(dir.path() / "results.txt"), options);
  ASSERT_TRUE(r.has_value());
  // The child must be seen to die of the signal itself, not to exit with a status of its own.
  EXPECT_EQ(r->signal, sig) << "status " << r->status << ": " << r->err;
  EXPECT_EQ(dir.read("results.txt"), "old\n");
  // SIGKILL cannot be caught, so no cleanup code runs in that case: the unfinished output must
  // have no name in the folder at the moment the signal arrives.
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"results.txt"});
#endif
}

#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(EverySignal, InterruptedRun, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Gives the cases readable names in place of the index. SIGKILL takes
                           // the default branch.
                           switch (info.param) {
                             case SIGINT: return std::string("SIGINT");
                             case SIGTERM: return std::string("SIGTERM");
                             case SIGHUP: return std::string("SIGHUP");
                             default: return std::string("SIGKILL");
                           }
                         });
#endif

TEST(TemporaryFile, ANamedOneIsRemovedWhenASignalEndsTheProgram) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX signals";
#else
  // SIGKILL is left out because the removal tested here is done by a handler, which that signal
  // never reaches.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    dir.write("results.txt", "old\n");
    // The signal has to end a process other than the test itself, so the writer runs in a forked
    // child.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Installed before the file is opened, so there is no moment when the temporary file exists
      // without a handler.
      batch::remove_temporary_files_on_signals();
      batch::WholeFile file(dir.path() / "results.txt", batch::TempKind::Named);
      // A value from open() is an error. _exit skips destructors and exit handlers copied from the
      // parent. Status 3 means the file did not open, and 4 that the signal was survived.
      if (file.open()) ::_exit(3);
      // The flush pushes the bytes out of the stream's buffer, so the signal finds a file that is
      // partly written.
      file.stream() << "half a result" << std::flush;
      ::raise(sig);
      ::_exit(4);
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    // Either exit status makes WIFSIGNALED false. The number printed is the raw wait status, so on
    // Linux an exit with 3 shows as 768.
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == sig) << "signal " << sig << ", status " << wstatus;
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"results.txt"}) << "signal " << sig;
    EXPECT_EQ(dir.read("results.txt"), "old\n");
  }
#endif
}

TEST(OutputTarget, AFullDiskOrASizeLimitKeepsTheOldOutputAndSaysWhy) {
#ifdef _WIN32
  GTEST_SKIP() << "no /dev/full, tmpfs or resource limits there";
#else
  TempDir dir;
  dir.write("results.txt", "old\n");
  std::vector<std::string> args{"-q", "-o", (dir.path() / "results.txt").string()};
  // Twenty passes over the examples are meant to make the output outgrow both the 4096-byte limit
  // and the 64k disk below.
  for (int i = 0; i < 20; ++i) args.push_back(kExamples.string());

  ChildOptions limited;
  limited.limits.push_back({RLIMIT_FSIZE, 4096});
  const auto r = run_child(batch_program(), args, limited);
  ASSERT_TRUE(r.has_value());
  // Going past RLIMIT_FSIZE raises SIGXFSZ, which kills a process by default. A signal of 0 shows
  // that the program outlived it and met the failed write as an ordinary error.
  EXPECT_EQ(r->signal, 0);
  EXPECT_EQ(r->status, 2);
  EXPECT_EQ(r->err, "orvelant-batch: the output file " + args[2] + " could not be written: File too large\n");
  EXPECT_EQ(dir.read("results.txt"), "old\n");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"results.txt"});

  // /dev/full opens normally and fails each write with "no space left", so the error comes from
  // writing and not from opening.
  const auto full = run_child(batch_program(), {"-q", "-o", "/dev/full", kHill}, {});
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->status, 2);
  EXPECT_EQ(full->err, "orvelant-batch: the output file /dev/full could not be written: No space left on device\n");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));

  // A small file system in memory, when this test may mount one.
  const fs::path disk = dir.path() / "disk";
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    std::cout << "[ SKIPPED  ] the full tmpfs case: mounting is not allowed here\n";
    return;
  }
  std::ofstream(disk / "results.txt") << "old\n";
  args[2] = (disk / "results.txt").string();
  const auto on_disk = run_child(batch_program(), args, {});
  // The results are read before the unmount, which discards the file system's content. The
  // assertions wait until after it, because a failed ASSERT returns at once and would leave the
  // disk mounted.
  const std::string kept = read_file(disk / "results.txt");
  const std::set<std::string> left = names_in(disk);
  ::umount(disk.c_str());
  ASSERT_TRUE(on_disk.has_value());
  EXPECT_EQ(on_disk->status, 2);
  EXPECT_EQ(on_disk->err,
            "orvelant-batch: the output file " + args[2] + " could not be written: No space left on device\n");
  EXPECT_EQ(kept, "old\n");
  EXPECT_EQ(left, std::set<std::string>{"results.txt"});
#endif
}

TEST(OutputTarget, AnInputOrAFigureOfTheRunIsRefusedByIdentity) {
  TempDir dir;
  // The run works on a copy, so that an output wrongly accepted would overwrite the copy and not
  // the example.
  dir.write("hill.dat", read_file(kHill));
  const std::string data = (dir.path() / "hill.dat").string();
  const std::string figures = (dir.path() / "figures").string();
  struct Case {
    const char* what;
    std::string output;
    std::vector<std::string> operands;
    std::string reason;
  };
  // The reason names the data file as the run knows it, while the message starts with the output
  // as it was typed. In the figure case nothing exists at that path yet, so there is no file to
  // compare and the clash must be found from the path: hill.dat gives hill.svg in the figures
  // folder.
  std::vector<Case> cases{
      {"the data file", data, {data}, "is the data file " + data},
      {"the data file by another name", (dir.path() / "." / "hill.dat").string(), {data}, "is the data file " + data},
      {"a data file of a folder operand", data, {dir.path().string()}, "is the data file " + data},
      {"a figure not made yet",
       figures + "/hill.svg",
       {data},
       "is where a figure goes, " + (fs::path(figures) / "hill.svg").string()},
  };
#ifndef _WIN32
  fs::create_symlink(dir.path() / "hill.dat", dir.path() / "link.csv");
  cases.push_back({"a link to the data file", (dir.path() / "link.csv").string(), {data}, "is the data file " + data});
  // A hard link is no link to resolve: its path stays different from hill.dat, and the two can be
  // matched only by asking the file system whether they are the same file.
  fs::create_hard_link(dir.path() / "hill.dat", dir.path() / "hard.csv");
  cases.push_back({"a hard link to it", (dir.path() / "hard.csv").string(), {data}, "is the data file " + data});
#endif
  for (const Case& c : cases) {
    std::vector<std::string> args{"-q", "--svg", figures, "-o", c.output};
    args.insert(args.end(), c.operands.begin(), c.operands.end());
    const BatchRunResult r = run_batch_args(args);
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.err, "orvelant-batch: the output file " + c.output + " " + c.reason +
                         "\nRun with --help for more information.\n")
        << c.what;
    // The copy must still equal the example after each refusal, which shows that nothing was
    // written before the check.
    EXPECT_EQ(read_file(kHill), dir.read("hill.dat")) << c.what;
  }
  // The figure's place once it is there, under another name for the folder.
  fs::create_directory(figures);
  std::ofstream(figures + "/hill.svg") << "an older figure";
  // The ".." goes through the figures folder, which therefore has to exist for this spelling to
  // reach the file.
  const std::string other = (dir.path() / "figures" / ".." / "figures" / "hill.svg").string();
  const BatchRunResult r = run_batch_args({"-q", "--svg", figures, "-o", other, data});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(read_file(figures + "/hill.svg"), "an older figure");
  // Another name in the same folder is no clash.
  EXPECT_EQ(run_batch_args({"-q", "--svg", figures, "-o", figures + "/results.txt", data}).status, 0);
}

}  // namespace
}  // namespace orvelant::testing
