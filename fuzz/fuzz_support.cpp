#include "fuzz_support.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>

#include "io/console.hpp"

namespace orvelant::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFolderPrefix = "orvelant-fuzz-";

fs::path scratch_base() {
  std::error_code ec;
  const fs::path shm = "/dev/shm";
  if (fs::is_directory(shm, ec) && ::access(shm.c_str(), W_OK | X_OK) == 0) return shm;
  return fs::temp_directory_path();
}

// A process that crashed or was killed could not clean up: the folders of
// processes that no longer run go when the next one starts.
void remove_orphans(const fs::path& base) {
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= kFolderPrefix.size() || name.compare(0, kFolderPrefix.size(), kFolderPrefix) != 0) continue;
    const std::string digits = name.substr(kFolderPrefix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto pid = static_cast<pid_t>(std::stol(digits));
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code rec;
    fs::remove_all(it->path(), rec);
  }
}

// Owns the folder: made when first asked for, removed when the process exits.
class ScratchDir {
 public:
  ScratchDir() {
    const fs::path base = scratch_base();
    remove_orphans(base);
    path_ = base / (std::string(kFolderPrefix) + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The six data files the dialogue target has always had.
constexpr std::string_view kSamples[] = {
    "1  ! MICHAELIS-MENTEN\n0.1, 200\t! INITIAL\n0.001, 1\t! LOWER\n1, 10000\t! UPPER\n"
    "0.02 76\n0.06 97\n0.11 123\n0.22 159\n0.56 191\n1.10 207\n\nfree text after the rows\n",
    "2\n1.0 100 1.0\n0.01 1 -3\n10 1000 3\n0 5\n0.5 40\n1 60\n2 80\n4 90\n",
    "4\n100.0, 100.0, 100.0\t! INITIAL\n0.10, 0.10, 0.10\t!LOWER\n1.0E3, 1.0E3, 1.0E3\t!UPPER\n"
    "50 0 0.032\n100 0 0.055\n200 0 0.080\n50 100 0.017\n100 100 0.028\n200 100 0.045\n",
    "7\n1 2\n0 0\n9 9\n1 1\n",
    "1\n1 2\n0 0\n9 9\n1 1\n! a comment line inside the rows\n",
    "1\n1 2\n0 0\n9 9\n",
};
constexpr std::string_view kSampleNames[] = {"mm1.dat",    "hill2.dat",   "ncomp4.dat",
                                             "model7.dat", "comment.dat", "norows.dat"};

// Typed lines longer than this are cut by the program before it takes them as a name.
constexpr std::size_t kTypedLength = 80;
// Bytes the generators of one file may write, whatever its rows hold.
constexpr std::size_t kMaxGeneratedBytes = 256 * 1024;

struct Line {
  std::string_view text;  // without its line feed
  std::size_t begin = 0;  // offset of the line in the input
  std::size_t end = 0;    // offset after its line feed
};

std::vector<Line> lines_of(std::string_view input) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t lf = input.find('\n', start);
    const std::size_t stop = lf == std::string_view::npos ? input.size() : lf;
    lines.push_back({input.substr(start, stop - start), start, lf == std::string_view::npos ? stop : stop + 1});
    start = lines.back().end;
  }
  return lines;
}

// An entry directive ("%f NAME") or "%k"; "%r" lines belong to a file's bytes.
bool is_directive(std::string_view line) {
  return line.size() >= 2 && line[0] == '%' &&
         std::string_view("fdlpk012345").find(line[1]) != std::string_view::npos &&
         (line.size() == 2 || line[2] == ' ');
}

std::string_view argument(std::string_view line) { return line.size() > 3 ? line.substr(3) : std::string_view(); }

// Whether a relative path taken from a folder depth levels below the scratch
// folder stays inside it. Counting the parts of the name is enough because
// the scene's links never lead to a place above themselves.
bool stays_inside(std::string_view name, int depth) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    const std::string_view part = name.substr(start, slash - start);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = slash + 1;
  }
  return true;
}

// The entry a scene name stands for, or nothing for a name no entry of the
// folder can carry.
std::optional<fs::path> entry_path(const fs::path& folder, std::string name) {
  std::replace(name.begin(), name.end(), '\x01', '\n');
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) return std::nullopt;
  // Counted from the folder itself: no part may climb out of it.
  if (!stays_inside(name, 0)) return std::nullopt;
  return folder / fs::path(name);
}

// A link target that leads down from the link's folder: names only, no "."
// or "..", so that no path through links ends above where it would without them.
bool leads_down(std::string_view target) {
  if (target.empty() || target.front() == '/' || target.find('\0') != std::string_view::npos) return false;
  bool named = false;
  std::size_t start = 0;
  while (start <= target.size()) {
    std::size_t slash = target.find('/', start);
    if (slash == std::string_view::npos) slash = target.size();
    const std::string_view part = target.substr(start, slash - start);
    if (part == "." || part == "..") return false;
    named = named || !part.empty();
    start = slash + 1;
  }
  return named;
}

char varying_digit(std::size_t row, std::size_t pos) {
  std::uint64_t h = row * 0x9E3779B97F4A7C15ull ^ (pos + 1) * 0xBF58476D1CE4E5B9ull;
  h ^= h >> 31;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 29;
  return static_cast<char>('0' + h % 10);
}

// A file's bytes with each "%r COUNT" line and the pattern after it written out.
std::string expand_rows(std::string_view body, std::size_t max_rows) {
  std::string out;
  std::size_t rows_left = max_rows;
  const std::vector<Line> lines = lines_of(body);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view text = lines[i].text;
    if (!(text.size() >= 2 && text[0] == '%' && text[1] == 'r' && (text.size() == 2 || text[2] == ' '))) {
      out += body.substr(lines[i].begin, lines[i].end - lines[i].begin);
      continue;
    }
    std::size_t count = 0;
    for (char c : argument(text)) {
      if (c < '0' || c > '9') break;
      count = std::min<std::size_t>(count * 10 + static_cast<std::size_t>(c - '0'), max_rows);
    }
    count = std::min(count, rows_left);
    rows_left -= count;
    if (++i >= lines.size()) break;
    const std::string_view pattern = lines[i].text;
    for (std::size_t row = 1; row <= count && out.size() < kMaxGeneratedBytes; ++row) {
      for (std::size_t pos = 0; pos < pattern.size(); ++pos) {
        if (pattern[pos] == '#')
          out += std::to_string(row);
        else if (pattern[pos] == '$')
          out += varying_digit(row, pos);
        else
          out += pattern[pos];
      }
      out += '\n';
    }
  }
  return out;
}

void make_entry(char kind, const fs::path& path, std::string_view body, const SceneRules& rules) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // Opening a named pipe for writing would wait for a reader that never comes.
  const fs::file_status existing = fs::status(path, ec);
  const bool writable = !fs::exists(existing) || fs::is_regular_file(existing);
  switch (kind) {
    case 'f':
      if (writable) write_file(path, expand_rows(body, rules.max_rows));
      break;
    case 'd': fs::create_directories(path, ec); break;
    case 'l': {
      const std::string_view target = body.substr(0, std::min(body.find('\n'), body.size()));
      if (leads_down(target)) fs::create_symlink(fs::path(std::string(target)), path, ec);
      break;
    }
    case 'p': ::mkfifo(path.c_str(), 0600); break;
    default: {
      const auto k = static_cast<std::size_t>(kind - '0');
      if (k < std::size(kSamples) && writable) write_file(path, kSamples[k]);
      break;
    }
  }
}

// A typed line with its "/" paths put inside the scratch folder.
std::string keep_inside(std::string line, const std::string& root, int depth) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first != std::string::npos && line[first] == '/') line.insert(first, root);
  // The name the program will make of the line: its first characters, without
  // the blanks and tabs before them or the blanks after them.
  std::string_view name = std::string_view(line).substr(0, kTypedLength);
  name.remove_prefix(std::min(name.find_first_not_of(" \t"), name.size()));
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  bool inside = false;
  if (!name.empty() && name.front() == '/') {
    inside = name.substr(0, root.size()) == root && (name.size() == root.size() || name[root.size()] == '/') &&
             stays_inside(name.substr(root.size()), 0);
  } else {
    inside = stays_inside(name, depth);
  }
  if (!inside) std::replace(line.begin(), line.end(), '/', '_');
  return line;
}

}  // namespace

const fs::path& scratch_dir() {
  static const ScratchDir dir;
  return dir.path();
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> split_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  for (const Line& line : lines_of(bytes)) lines.emplace_back(line.text);
  return lines;
}

std::uint8_t Bytes::byte() {
  if (size_ == 0) return 0;
  --size_;
  return *data_++;
}

double Bytes::real() {
  unsigned char raw[sizeof(double)] = {};
  for (auto& b : raw) b = byte();
  double v;
  std::memcpy(&v, raw, sizeof v);
  return v;
}

long long Bytes::integer() {
  unsigned char raw[sizeof(long long)] = {};
  for (auto& b : raw) b = byte();
  long long v;
  std::memcpy(&v, raw, sizeof v);
  return v;
}

std::string Bytes::text(std::size_t max_len) {
  std::size_t n = std::min<std::size_t>(byte() % (max_len + 1), size_);
  std::string s(reinterpret_cast<const char*>(data_), n);
  data_ += n;
  size_ -= n;
  return s;
}

std::string_view Bytes::rest() {
  std::string_view s(reinterpret_cast<const char*>(data_), size_);
  data_ += size_;
  size_ = 0;
  return s;
}

void write_samples(const fs::path& folder) {
  for (std::size_t k = 0; k < std::size(kSamples); ++k) write_file(folder / kSampleNames[k], kSamples[k]);
}

Scene make_scene(std::string_view input, const fs::path& folder, const SceneRules& rules) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);

  Scene scene;
  const std::vector<Line> lines = lines_of(input);
  std::size_t i = 0;
  while (i < lines.size() && !is_directive(lines[i].text)) ++i;
  const std::string_view leading = input.substr(0, i < lines.size() ? lines[i].begin : input.size());
  if (rules.leading_lines_typed) {
    for (std::string& line : split_lines(leading)) scene.typed.push_back(std::move(line));
    scene.typed_given = !leading.empty();
  } else if (!leading.empty()) {
    write_file(folder / "fuzz.dat", expand_rows(leading, rules.max_rows));
  }

  while (i < lines.size()) {
    const std::string_view directive = lines[i].text;
    std::size_t next = i + 1;
    if (directive[1] == 'k') {
      scene.typed.clear();
      for (std::string& line : split_lines(input.substr(lines[i].end))) scene.typed.push_back(std::move(line));
      scene.typed_given = true;
      break;
    }
    while (next < lines.size() && !is_directive(lines[next].text)) ++next;
    const std::size_t body_end = next < lines.size() ? lines[next].begin : input.size();
    const std::string_view body = input.substr(lines[i].end, body_end - lines[i].end);
    scene.entries_given = true;
    if (auto path = entry_path(folder, std::string(argument(directive)))) make_entry(directive[1], *path, body, rules);
    i = next;
  }

  const fs::path& root = scratch_dir();
  const fs::path below = folder.lexically_relative(root);
  const auto depth = static_cast<int>(std::distance(below.begin(), below.end()));
  for (std::string& line : scene.typed) line = keep_inside(std::move(line), root.string(), depth);
  scene.entries = entries_below(folder);
  return scene;
}

std::set<std::string> entries_below(const fs::path& dir) {
  std::set<std::string> entries;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    entries.insert(it->path().lexically_relative(dir).string());
  }
  return entries;
}

void check_run_end(int status, const MemoryConsole& console, const Scene& scene, const fs::path& folder) {
  const std::string& err = console.err();
  if (status == 0) {
    constexpr std::string_view kEndPrompt = "Press <enter> to quit: ";
    const std::string& out = console.out();
    if (!err.empty() || out.size() < kEndPrompt.size() ||
        out.compare(out.size() - kEndPrompt.size(), kEndPrompt.size(), kEndPrompt) != 0) {
      __builtin_trap();
    }
  } else if (err.empty() || err.back() != '\n' || err.find('\n') != err.size() - 1) {
    __builtin_trap();
  }
  std::set<std::string> after = entries_below(folder);
  after.erase("DirContents.txt");
  std::set<std::string> before = scene.entries;
  before.erase("DirContents.txt");
  // The listing replaces whatever stood at its name and writes nowhere
  // else: not where a link there led, not into a file it shared.
  if (after != before) __builtin_trap();
}

}  // namespace orvelant::fuzz
