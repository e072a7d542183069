/*
 * Turns data file names into figure names and writes each figure as a .svg in the run's folder.
 * FigureNames first counts the case-folded stems of the operands, and take then hands out names
 * checked against those counts and the names already given. Writing has two paths: write_own uses
 * the bare stem and changes no state, while write goes through take, so the order of its calls
 * decides who gets which name.
 */
#include "batch/figure_files.hpp"

#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>

#include "io/text_helpers.hpp"

namespace orvelant::batch {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::string figure_stem(std::string_view source_name) {
  if (source_name == "-") return "stdin";
#ifdef _WIN32
  const std::size_t slash = source_name.find_last_of("/\\");
#else
  const std::size_t slash = source_name.find_last_of('/');
#endif
  std::string stem(slash == std::string_view::npos ? source_name : source_name.substr(slash + 1));
  // The strict size test keeps a file called just ".dat" from losing its whole name; "run.DAT"
  // gives "run".
  if (stem.size() > 4 && lowercase(stem.substr(stem.size() - 4)) == ".dat") stem.resize(stem.size() - 4);
  // Empty when the name ends in a slash.
  return stem.empty() ? "unnamed" : stem;
}

FigureNames::FigureNames(const std::vector<std::string>& source_names) {
  for (const std::string& n : source_names) add(n);
}

void FigureNames::add(std::string_view source_name) { ++own_[lowercase(figure_stem(source_name))]; }

// A numbered name is never another operand's stem, so a stem that only one
// operand has is taken by no one else.
bool FigureNames::is_own(std::string_view source_name) const {
  const auto it = own_.find(lowercase(figure_stem(source_name)));
  return it != own_.end() && it->second == 1;
}

std::string FigureNames::take(std::string_view source_name) {
  const std::string stem = figure_stem(source_name);
  std::string name = stem;
  // k = 1 is the bare stem, which may be in own_ since it is this operand's own. Numbered names
  // must also miss own_: for operands a, a, a-2 the second gets a-3, leaving a-2 to the third.
  int k = 1;
  while (taken_.count(lowercase(name)) || (k > 1 && own_.count(lowercase(name)) > 0)) name = stem + "-" + std::to_string(++k);
  taken_.insert(lowercase(name));
  return name;
}

std::optional<std::string> make_figure_folder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::error_code is_ec;
  // The state of the path decides, not ec; ec only supplies the reason when nothing is there.
  if (fs::is_directory(dir, is_ec)) return std::nullopt;
  if (fs::exists(dir, is_ec)) return std::string("is not a folder");
  return "cannot be created" + (ec ? ": " + ec.message() : std::string());
}

std::optional<std::string> FigureFolder::prepare() const { return make_figure_folder(dir_); }

// Leaves names_ untouched, so it fits only a source for which name_is_its_own holds.
FigureOutcome FigureFolder::write_own(std::string_view source_name, std::string_view svg) const {
  const std::string stem = figure_stem(source_name);
  if (auto why = write_whole_file(dir_ / (stem + ".svg"), svg, new_mode_)) {
    return {false, "the figure " + (dir_ / (stem + ".svg")).string() + " " + *why};
  }
  return {true, {}};
}

FigureOutcome FigureFolder::write(std::string_view source_name, std::string_view svg) {
  // The name is used up even if the write below fails.
  const std::string stem = names_.take(source_name);
  const std::string path = (dir_ / (stem + ".svg")).string();
  if (auto why = write_whole_file(dir_ / (stem + ".svg"), svg, new_mode_)) {
    return {false, "the figure " + path + " " + *why};
  }
  if (stem == figure_stem(source_name)) return {true, {}};
  return {true,
          "its figure is " + path + ", as an earlier file's figure has the name " + figure_stem(source_name) + ".svg"};
}

}  // namespace orvelant::batch
