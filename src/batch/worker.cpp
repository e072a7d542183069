#include "batch/worker.hpp"

#include <exception>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <system_error>

#include "batch/profile.hpp"
#include "batch/result_text.hpp"
#include "batch/svg_figure.hpp"

namespace orvelant::batch {
namespace {

namespace fs = std::filesystem;

}  // namespace

void JobList::add_path(std::string_view path) {
  names_.push_back(path);
  last_ = names_.size();
}

void JobList::add_refusal(std::string_view name, std::string why) {
  refusals_.emplace(names_.size(), std::move(why));
  add_path(name);
}

void JobList::add_standard_input(std::string text) {
  stdin_index_ = names_.size();
  stdin_text_ = std::move(text);
  add_path("-");
}

void JobList::keep_part(int k, int n) {
  const std::size_t total = names_.size();
  const auto bound = [&](int part) {
    return static_cast<std::size_t>(static_cast<unsigned long long>(total) * static_cast<unsigned>(part) /
                                    static_cast<unsigned>(n));
  };
  first_ = bound(k - 1);
  last_ = bound(k);
}

Job JobList::operator[](std::size_t i) const {
  const std::size_t at = first_ + i;
  const std::string name(names_[at]);
  if (auto r = refusals_.find(at); r != refusals_.end()) return {{name, name, std::nullopt}, r->second};
  if (stdin_index_ == at) return {{name, "", stdin_text_}, std::nullopt};
  return {{name, name, std::nullopt}, std::nullopt};
}

void OperandExpansion::add(const std::string& op) {
  if (op == "-") {
    if (stdin_used_) {
      jobs_.add_refusal(op, "standard input was already read");
    } else {
      stdin_used_ = true;
      jobs_.add_standard_input(std::string((std::istreambuf_iterator<char>(in_)), std::istreambuf_iterator<char>()));
    }
    return;
  }
  std::error_code ec;
  if (fs::is_directory(fs::path(op), ec)) {
    const NameList names = data_file_names(fs::path(op));
    if (names.empty()) jobs_.add_refusal(op, "the folder holds no *.dat files");
    for (std::size_t i = 0; i < names.size(); ++i) jobs_.add_path((fs::path(op) / names[i]).string());
    return;
  }
  jobs_.add_path(op);
}

std::optional<std::string> OperandExpansion::read_list(const std::string& list, std::string& text) {
  if (list == "-") {
    if (stdin_used_) return "cannot be read: standard input was already read";
    stdin_used_ = true;
    text.assign(std::istreambuf_iterator<char>(in_), std::istreambuf_iterator<char>());
  } else {
    std::error_code ec;
    if (fs::is_directory(fs::path(list), ec)) return "is a folder";
    std::ifstream file(fs::path(list), std::ios::binary);
    if (!file) return "cannot be opened";
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) return "cannot be read";
  }
  return std::nullopt;
}

void OperandExpansion::add_listed(std::string_view text, bool null_separated) {
  const char end = null_separated ? '\0' : '\n';
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t stop = std::min(rest.find(end), rest.size());
    std::string_view name = rest.substr(0, stop);
    rest.remove_prefix(std::min(stop + 1, rest.size()));
    // A list written on Windows ends its lines in CR LF.
    if (!null_separated && !name.empty() && name.back() == '\r') name.remove_suffix(1);
    if (!name.empty()) add(std::string(name));
  }
}

JobList expand_operands(const std::vector<std::string>& operands, std::istream& in) {
  OperandExpansion expansion(in);
  for (const std::string& op : operands) expansion.add(op);
  return std::move(expansion.jobs());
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
      if (config_.profile && o.fitted) o.profile = profile_limits_restarting(o.read, o.mb, o.result);
    } catch (const std::exception& e) {
      o = FileOutcome{};
      o.name = job.source.name;
      o.message = std::string("could not be fitted: ") + e.what();
    }
  }
  if (config_.compare) r.comparison = compare_models(o);
  return r;
}

FileWork Worker::operator()(const Job& job) const {
  const FileResult r = result_of(job);
  FileWork w{writer_.render(r), r.outcome.fitted, r.outcome.name, r.outcome.message, {}, std::nullopt};
  if (figures_ && r.outcome.fitted) {
    const FigureOptions figure{config_.log_x};
    w.figure = r.comparison ? comparison_figure(r.outcome, *r.comparison, config_.rivals, figure)
                            : svg_figure(r.outcome, figure);
    // A name no other operand can claim is written here; a shared one waits for its turn.
    if (figures_->name_is_its_own(w.name)) {
      w.figure_written = figures_->write_own(w.name, w.figure);
      w.figure.clear();
    }
  }
  return w;
}

}  // namespace orvelant::batch
