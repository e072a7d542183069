// The computing folders return values and write nowhere: no file in data/,
// plate/, expr/ or fit/ includes the screen or the console, so none can take
// one; and the batch program uses no console at all.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

// The files of a folder of src/ that include the header.
std::vector<std::string> files_including(const fs::path& folder, const std::string& header) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("#include \"" + header + "\"", 0) == 0) found.push_back(entry.path().filename().string());
    }
  }
  return found;
}

TEST(ComputingLayers, NoScreenOrConsoleInDataPlateExprOrFit) {
  const fs::path src = fs::path(ORVELANT_SOURCE_DIR) / "src";
  for (const char* folder : {"data", "plate", "expr", "fit"}) {
    ASSERT_TRUE(fs::is_directory(src / folder)) << folder;
    for (const char* header : {"io/screen.hpp", "io/console.hpp"}) {
      EXPECT_EQ(files_including(src / folder, header), std::vector<std::string>{}) << folder << " includes " << header;
    }
  }
}

// The files of a folder of src/ whose text names the word anywhere.
std::vector<std::string> files_naming(const fs::path& folder, const std::string& word) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (line.find(word) != std::string::npos) {
        found.push_back(entry.path().filename().string());
        break;
      }
    }
  }
  return found;
}

// The batch program writes its report lines into a string of its own: the
// in-memory console belongs to the tests of the dialogue.
TEST(ComputingLayers, NoConsoleInTheBatchProgram) {
  const fs::path batch = fs::path(ORVELANT_SOURCE_DIR) / "src" / "batch";
  ASSERT_TRUE(fs::is_directory(batch));
  for (const char* header : {"io/screen.hpp", "io/console.hpp"}) {
    EXPECT_EQ(files_including(batch, header), std::vector<std::string>{}) << "batch includes " << header;
  }
  EXPECT_EQ(files_naming(batch, "MemoryConsole"), std::vector<std::string>{});
  EXPECT_FALSE(files_naming(fs::path(ORVELANT_SOURCE_DIR) / "src" / "io", "MemoryConsole").empty());
}

// The check itself finds an include where there is one.
TEST(ComputingLayers, TheCheckFindsAnInclude) {
  const fs::path src = fs::path(ORVELANT_SOURCE_DIR) / "src";
  EXPECT_FALSE(files_including(src / "console", "io/screen.hpp").empty());
}

}  // namespace
}  // namespace orvelant::testing
