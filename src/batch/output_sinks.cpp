#include "batch/output_sinks.hpp"

#include <ostream>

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

void ProgressLine::say(std::string_view line) {
  if (shown_) clear();
  err_ << line << "\n";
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
