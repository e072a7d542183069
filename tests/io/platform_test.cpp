// The platform layer: the folder and file names as the program prints them
// must name the same folder and files again, on every system.

#include "io/platform.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/directory_listing.hpp"
#include "support/test_support.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

const bool kWindows = platform::path_separator() == '\\';

fs::path make_file(const fs::path& dir, const fs::path& name, const std::string& content) {
  std::ofstream(dir / name, std::ios::binary) << content;
  return dir / name;
}

TEST(Platform, DirectoryTextNamesTheSameFolder) {
  TempDir dir;
  for (const fs::path& sub : {fs::path("plain"), fs::path(u8"Gr\u00fcn Tal"), fs::path(u8"caf\u00e9.d")}) {
    const fs::path folder = dir.path() / sub;
    fs::create_directory(folder);
    const std::string text = platform::native_directory_text(folder);
    EXPECT_TRUE(fs::equivalent(fs::path(text), folder)) << text;
    if (kWindows) {
      EXPECT_EQ(text.find('/'), std::string::npos) << text;
    }
  }
}

TEST(Platform, ListedNameOpensItsFile) {
  TempDir dir;
  const fs::path file = make_file(dir.path(), fs::path(u8"caf\u00e9.dat"), model1_data());
  const std::vector<std::string> names = list_data_files(dir.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(fs::equivalent(dir.path() / fs::path(names[0]), file)) << names[0];
  EXPECT_EQ(read_file(dir.path() / fs::path(names[0])), model1_data());

  // Chosen by number, the listed name reaches the reader and the fit.
  RunResult r = run_dialogue(dir.path(), {"1", "", "Y", ""});
  EXPECT_NE(r.out.find("  1  " + names[0] + "\n"), std::string::npos);
  EXPECT_NE(with_dir_placeholder(r.out, dir.path()).find(" DATA FILE PATH NAME: <DIR>/" + names[0] + "\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("You selected to fit model # 1 to the data."), std::string::npos);
  EXPECT_EQ(r.out.find("No data file was found"), std::string::npos);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST(Platform, NameOutsideTheNarrowCharactersIsListedOnlyWhereItCanBeOpened) {
  // Windows keeps names in UTF-16; one with a character the program's bytes
  // cannot hold would be listed under a name that opens nothing.
  TempDir dir;
  make_file(dir.path(), fs::path(u8"\u03a9mega.dat"), "");
  make_file(dir.path(), "plain.dat", "");
  const std::vector<std::string> names = list_data_files(dir.path());
  if (kWindows) {
    EXPECT_EQ(names, std::vector<std::string>{"plain.dat"});
  } else {
    EXPECT_EQ(names, (std::vector<std::string>{"plain.dat", "\xce\xa9mega.dat"}));
  }
  for (const std::string& n : names) EXPECT_TRUE(fs::exists(dir.path() / fs::path(n))) << n;
}

}  // namespace
}  // namespace orvelant::testing
