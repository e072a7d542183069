#include "batch/output_sinks.hpp"

#include <ostream>
#include <system_error>

#include "batch/result_text.hpp"

namespace orvelant::batch {

ResultOutput::ResultOutput(const std::string& path, std::ostream& standard_output)
    : standard_output_(standard_output) {
  if (!path.empty()) file_.emplace(std::filesystem::path(path));
}

std::optional<std::string> ResultOutput::open() { return file_ ? file_->open() : std::nullopt; }

std::ostream& ResultOutput::stream() { return file_ ? file_->stream() : standard_output_; }

std::optional<std::string> ResultOutput::finish() {
  if (file_) return file_->commit();
  standard_output_.flush();
  return std::nullopt;
}

namespace {

namespace fs = std::filesystem;

// One file, whatever names lead to it; for files that are not there yet,
// the same place.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  const bool a_there = fs::exists(a, ea);
  const bool b_there = fs::exists(b, eb);
  if (a_there && b_there) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
  }
  if (a_there || b_there) return false;
  // Folders that may not be there yet either: their names, links followed
  // as far as they lead.
  std::error_code ec;
  const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
  const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return !ec && ca == cb;
}

}  // namespace

std::optional<std::string> output_clash(const fs::path& output, const std::vector<std::string>& inputs,
                                        const std::vector<fs::path>& figures) {
  for (const std::string& in : inputs) {
    if (!in.empty() && same_file(output, fs::path(in))) return "is the data file " + in;
  }
  for (const fs::path& f : figures) {
    if (same_file(output, f)) return "is where a figure goes, " + f.string();
  }
  return std::nullopt;
}

void ProgressLine::say(std::string_view line) {
  if (shown_) clear();
  // Names in the line come from file names, which may hold line feeds.
  err_ << escaped_text(line) << "\n";
}

void ProgressLine::advance(bool refused) {
  ++done_;
  if (refused) ++refused_;
  if (shown_) err_ << '\r' << done_ << '/' << total_ << " files, " << refused_ << " refused" << std::flush;
}

void ProgressLine::finish() {
  if (shown_) clear();
}

void ProgressLine::clear() { err_ << '\r' << std::string(60, ' ') << '\r' << std::flush; }

}  // namespace orvelant::batch
