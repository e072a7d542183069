// The listing of a folder's data files: which entries it takes (regular
// files and links to them, never folders, pipes, dangling links or names
// that cannot stand on one line), a listing file that is not a regular
// file, which must end the run instead of making it wait, and a listing
// entry that is a link or shares its file, which is replaced and never
// written through.

#include "io/directory_listing.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.hpp"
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

// The order is by name without regard to case, then by bytes; names that
// share their first eight bytes or more, short ones, names that differ in
// case only and bytes above 127 (which order after every ASCII byte).
TEST(ListDataFiles, OrdersByNameWithoutRegardToCaseThenByBytes) {
#ifdef _WIN32
  GTEST_SKIP() << "names that differ in case only share one file there";
#else
  const std::string letters[] = {"a", "A", "b", "B", "z", "Z", "0", "9", "_", "-", ".", "~", "\xc3\xa9", "\xff"};
  const std::string stems[] = {"", "plate_2026_", "plate_2026_12_", "PLATE_2026_", "t000000", "T000000", "x"};
  const std::string tails[] = {".dat", ".DAT", ".Dat"};
  std::mt19937_64 rng(5);
  std::set<std::string> names = {"a.dat", "A.dat", "a.DAT", ".dat", "_.dat", "ab.dat", "aB.dat", "ab.datx.dat"};
  while (names.size() < 600) {
    std::string name = stems[rng() % std::size(stems)];
    for (std::size_t n = rng() % 6; n > 0; --n) name += letters[rng() % std::size(letters)];
    names.insert(name + tails[rng() % std::size(tails)]);
  }
  TempDir dir;
  for (const std::string& n : names) dir.write(n, "1\n");
  const auto key = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const auto bytes_before = [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  };
  std::vector<std::string> expected(names.begin(), names.end());
  std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
    const auto ka = key(a), kb = key(b);
    return ka != kb ? bytes_before(ka, kb) : bytes_before(a, b);
  });
  EXPECT_EQ(list_data_files(dir.path()), expected);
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

#ifndef _WIN32
// What stands at the listing's name before the run, and what it leads to.
struct PlantedListing {
  const char* what;
  void (*plant)(const fs::path& listing, const fs::path& secret);
  bool secret_exists_after;  // the dangling link's target must stay missing
};

const PlantedListing kPlanted[] = {
    {"a link to a file elsewhere", [](const fs::path& l, const fs::path& s) { fs::create_symlink(s, l); }, true},
    {"a dangling link", [](const fs::path& l, const fs::path& s) {
       fs::remove(s);
       fs::create_symlink(s, l);
     }, false},
    {"a hard link", [](const fs::path& l, const fs::path& s) { fs::create_hard_link(s, l); }, true},
};

constexpr const char* kSecret = "root:x:0:0:a private line that must stay as it is\n";

void expect_fresh_listing(const fs::path& dir, const fs::path& secret, bool secret_exists, const char* what) {
  const fs::path listing = dir / kListingFile;
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(listing))) << what;
  EXPECT_EQ(fs::hard_link_count(listing), 1u) << what;
  EXPECT_EQ(read_file(listing), "a.dat\n") << what;
  if (secret_exists) {
    EXPECT_EQ(read_file(secret), kSecret) << what;
  } else {
    EXPECT_FALSE(fs::exists(fs::symlink_status(secret))) << what << ": a file was made where the link led";
  }
}
#endif

TEST(WriteListingFile, NeverWritesThroughALinkButPutsAFreshFileInItsPlace) {
#ifdef _WIN32
  GTEST_SKIP() << "links need rights there";
#else
  for (const PlantedListing& p : kPlanted) {
    TempDir dir, elsewhere;
    dir.write("a.dat", "");
    const fs::path secret = elsewhere.path() / "passwd";
    elsewhere.write("passwd", kSecret);
    p.plant(dir.path() / kListingFile, secret);
    // The whole run too: the listing is written at the first pass.
    const RunResult r = run_dialogue(dir.path(), {"0", "", ""});
    EXPECT_EQ(r.err, "") << p.what;
    expect_fresh_listing(dir.path(), secret, p.secret_exists_after, p.what);
    // No temporary file left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << p.what;
  }
#endif
}

TEST(WriteListingFile, AsAnUnprivilegedUserALinkIsReplacedAndAnotherUsersEntryRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "no users to switch to there";
#else
  const std::optional<int> nobody = unprivileged_user();
  if (!nobody) GTEST_SKIP() << "needs root to run a child as the user nobody";
  for (const PlantedListing& p : kPlanted) {
    TempDir dir, elsewhere;
    dir.write("a.dat", "");
    elsewhere.write("passwd", kSecret);
    const fs::path secret = elsewhere.path() / "passwd";
    p.plant(dir.path() / kListingFile, secret);
    // Everything is nobody's own; only the link is what it must not write through.
    for (const fs::path& f : {dir.path(), elsewhere.path(), secret, dir.path() / "a.dat", dir.path() / kListingFile}) {
      ::lchown(f.c_str(), static_cast<uid_t>(*nobody), static_cast<gid_t>(-1));
    }
    const std::optional<int> written = run_as_user(*nobody, [&] { return write_listing_file(dir.path()) ? 0 : 1; });
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, 0) << p.what;
    expect_fresh_listing(dir.path(), secret, p.secret_exists_after, p.what);
  }

  // A shared folder with the sticky bit: root's link there cannot be
  // replaced by nobody, so the listing is refused, and root's file is kept.
  TempDir shared, mine;
  shared.write("a.dat", "");
  fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);
  mine.write("private", kSecret);
  fs::permissions(mine.path() / "private", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write);
  fs::permissions(mine.path(), fs::perms::owner_all | fs::perms::others_exec);
  fs::create_symlink(mine.path() / "private", shared.path() / kListingFile);
  const std::optional<int> refused = run_as_user(*nobody, [&] { return write_listing_file(shared.path()) ? 0 : 1; });
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, 1);
  EXPECT_EQ(read_file(mine.path() / "private"), kSecret);
  EXPECT_TRUE(fs::is_symlink(shared.path() / kListingFile));
#endif
}

TEST(WriteListingFile, RootReplacesALinkAnotherUserPlantedInAStickyFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "no users there";
#else
  const std::optional<int> nobody = unprivileged_user();
  if (!nobody) GTEST_SKIP() << "needs root and the user nobody";
  TempDir shared, mine;
  shared.write("a.dat", "");
  fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);
  mine.write("private", kSecret);
  fs::permissions(mine.path() / "private", fs::perms::owner_read | fs::perms::owner_write);
  const fs::path secret = mine.path() / "private";
  ASSERT_EQ(run_as_user(*nobody, [&] {
              std::error_code ec;
              fs::create_symlink(secret, shared.path() / kListingFile, ec);
              return ec ? 1 : 0;
            }),
            0);
  const RunResult r = run_dialogue(shared.path(), {"0", "", ""});
  EXPECT_EQ(r.status, 0);
  expect_fresh_listing(shared.path(), secret, true, "root in a sticky folder");
  struct stat st {};
  ASSERT_EQ(::lstat((shared.path() / kListingFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
#endif
}

}  // namespace
}  // namespace orvelant::testing
