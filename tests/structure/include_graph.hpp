#pragma once
// The scaffolding the structure tests share: the quoted #include lines of
// source files as a graph of units (folders, or files of one folder), and a
// cycle in such a graph.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvelant::testing {

using IncludeGraph = std::map<std::string, std::set<std::string>>;

// The path a line `#include "path"` names; nullopt for any other line.
inline std::optional<std::string> included_path(const std::string& line) {
  const std::string tag = "#include \"";
  if (line.rfind(tag, 0) != 0) return std::nullopt;
  const auto end = line.find('"', tag.size());
  if (end == std::string::npos) return std::nullopt;
  return line.substr(tag.size(), end - tag.size());
}

// Each path the file includes in quotes, in its order.
inline std::vector<std::string> included_paths(const std::filesystem::path& file) {
  std::vector<std::string> paths;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (auto path = included_path(line)) paths.push_back(*path);
  }
  return paths;
}

// A cycle as its units from the first one met twice back to it, empty when
// there is none.
inline std::vector<std::string> find_cycle(const IncludeGraph& graph) {
  std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
  std::vector<std::string> path;
  std::vector<std::string> cycle;
  auto visit = [&](auto&& self, const std::string& node) -> bool {
    state[node] = 1;
    path.push_back(node);
    if (auto it = graph.find(node); it != graph.end()) {
      for (const auto& next : it->second) {
        if (state[next] == 1) {
          cycle.assign(std::find(path.begin(), path.end(), next), path.end());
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

// "a -> b -> a".
inline std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : " -> ") + x;
  return s;
}

}  // namespace orvelant::testing
