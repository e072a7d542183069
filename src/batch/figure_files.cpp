#include "batch/figure_files.hpp"

#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>

namespace orvelant::batch {
namespace {

namespace fs = std::filesystem;

std::string folded(std::string_view s) {
  std::string f(s);
  for (char& c : f) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return f;
}

std::string system_reason(int err) { return err ? ": " + std::generic_category().message(err) : std::string(); }

}  // namespace

std::string figure_stem(std::string_view source_name) {
  if (source_name == "-") return "stdin";
#ifdef _WIN32
  const std::size_t slash = source_name.find_last_of("/\\");
#else
  const std::size_t slash = source_name.find_last_of('/');
#endif
  std::string stem(slash == std::string_view::npos ? source_name : source_name.substr(slash + 1));
  if (stem.size() > 4 && folded(stem.substr(stem.size() - 4)) == ".dat") stem.resize(stem.size() - 4);
  return stem.empty() ? "unnamed" : stem;
}

FigureNames::FigureNames(const std::vector<std::string>& source_names) {
  for (const std::string& n : source_names) own_.insert(folded(figure_stem(n)));
}

std::string FigureNames::take(std::string_view source_name) {
  const std::string stem = figure_stem(source_name);
  std::string name = stem;
  int k = 1;
  while (taken_.count(folded(name)) || (k > 1 && own_.count(folded(name)))) name = stem + "-" + std::to_string(++k);
  taken_.insert(folded(name));
  return name;
}

std::optional<std::string> make_figure_folder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::error_code is_ec;
  if (fs::is_directory(dir, is_ec)) return std::nullopt;
  if (fs::exists(dir, is_ec)) return std::string("is not a folder");
  return "cannot be created" + (ec ? ": " + ec.message() : std::string());
}

std::optional<std::string> write_whole_file(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return std::string("is a folder");
  std::random_device rd;
  fs::path temp;
  std::ofstream out;
  for (int attempt = 0; attempt < 16 && temp.empty(); ++attempt) {
    fs::path candidate = path;
    candidate += ".tmp" + std::to_string(rd() % 1000000u);
    if (fs::exists(candidate, ec)) continue;
    errno = 0;
    out.open(candidate, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot be created" + system_reason(errno);
    temp = candidate;
  }
  if (temp.empty()) return std::string("cannot be created");
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out.fail()) {
    fs::remove(temp, ec);
    return std::string("could not be written in full");
  }
  fs::rename(temp, path, ec);
  if (ec) {
    // Some systems will not rename over an existing file.
    std::error_code rm;
    fs::remove(path, rm);
    ec.clear();
    fs::rename(temp, path, ec);
  }
  if (ec) {
    std::error_code rm;
    fs::remove(temp, rm);
    return "could not be put in place: " + ec.message();
  }
  return std::nullopt;
}

std::optional<std::string> FigureFolder::prepare() const { return make_figure_folder(dir_); }

FigureOutcome FigureFolder::write(std::string_view source_name, std::string_view svg) {
  const std::string stem = names_.take(source_name);
  const std::string path = (dir_ / (stem + ".svg")).string();
  if (auto why = write_whole_file(dir_ / (stem + ".svg"), svg)) return {false, "the figure " + path + " " + *why};
  if (stem == figure_stem(source_name)) return {true, {}};
  return {true,
          "its figure is " + path + ", as an earlier file's figure has the name " + figure_stem(source_name) + ".svg"};
}

}  // namespace orvelant::batch
