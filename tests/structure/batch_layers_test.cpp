// Inside src/batch the files include one another one way only: a header and
// its source file are one unit, and the units' include graph has no cycle,
// so no include runs back up from a format to the runner or between two
// formats. The runner and the program's main are included by no unit.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

using UnitGraph = std::map<std::string, std::set<std::string>>;

// Unit (file name without extension) -> units its lines `#include "batch/..."` name.
UnitGraph batch_graph(const fs::path& dir) {
  UnitGraph graph;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const fs::path p = entry.path();
    if (p.extension() != ".cpp" && p.extension() != ".hpp") continue;
    const std::string from = p.stem().string();
    graph[from];
    std::ifstream in(p);
    const std::string tag = "#include \"batch/";
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(tag, 0) != 0) continue;
      const auto end = line.find('"', tag.size());
      if (end == std::string::npos) continue;
      const std::string to = fs::path(line.substr(tag.size(), end - tag.size())).stem().string();
      if (to != from) graph[from].insert(to);
    }
  }
  return graph;
}

// A cycle as "a -> b -> a", empty when there is none.
std::string cycle_in(const UnitGraph& graph) {
  std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
  std::vector<std::string> path;
  std::string cycle;
  auto visit = [&](auto&& self, const std::string& node) -> bool {
    state[node] = 1;
    path.push_back(node);
    if (auto it = graph.find(node); it != graph.end()) {
      for (const auto& next : it->second) {
        if (state[next] == 1) {
          for (auto at = std::find(path.begin(), path.end(), next); at != path.end(); ++at) cycle += *at + " -> ";
          cycle += next;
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

TEST(BatchLayers, CycleInSeesOneInPlantedGraphs) {
  EXPECT_EQ(cycle_in({{"csv_writer", {"result_text"}}, {"result_text", {}}}), "");
  // Two formats including each other, and a format reaching back to the runner.
  EXPECT_EQ(cycle_in({{"a_formats", {"b_formats"}}, {"b_formats", {"a_formats"}}}), "a_formats -> b_formats -> a_formats");
  EXPECT_EQ(cycle_in({{"batch_run", {"compare_formats"}}, {"compare_formats", {"batch_run"}}}),
            "batch_run -> compare_formats -> batch_run");
}

TEST(BatchLayers, BatchUnitsHaveNoCycle) {
  const UnitGraph graph = batch_graph(fs::path(ORVELANT_SOURCE_DIR) / "src" / "batch");
  ASSERT_GE(graph.size(), 10u);
  EXPECT_EQ(cycle_in(graph), "");
}

TEST(BatchLayers, NothingIncludesTheRunner) {
  for (const auto& [from, targets] : batch_graph(fs::path(ORVELANT_SOURCE_DIR) / "src" / "batch")) {
    if (from == "main") continue;
    EXPECT_EQ(targets.count("batch_run"), 0u) << "src/batch/" << from << " includes the runner";
    EXPECT_EQ(targets.count("main"), 0u) << "src/batch/" << from << " includes main";
  }
}

}  // namespace
}  // namespace orvelant::testing
