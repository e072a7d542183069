#pragma once
// Where the figures go: one DIR/NAME.svg per fitted file, NAME from the data
// file's name, written whole or not at all.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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
  explicit FigureNames(const std::vector<std::string>& source_names);

  std::string take(std::string_view source_name);

 private:
  std::set<std::string> own_;    // every operand's stem, folded
  std::set<std::string> taken_;  // stems handed out, folded
};

struct FigureOutcome {
  bool written = false;
  std::string message;  // why not; when written under another name, a note saying so
};

// The figure folder of one run.
class FigureFolder {
 public:
  FigureFolder(std::filesystem::path dir, const std::vector<std::string>& source_names)
      : dir_(std::move(dir)), sources_(source_names), names_(source_names) {}

  // Every path a figure of the run may get: the names handed out should
  // every file be fitted (a refused file only lets later ones take names
  // of this list earlier).
  std::vector<std::filesystem::path> possible_paths() const;

  // Creates the folder; the reason when it cannot be had.
  std::optional<std::string> prepare() const;

  // Writes the next fitted file's figure, in operand order.
  FigureOutcome write(std::string_view source_name, std::string_view svg);

 private:
  std::filesystem::path dir_;
  std::vector<std::string> sources_;
  FigureNames names_;
};

// Creates the folder and any missing parents; the reason when there is no
// folder of that name afterwards.
std::optional<std::string> make_figure_folder(const std::filesystem::path& dir);

}  // namespace orvelant::batch
