// The batch program under resource limits set in a child: no threads to be
// had, little address space. It must fall back to fewer threads, down to
// the one it runs on, say so in one line, and give the same results; never
// end by an uncaught exception.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "batch/batch_support.hpp"
#include "support/child_process.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(ORVELANT_SOURCE_DIR) / "examples";

TEST(ResourceLimits, NoThreadsToBeHadRunsOnTheOneThereIs) {
#ifdef _WIN32
  GTEST_SKIP() << "no process limits there";
#else
  const std::optional<int> nobody = unprivileged_user();
  if (!nobody) GTEST_SKIP() << "needs root to run a child as nobody, whom a process limit binds";
  if (kSanitized) GTEST_SKIP() << "the leak checker needs a thread of its own at the end";
  ChildOptions options;
  options.user = *nobody;
  options.limits.push_back({RLIMIT_NPROC, 1});
  const auto r = run_child(batch_program(), {"-q", "-f", "csv", "-j", "4", kExamples.string()}, options);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->signal, 0);
  EXPECT_EQ(r->status, 0);
  EXPECT_EQ(r->err, "orvelant-batch: could not start 4 worker threads: running with 1\n");
  EXPECT_EQ(r->out, run_batch_args({"-q", "-f", "csv", "-j", "1", kExamples.string()}).out);
#endif
}

TEST(ResourceLimits, LittleAddressSpaceForManyThreadsGivesFewerAndTheSameResults) {
#ifdef _WIN32
  GTEST_SKIP() << "no address space limits there";
#else
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  ChildOptions options;
  // Room for the program and a few thread stacks of 8 MiB, not for 64.
  options.limits.push_back({RLIMIT_AS, 64L << 20});
  std::vector<std::string> args{"-q", "-f", "csv", "-j", "64"};
  for (int i = 0; i < 12; ++i) args.push_back(kExamples.string());
  const auto r = run_child(batch_program(), args, options);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->signal, 0) << r->err;
  EXPECT_EQ(r->status, 0) << r->err;
  // Fewer threads start; what they leave may still be too little for every
  // fit beside the others, and then the rest are fitted one at a time.
  EXPECT_TRUE(std::regex_match(r->err, std::regex("orvelant-batch: could not start 64 worker threads: running with "
                                                  "[0-9]+\n(orvelant-batch: memory ran short beside the other "
                                                  "threads: [^\n]+ and the files after it fitted one at a time\n)?")))
      << r->err;
  args[4] = "1";
  EXPECT_EQ(r->out, run_batch_args(args).out);
#endif
}

// Memory running out at any point of a many-threaded run: a copy failing
// half-way through a job's name once freed memory it never owned, and a file
// whose opening found no memory was refused as if it could not be opened.
// Each limit cuts the run somewhere else; runs are repeated because where
// the threads meet the limit differs from run to run.
TEST(ResourceLimits, MemoryRunningOutAnywhereInAManyThreadedRunLosesNoFile) {
#ifdef _WIN32
  GTEST_SKIP() << "no address space limits there";
#else
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  std::vector<std::string> args{"-q", "-f", "csv", "-j", "64"};
  for (int i = 0; i < 12; ++i) args.push_back(kExamples.string());
  std::vector<std::string> alone = args;
  alone[4] = "1";
  const std::string expected = run_batch_args(alone).out;
  for (const long mib : {96L, 160L, 200L, 256L, 320L}) {
    for (int run = 0; run < 8; ++run) {
      ChildOptions options;
      options.limits.push_back({RLIMIT_AS, mib << 20});
      const auto r = run_child(batch_program(), args, options);
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->signal, 0) << mib << " MiB, run " << run << ": " << r->err;
      EXPECT_EQ(r->status, 0) << mib << " MiB, run " << run << ": " << r->err;
      EXPECT_TRUE(r->out == expected) << mib << " MiB, run " << run << ": the results differ from a run alone";
      if (::testing::Test::HasFailure()) return;
    }
  }
#endif
}

}  // namespace
}  // namespace orvelant::testing

namespace orvelant::testing {
namespace {

TEST(LongLines, ALineLongerThanOneMebibyteIsRefusedWithItsNumberAndReadNoFurther) {
  // Standard input of zeros without a line end, as `- < /dev/zero` gives.
  const std::string zeros((1u << 20) + 100000, '\0');
  const BatchRunResult in = run_batch_args({"-q", "-"}, zeros);
  EXPECT_EQ(in.status, 1);
  EXPECT_EQ(in.err, "orvelant-batch: -: line 1 is longer than 1 MiB (1048576 bytes): no data file holds such a line\n");
  // The long line below the header is named by its number.
  TempDir dir;
  dir.write("long.dat", "1\n0.1 200\n0.001 1\n1 10000\n0.02 76\n" + std::string(1u << 21, '7') + "\n");
  const BatchRunResult r = run_batch_args({"-q", (dir.path() / "long.dat").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(": line 6 is longer than 1 MiB"), std::string::npos) << r.err;
}

TEST(LongLines, AHugeSparseFileIsRefusedWithinASmallAddressSpace) {
#ifdef _WIN32
  GTEST_SKIP() << "no resource limits there";
#else
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  TempDir dir;
  {
    std::ofstream(dir.path() / "sparse.dat") << "";
  }
  fs::resize_file(dir.path() / "sparse.dat", std::uintmax_t{2} << 30);  // 2 GiB of holes
  ChildOptions options;
  options.limits.push_back({RLIMIT_AS, 256L << 20});
  const auto r = run_child(batch_program(), {"-q", "-j", "1", (dir.path() / "sparse.dat").string()}, options);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->signal, 0) << r->err;
  EXPECT_EQ(r->status, 1) << r->err;
  EXPECT_NE(r->err.find("sparse.dat: line 1 is longer than 1 MiB"), std::string::npos) << r->err;
#endif
}

// A data file is read as a stream and only as far as the reader looks: 100 MB
// of line feeds once took gigabytes as lines, and free text after the rows
// is never read at all.
TEST(LongLines, ManyLineFeedsAndHugeFreeTextFitWithinASmallAddressSpace) {
#ifdef _WIN32
  GTEST_SKIP() << "no resource limits there";
#else
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  TempDir dir;
  {
    std::ofstream feeds(dir.path() / "feeds.dat", std::ios::binary);
    const std::string piece(1 << 20, '\n');
    for (int i = 0; i < 100; ++i) feeds << piece;
  }
  dir.write("tail.dat", model1_data() + "\n");
  fs::resize_file(dir.path() / "tail.dat", fs::file_size(dir.path() / "tail.dat") + (std::uintmax_t{2} << 30));
  dir.write("plain.dat", model1_data());
  ChildOptions options;
  options.limits.push_back({RLIMIT_AS, 256L << 20});
  const auto r = run_child(
      batch_program(),
      {"-q", "-j", "1", "-f", "csv", (dir.path() / "feeds.dat").string(), (dir.path() / "tail.dat").string()},
      options);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->signal, 0) << r->err;
  EXPECT_EQ(r->status, 1) << r->err;
  EXPECT_EQ(r->err, "orvelant-batch: " + (dir.path() / "feeds.dat").string() + ": it holds only blank lines\n");
  // The file with gigabytes after its rows fits as the file without them.
  const BatchRunResult plain = run_batch_args({"-q", "-f", "csv", (dir.path() / "plain.dat").string()});
  const std::string row = plain.out.substr(plain.out.find('\n') + 1);
  const std::string plain_name = (dir.path() / "plain.dat").string(), tail_name = (dir.path() / "tail.dat").string();
  std::string expected_row = row;
  expected_row.replace(expected_row.find(plain_name), plain_name.size(), tail_name);
  EXPECT_NE(r->out.find(expected_row), std::string::npos) << r->out;
#endif
}

}  // namespace
}  // namespace orvelant::testing
