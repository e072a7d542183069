// The dialogue reads a data file as a stream and only as far as its reader
// looks: under an address-space limit far below the file's size, a huge
// sparse file, a file of line feeds and free text of gigabytes after the
// rows each end through their defined path.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// Far less than any of the files below would take if read whole: a whole
// read of 100 MB of line feeds took gigabytes.
constexpr long kAddressSpace = 64L << 20;

// Picks file 1, takes its name, and quits from the next listing (0, Enter,
// Enter at the end prompt); a file that gets as far as the confirmation
// takes the first Enter there instead.
std::optional<ChildResult> run_on(const TempDir& dir) {
  ChildOptions options;
  options.dir = dir.path();
  options.input = "1\n\n0\n\n\n";
  options.limits.push_back({RLIMIT_AS, kAddressSpace});
  return run_child(dialogue_program(), {}, options);
}

// Appends n bytes of holes to the file: they read as NUL bytes.
void append_holes(const fs::path& p, std::uintmax_t n) { fs::resize_file(p, fs::file_size(p) + n); }
#endif

#define SKIP_WITHOUT_LIMITS()                                                                         \
  do {                                                                                              \
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";     \
  } while (0)

TEST(BoundedReading, AHugeSparseFileIsRefusedAtItsFirstLine) {
#ifdef _WIN32
  GTEST_SKIP() << "no resource limits there";
#else
  SKIP_WITHOUT_LIMITS();
  TempDir dir;
  dir.write("sparse.dat", "");
  append_holes(dir.path() / "sparse.dat", std::uintmax_t{2} << 30);
  const auto r = run_on(dir);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->signal, 0) << r->err;
  EXPECT_EQ(r->status, 0) << r->err;
  EXPECT_EQ(r->err, "");
  EXPECT_NE(r->out.find("sparse.dat\n\n\n Data file line 1 is longer than 1 MiB (1048576 bytes)!\n\nList of numbered"), std::string::npos)
      << r->out.substr(0, 4000);
  // Back at the listing, then quit from it.
  EXPECT_NE(r->out.rfind("Press <enter> to quit: "), std::string::npos);
#endif
}

TEST(BoundedReading, AHundredMegabytesOfLineFeedsHoldNoData) {
#ifdef _WIN32
  GTEST_SKIP() << "no resource limits there";
#else
  SKIP_WITHOUT_LIMITS();
  TempDir dir;
  {
    std::FILE* f = std::fopen((dir.path() / "feeds.dat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string piece(1 << 20, '\n');
    for (int i = 0; i < 100; ++i) std::fwrite(piece.data(), 1, piece.size(), f);
    std::fclose(f);
  }
  const auto r = run_on(dir);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->signal, 0) << r->err;
  EXPECT_EQ(r->status, 0) << r->err;
  EXPECT_EQ(r->err, "");
  EXPECT_NE(r->out.find(" \nFILE_COLUMN_COUNT - Warning!\nThe file does not seem to contain any data.\n"),
            std::string::npos)
      << r->out;
  EXPECT_NE(r->out.find(" Data file model number error! Enter [1...6] in line 1 of data file\n"), std::string::npos);
#endif
}

TEST(BoundedReading, GigabytesOfFreeTextAfterTheRowsAreNeverRead) {
#ifdef _WIN32
  GTEST_SKIP() << "no resource limits there";
#else
  SKIP_WITHOUT_LIMITS();
  TempDir dir, plain;
  dir.write("mm.dat", model1_data() + "\n");
  append_holes(dir.path() / "mm.dat", std::uintmax_t{2} << 30);
  plain.write("mm.dat", model1_data());
  const auto r = run_on(dir);
  ChildOptions options;
  options.dir = plain.path();
  options.input = "1\n\n0\n\n\n";
  const auto expected = run_child(dialogue_program(), {}, options);
  ASSERT_TRUE(r.has_value() && expected.has_value());
  EXPECT_EQ(r->signal, 0) << r->err;
  EXPECT_EQ(r->status, 0) << r->err;
  EXPECT_EQ(r->err, "");
  EXPECT_NE(r->out.find("R-squared"), std::string::npos);
  EXPECT_EQ(with_dir_placeholder(r->out, dir.path()), with_dir_placeholder(expected->out, plain.path()));
#endif
}

}  // namespace
}  // namespace orvelant::testing
