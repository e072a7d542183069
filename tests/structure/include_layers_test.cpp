// The folders of src/ include one another one way only: the folder graph
// derived from the #include lines has no cycle, and no folder includes one
// that stands above it in the layer order.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "include_graph.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

// Folder -> folders its files include, from lines `#include "folder/file"`.
IncludeGraph folder_graph(const fs::path& src) {
  IncludeGraph graph;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = fs::relative(entry.path(), src);
    if (rel.begin() == rel.end() || std::next(rel.begin()) == rel.end()) continue;  // src/main.cpp and the like
    const std::string from = rel.begin()->string();
    graph[from];
    for (const std::string& path : included_paths(entry.path())) {
      const auto slash = path.find('/');
      if (slash == std::string::npos) continue;
      const std::string to = path.substr(0, slash);
      if (to != from) graph[from].insert(to);
    }
  }
  return graph;
}

TEST(IncludeLayers, FindCycleSeesOneInAPlantedGraph) {
  EXPECT_EQ(find_cycle({{"a", {"b"}}, {"b", {"c"}}, {"c", {}}}), std::vector<std::string>{});
  EXPECT_EQ(join(find_cycle({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}})), "a -> b -> c -> a");
}

TEST(IncludeLayers, SourceFoldersHaveNoCycle) {
  const IncludeGraph graph = folder_graph(fs::path(ORVELANT_SOURCE_DIR) / "src");
  ASSERT_GE(graph.size(), 7u);
  EXPECT_EQ(join(find_cycle(graph)), "");
}

TEST(IncludeLayers, NoFolderIncludesOneAboveIt) {
  // Bottom to top; the two front ends share the top.
  const std::map<std::string, int> rank{{"io", 0},  {"record", 1}, {"data", 2},    {"plate", 3}, {"expr", 4},
                                        {"fit", 5}, {"report", 6}, {"console", 7}, {"batch", 7}};
  for (const auto& [from, targets] : folder_graph(fs::path(ORVELANT_SOURCE_DIR) / "src")) {
    ASSERT_TRUE(rank.count(from)) << "folder src/" << from << " has no place in the layer order";
    for (const auto& to : targets) {
      ASSERT_TRUE(rank.count(to)) << "src/" << from << " includes the unknown folder " << to;
      EXPECT_LT(rank.at(to), rank.at(from)) << "src/" << from << " includes src/" << to;
    }
  }
}

}  // namespace
}  // namespace orvelant::testing
