#pragma once
// Where the figures go: one DIR/NAME.svg per fitted file, NAME from the data
// file's name, written whole or not at all.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "batch/whole_file.hpp"

namespace orvelant::batch {

// The data file's name without its folder and without ".dat" (any case,
// when something is left); "stdin" for standard input ("-").
std::string figure_stem(std::string_view source_name);

// Hands out figure names in operand order. A file gets its own stem unless
// an earlier figure has it (letter case ignored, as some file systems do);
// then the first free "STEM-2", "STEM-3", ..., never a stem that another
// operand has of its own.
class FigureNames {
 public:
  FigureNames() = default;
  explicit FigureNames(const std::vector<std::string>& source_names);

  // One more operand, after those before it.
  void add(std::string_view source_name);
  // Whether no other operand has the file's stem (letter case ignored): then
  // its figure's name is its stem whatever the files before it give, and
  // take need not be asked.
  bool is_own(std::string_view source_name) const;
  std::string take(std::string_view source_name);

 private:
  std::unordered_map<std::string, int> own_;  // operands of each stem, folded
  std::unordered_set<std::string> taken_;     // stems handed out, folded
};

struct FigureOutcome {
  bool written = false;
  std::string message;  // why not; when written under another name, a note saying so
};

// The figure folder of one run.
class FigureFolder {
 public:
  // Made before any figure is written: the mode of new figures is read here, once.
  FigureFolder(std::filesystem::path dir, FigureNames names)
      : dir_(std::move(dir)), names_(std::move(names)), new_mode_(new_file_mode()) {}

  // Every path a figure of the run may get, before any is written: the
  // names handed out should every file be fitted (a refused file only lets
  // later ones take names of this list earlier). source_name(i) is the i-th
  // of the n files the names were made for.
  template <class SourceName>
  std::vector<std::filesystem::path> possible_paths(std::size_t n, SourceName source_name) const {
    FigureNames all = names_;
    std::vector<std::filesystem::path> paths;
    paths.reserve(n);
    for (std::size_t i = 0; i < n; ++i) paths.push_back(dir_ / (all.take(source_name(i)) + ".svg"));
    return paths;
  }

  // Creates the folder; the reason when it cannot be had.
  std::optional<std::string> prepare() const;

  // Whether the file's figure has its stem for a name, whatever comes before it.
  bool name_is_its_own(std::string_view source_name) const { return names_.is_own(source_name); }
  // Writes such a figure; any thread, in any order.
  FigureOutcome write_own(std::string_view source_name, std::string_view svg) const;
  // Writes the next fitted file's figure, in operand order.
  FigureOutcome write(std::string_view source_name, std::string_view svg);

 private:
  std::filesystem::path dir_;
  FigureNames names_;
  unsigned new_mode_;  // of a figure made new
};

// Creates the folder and any missing parents; the reason when there is no
// folder of that name afterwards.
std::optional<std::string> make_figure_folder(const std::filesystem::path& dir);

}  // namespace orvelant::batch
