#pragma once
// Pieces shared by the fuzz targets: a scratch folder for the process, the
// records of a fuzz input, and the folder-and-keystrokes scene that the
// whole-run targets decode from their input.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvelant {
class MemoryConsole;
}

namespace orvelant::fuzz {

// A folder of its own for this process, on a memory-backed file system when
// there is one (so that writing the inputs costs no disk), else in the
// temporary directory. Removed when the process ends.
const std::filesystem::path& scratch_dir();

// Writes a file of the folder with exactly these bytes.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// The input cut at every line feed, as the console and the reader see lines.
std::vector<std::string> split_lines(std::string_view bytes);

// Takes values off the front of the input; runs dry into zeros.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte();
  double real();
  long long integer();
  std::string text(std::size_t max_len);
  std::string_view rest();

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A whole run's folder and typed lines, decoded from a line-based input:
//
//   %f NAME    a regular file; the lines up to the next directive are its bytes
//   %0 NAME    one of six prepared data files (%0 to %5)
//   %d NAME    a folder
//   %l NAME    a symbolic link to the path on the next line: names only, no
//              "." or "..", so it leads down from the link's folder
//   %p NAME    a named pipe
//   %k         every line after this one is typed at the console
//   %r COUNT   inside a file: the next line stands for COUNT rows, "#" in it
//              becoming the row number and "$" a digit that varies by row
//
// Names may hold blanks and "/" (entries in sub-folders); byte 01 stands for
// a line feed. Names that would leave the folder are dropped. A typed line
// whose first non-blank is "/" names a path from the scratch folder; typed
// paths that would lead out of it lose their "/".
struct Scene {
  std::deque<std::string> typed;
  bool typed_given = false;       // a %k, or typed lines before any directive
  bool entries_given = false;     // any entry directive
  std::set<std::string> entries;  // what the folder holds once made
};

struct SceneRules {
  // Lines before the first directive: typed lines, or the bytes of "fuzz.dat".
  bool leading_lines_typed = true;
  // Rows the generators of one file may write in all.
  std::size_t max_rows = 0;
};

// Empties the folder (a sub-folder of scratch_dir()) and makes the scene's entries in it.
Scene make_scene(std::string_view input, const std::filesystem::path& folder, const SceneRules& rules);

// The prepared data files of %0 to %5, in that order.
void write_samples(const std::filesystem::path& folder);

// Every entry below dir, relative to it; symbolic links are not followed.
std::set<std::string> entries_below(const std::filesystem::path& dir);

// What a user relies on at the end of every whole run (aborts otherwise):
// status 0 comes with an empty error stream and the end prompt last on the
// screen, any other status with one line on the error stream; and the run
// wrote nothing in its folder but its listing file.
void check_run_end(int status, const MemoryConsole& console, const Scene& scene, const std::filesystem::path& folder);

}  // namespace orvelant::fuzz
