#include "batch/worker.hpp"

#include <exception>
#include <filesystem>
#include <istream>
#include <iterator>
#include <system_error>

#include "batch/profile.hpp"
#include "batch/result_text.hpp"
#include "batch/svg_figure.hpp"
#include "io/directory_listing.hpp"

namespace orvelant::batch {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::vector<Job> expand_operands(const std::vector<std::string>& operands, std::istream& in) {
  std::vector<Job> jobs;
  bool stdin_used = false;
  for (const std::string& op : operands) {
    if (op == "-") {
      Job j{{"-", "", std::nullopt}, std::nullopt};
      if (stdin_used) {
        j.refusal = "standard input was already read";
      } else {
        stdin_used = true;
        j.source.text = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      }
      jobs.push_back(std::move(j));
      continue;
    }
    std::error_code ec;
    if (fs::is_directory(fs::path(op), ec)) {
      const std::vector<std::string> names = list_data_files(fs::path(op));
      if (names.empty()) jobs.push_back({{op, op, std::nullopt}, "the folder holds no *.dat files"});
      for (const std::string& n : names) {
        const std::string path = (fs::path(op) / n).string();
        jobs.push_back({{path, path, std::nullopt}, std::nullopt});
      }
      continue;
    }
    jobs.push_back({{op, op, std::nullopt}, std::nullopt});
  }
  return jobs;
}

FileResult Worker::result_of(const Job& job) const {
  FileResult r;
  FileOutcome& o = r.outcome;
  if (job.refusal) {
    o.name = job.source.name;
    o.message = *job.refusal;
  } else {
    try {
      o = fit_source(job.source, writer_.wants_report_text());
      if (config_.profile && o.fitted) o.profile = profile_limits(o.read, o.mb, o.result);
    } catch (const std::exception& e) {
      o = FileOutcome{};
      o.name = job.source.name;
      o.message = std::string("could not be fitted: ") + e.what();
    }
  }
  if (config_.compare) r.comparison = compare_models(o);
  return r;
}

FileWork Worker::operator()(const Job& job, std::size_t index) const {
  const FileResult r = result_of(job);
  FileWork w{writer_.render(r), r.outcome.fitted, r.outcome.name, r.outcome.message, {}, std::nullopt};
  // The page shows the same figure as the figure folder.
  if ((!config_.svg_dir.empty() || !config_.report.empty()) && r.outcome.fitted) {
    const FigureOptions figure{config_.log_x};
    w.figure = r.comparison ? comparison_figure(r.outcome, *r.comparison, config_.rivals, figure)
                            : svg_figure(r.outcome, figure);
  }
  if (!config_.report.empty()) w.report = report_part(r, index, w.figure, {config_.log_x});
  return w;
}

}  // namespace orvelant::batch
