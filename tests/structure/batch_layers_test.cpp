// Inside src/batch the files include one another one way only: a header and
// its source file are one unit, and the units' include graph has no cycle,
// so no include runs back up from a format to the runner or between two
// formats. The runner and the program's main are included by no unit.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "include_graph.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

// Unit (file name without extension) -> units its lines `#include "batch/..."` name.
IncludeGraph batch_graph(const fs::path& dir) {
  IncludeGraph graph;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const fs::path p = entry.path();
    if (p.extension() != ".cpp" && p.extension() != ".hpp") continue;
    const std::string from = p.stem().string();
    graph[from];
    const std::string tag = "batch/";
    for (const std::string& path : included_paths(p)) {
      if (path.rfind(tag, 0) != 0) continue;
      const std::string to = fs::path(path.substr(tag.size())).stem().string();
      if (to != from) graph[from].insert(to);
    }
  }
  return graph;
}

std::string cycle_in(const IncludeGraph& graph) { return join(find_cycle(graph)); }

TEST(BatchLayers, CycleInSeesOneInPlantedGraphs) {
  EXPECT_EQ(cycle_in({{"csv_writer", {"result_text"}}, {"result_text", {}}}), "");
  // Two formats including each other, and a format reaching back to the runner.
  EXPECT_EQ(cycle_in({{"a_formats", {"b_formats"}}, {"b_formats", {"a_formats"}}}), "a_formats -> b_formats -> a_formats");
  EXPECT_EQ(cycle_in({{"batch_run", {"compare_formats"}}, {"compare_formats", {"batch_run"}}}),
            "batch_run -> compare_formats -> batch_run");
}

TEST(BatchLayers, BatchUnitsHaveNoCycle) {
  const IncludeGraph graph = batch_graph(fs::path(ORVELANT_SOURCE_DIR) / "src" / "batch");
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
