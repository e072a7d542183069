// The folders of src/ include one another one way only: the folder graph
// derived from the #include lines has no cycle, and no folder includes one
// that stands above it in the layer order.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

using FolderGraph = std::map<std::string, std::set<std::string>>;

// Folder -> folders its files include, from lines `#include "folder/file"`.
FolderGraph folder_graph(const fs::path& src) {
  FolderGraph graph;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = fs::relative(entry.path(), src);
    if (rel.begin() == rel.end() || std::next(rel.begin()) == rel.end()) continue;  // src/main.cpp and the like
    const std::string from = rel.begin()->string();
    graph[from];
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      const std::string tag = "#include \"";
      if (line.rfind(tag, 0) != 0) continue;
      const auto slash = line.find('/', tag.size());
      if (slash == std::string::npos) continue;
      const std::string to = line.substr(tag.size(), slash - tag.size());
      if (to != from) graph[from].insert(to);
    }
  }
  return graph;
}

// A cycle as a list of folders, empty when there is none.
std::vector<std::string> find_cycle(const FolderGraph& graph) {
  std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
  std::vector<std::string> path;
  std::vector<std::string> cycle;
  auto visit = [&](auto&& self, const std::string& node) -> bool {
    state[node] = 1;
    path.push_back(node);
    if (auto it = graph.find(node); it != graph.end()) {
      for (const auto& next : it->second) {
        if (state[next] == 1) {
          auto from = std::find(path.begin(), path.end(), next);
          cycle.assign(from, path.end());
          cycle.push_back(next);
          return true;
        }
        if (state[next] == 0 && self(self, next)) return true;
      }
    }
    path.pop_back();
    state[node] = 2;
    return false;
  };
  for (const auto& [node, edges] : graph) {
    if (state[node] == 0 && visit(visit, node)) break;
  }
  return cycle;
}

std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : " -> ") + x;
  return s;
}

TEST(IncludeLayers, FindCycleSeesOneInAPlantedGraph) {
  EXPECT_EQ(find_cycle({{"a", {"b"}}, {"b", {"c"}}, {"c", {}}}), std::vector<std::string>{});
  EXPECT_EQ(join(find_cycle({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}})), "a -> b -> c -> a");
}

TEST(IncludeLayers, SourceFoldersHaveNoCycle) {
  const FolderGraph graph = folder_graph(fs::path(ORVELANT_SOURCE_DIR) / "src");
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
