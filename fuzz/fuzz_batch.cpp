// orvelant-batch in-process on arguments and a folder of data files that the
// input makes: typed lines are the arguments (a relative path names a place
// in that folder, and so does one beginning with "/", and
// no argument may lead out of it; what follows -o or --svg is always a place
// in the folder). Each
// input runs twice on the same folder, with one job and with four, and the target checks what a
// user relies on: the exit status is 0, 1 or 2; both runs give the same
// bytes, on standard output, the error stream and in every file written; no
// temporary file is left and nothing is written outside the folder; CSV
// records all have the header's number of fields; JSON parses.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_run.hpp"
#include "fuzz_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace fuzz = orvelant::fuzz;

// Files below dir (links not followed) with their bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    files[fs::relative(it->path(), dir).generic_string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return files;
}

// An argument that could lead out of the folder loses its separators.
std::string kept_inside(std::string arg, const std::string& root) {
  bool escapes = arg.find('\\') != std::string::npos || arg.find('\0') != std::string::npos;
  if (!arg.empty() && arg.front() == '/') escapes = escapes || arg.compare(0, root.size(), root) != 0;
  std::istringstream parts(arg);
  for (std::string part; std::getline(parts, part, '/');) escapes = escapes || part == "..";
  if (escapes) {
    for (char& c : arg) {
      if (c == '/' || c == '\\') c = '_';
    }
    // With no separator left, ".." alone still names the folder above.
    if (arg == "..") arg = "__";
  }
  return arg;
}

// Says which promise an input broke, then stops as libFuzzer expects.
[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "fuzz_batch: %s\n", what);
  __builtin_trap();
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

bool starts(const std::string& a, std::string_view prefix) { return a.rfind(prefix, 0) == 0; }

// Fits an input may ask for. --compare fits every rival and --profile refits
// each parameter many times, so more files than these only slow the search
// down without reaching more of the program.
constexpr std::size_t kMaxFits = 4;
constexpr std::size_t kMaxFitsCompared = 2;
constexpr std::size_t kMaxFitsProfiled = 1;

// The fits an operand asks for: one, or one for each entry of a folder.
std::size_t fits_of(const std::string& operand) {
  std::error_code ec;
  if (operand.empty() || operand == "-" || !fs::is_directory(operand, ec)) return 1;
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(operand, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

// The arguments as the target passes them: no job count of the input's own
// (the target sets it), no file name joined to its option (it could not be
// put in the folder), every other word that is no option a path in the folder.
std::vector<std::string> arguments(const std::deque<std::string>& typed, const fs::path& folder,
                                   const std::string& root) {
  std::vector<std::string> args;
  bool format_value = false;
  bool path_value = false;
  bool profiled = false;
  bool compared = false;
  for (const std::string& line : typed) {
    profiled = profiled || starts(line, "--profile");
    compared = compared || starts(line, "--compare");
  }
  const std::size_t budget = profiled ? kMaxFitsProfiled : compared ? kMaxFitsCompared : kMaxFits;
  std::size_t fits = 0;
  for (const std::string& line : typed) {
    if (args.size() >= 16) break;
    // A program's arguments are C strings: what follows a NUL is not seen.
    std::string a = kept_inside(line.substr(0, line.find('\0')), root);
    // A place in the scratch folder is one in the batch folder.
    if (a.compare(0, root.size(), root) == 0 && a.compare(0, folder.string().size(), folder.string()) != 0) {
      a = folder.string() + a.substr(root.size());
    }
    const bool value_of_format = format_value;
    const bool value_is_path = path_value;
    format_value = a == "-f" || a == "--format";
    path_value = a == "-o" || a == "--output" || a == "--svg";
    // Whatever follows -o or --svg is a place to write, even "-" or "--x".
    if (value_is_path && (a.empty() || a.front() != '/')) {
      args.push_back((folder / a).string());
      continue;
    }
    if (a == "-j" || a == "--jobs" || starts(a, "--jobs=") || starts(a, "-j")) continue;
    if ((starts(a, "-o") && a.size() > 2) || starts(a, "--output=") || starts(a, "--svg=") ||
        (starts(a, "-q") && a.size() > 2) || (starts(a, "-f") && a.size() > 2 && !starts(a, "--"))) {
      continue;
    }
    // An absolute place to write is still the option's value, never an operand.
    const bool operand = !value_of_format && !value_is_path && (a.empty() || a == "-" || a.front() != '-');
    if (operand && !a.empty() && a != "-" && a.front() != '/') a = (folder / a).string();
    if (operand) {
      const std::size_t asked = fits_of(a);
      if (fits + asked > budget) continue;
      fits += asked;
    }
    args.push_back(std::move(a));
  }
  return args;
}

struct Run {
  int status;
  std::string out, err;
  std::map<std::string, std::string> files;
};

Run run(std::vector<std::string> args, const std::string& jobs, const fs::path& folder, const std::string& input) {
  args.insert(args.begin(), {"-j", jobs});
  std::istringstream in(input);
  std::ostringstream out, err;
  Run r;
  r.status = orvelant::batch::batch_main(args, {in, out, err, false});
  r.out = out.str();
  r.err = err.str();
  r.files = snapshot(folder);
  return r;
}

void check_csv(const std::string& text) {
  // Fields per record by RFC 4180; every record as many as the header.
  std::vector<std::size_t> fields{1};
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ',') {
      ++fields.back();
    } else if (!quoted && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      fields.push_back(1);
      ++i;
    }
  }
  if (quoted) broken("a CSV field is not closed");
  fields.pop_back();  // after the last CRLF
  for (std::size_t f : fields) {
    if (f != fields.front()) broken("a CSV record has another number of fields than the header");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path folder = fuzz::scratch_dir() / "batch";
  const std::string root = fuzz::scratch_dir().string();
  // Rows are kept few: --profile refits every parameter many times.
  const fuzz::SceneRules rules{.leading_lines_typed = true, .max_rows = 60};
  fuzz::Scene scene = fuzz::make_scene(std::string_view(reinterpret_cast<const char*>(data), size), folder, rules);
  std::vector<std::string> args = arguments(scene.typed, folder, root);
  if (args.empty()) args = {"-q", folder.string()};
  const std::string input = "1\n0.1 200\n0.001 1\n1 10000\n0.02 76\n0.06 97\n0.11 123\n0.22 159\n0.56 191\n1.10 207\n";

  const std::map<std::string, std::string> before = snapshot(folder);
  const std::set<std::string> here_before = names_in(fs::current_path());
  const std::set<std::string> scratch_before = fuzz::entries_below(fuzz::scratch_dir());
  const Run one = run(args, "1", folder, input);
  if (one.status < 0 || one.status > 2) broken("exit status outside 0 to 2");
  // The second run starts from the same folder: the first may have made files there.
  fuzz::make_scene(std::string_view(reinterpret_cast<const char*>(data), size), folder, rules);
  const Run four = run(args, "4", folder, input);
  if (four.status != one.status) broken("-j 4 gives another exit status than -j 1");
  if (four.out != one.out) broken("-j 4 gives other results than -j 1");
  if (four.err != one.err) {
    std::fprintf(stderr, "-- with -j 1:\n%s-- with -j 4:\n%s", one.err.c_str(), four.err.c_str());
    broken("-j 4 gives another error stream than -j 1");
  }
  if (four.files != one.files) broken("-j 4 writes other files than -j 1");
  for (const auto& [name, bytes] : one.files) {
    // A file the run made: never a temporary one left behind. Only the
    // writer's own names count: a figure of a data file named "x.tmp-y.dat"
    // holds ".tmp" too.
    const std::string base = fs::path(name).filename().string();
    const bool temporary = base.rfind(".orvelant-batch-", 0) == 0 && base.size() >= 4 &&
                           base.compare(base.size() - 4, 4, ".tmp") == 0;
    if (!before.count(name) && temporary) broken("a temporary file was left");
  }
  for (const std::string& e : fuzz::entries_below(fuzz::scratch_dir())) {
    // Whatever is new in the scratch folder is inside the batch folder.
    if (!scratch_before.count(e) && e.rfind("batch/", 0) != 0 && e != "batch") broken("a file outside the folder");
  }
  if (names_in(fs::current_path()) != here_before) broken("a file in the working folder");
  if (one.out.rfind("file,", 0) == 0) check_csv(one.out);
  if (one.out.rfind("[", 0) == 0 && !nlohmann::json::accept(one.out)) broken("the JSON does not parse");
  return 0;
}
