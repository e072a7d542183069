// The listing of a folder's data files: which entries it takes (regular
// files and links to them, never folders, pipes, dangling links or names
// that cannot stand on one line), and a listing file that is not a regular
// file, which must end the run instead of making it wait.

#include "io/directory_listing.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

TEST(ListDataFiles, TakesRegularFilesAndLinksToThemWithNamesThatFitOnALine) {
#ifdef _WIN32
  GTEST_SKIP() << "no pipes, no line ends in names, and links need rights there";
#else
  TempDir dir;
  for (const char* name : {"a.dat", "x.DAT", "notes.txt", "cr\r.dat", "lf\n.dat", "\r\n.dat"}) dir.write(name, "1\n");
  fs::create_directory(dir.path() / "folder.dat");
  fs::create_symlink("a.dat", dir.path() / "link.dat");
  fs::create_symlink("missing.dat", dir.path() / "dangling.dat");
  fs::create_symlink("folder.dat", dir.path() / "linked-folder.dat");
  fs::create_symlink("loop.dat", dir.path() / "loop.dat");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.dat").c_str(), 0600), 0);
  EXPECT_EQ(list_data_files(dir.path()), (std::vector<std::string>{"a.dat", "link.dat", "x.DAT"}));

  // Chosen by number, the link is read like the file it leads to.
  RunResult r = run_dialogue(dir.path(), {"2", "", ""});
  EXPECT_NE(r.out.find("  2  link.dat\n"), std::string::npos);
  EXPECT_NE(r.out.find("DATA FILE PATH NAME: "), std::string::npos);
  EXPECT_EQ(r.out.find("No data file was found"), std::string::npos);
#endif
}

TEST(WriteListingFile, ReplacesARegularFileAndRefusesAnythingElse) {
  TempDir dir;
  dir.write("b.dat", "");
  dir.write("a.dat", "");
  dir.write("DirContents.txt", "an older and much longer listing\nof other files\n");
  ASSERT_TRUE(write_listing_file(dir.path()));
  EXPECT_EQ(dir.read("DirContents.txt"), "a.dat\nb.dat\n");

  TempDir folder;
  fs::create_directory(folder.path() / "DirContents.txt");
  EXPECT_FALSE(write_listing_file(folder.path()));
}

TEST(WriteListingFile, PipeInItsPlaceEndsTheRunInsteadOfWaiting) {
#ifdef _WIN32
  GTEST_SKIP() << "no named pipes in a folder there";
#else
  TempDir dir;
  dir.write("a.dat", "");
  const fs::path pipe = dir.path() / "DirContents.txt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A reader that never blocks: should the listing be written into the pipe
  // after all, the test fails instead of waiting for ever.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(write_listing_file(dir.path()));

  RunResult r = run_dialogue(dir.path(), {"1", "", ""});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Cannot write the listing file " + pipe.string() + "\n");
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0) << "the listing went into the pipe";
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(pipe));
#endif
}

}  // namespace
}  // namespace orvelant::testing
