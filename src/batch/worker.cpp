#include "batch/worker.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <new>
#include <system_error>
#include <thread>

#include "batch/profile.hpp"
#include "batch/result_text.hpp"
#include "batch/svg_figure.hpp"
#include "data/table.hpp"
#include "io/csv_reader.hpp"
#include "io/text_file.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {
namespace {

namespace fs = std::filesystem;

// A file name keeps what a file system takes: letters, digits and ._-=+ ; the rest becomes "_".
std::string file_name_part(std::string_view text) {
  std::string s;
  for (char c : text) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-' || c == '=' || c == '+';
    s += kept ? c : '_';
  }
  return s;
}

}  // namespace

std::string group_figure_name(const std::string& table, const TableGroupJob& g) {
  std::string stem = table;
  if (stem.size() > 4) {
    const std::string tail = lowercase(stem.substr(stem.size() - 4));
    if (tail == ".csv" || tail == ".tsv") stem.resize(stem.size() - 4);
  }
  if (stem == "-") stem = "stdin";
  for (const auto& [column, value] : g.group) stem += "-" + file_name_part(column + "=" + value);
  return stem;
}

namespace {

// A job built member by member: memory running out half-way through a
// nested-brace initialiser once freed strings it had not made.
Job file_job(const std::string& name, const std::string& path, std::optional<std::string> refusal,
             std::shared_ptr<const TableGroupJob> group, const std::string& figure_name) {
  Job job;
  job.source.name = name;
  job.source.path = path;
  job.refusal = std::move(refusal);
  job.group = std::move(group);
  job.figure_name = figure_name;
  return job;
}

// A refusal of the operand as a whole.
Job refused_job(const std::string& op, std::string why) { return file_job(op, op, std::move(why), {}, op); }

TableOptions table_options(const TableConfig& tables) {
  TableOptions o;
  o.delimiter = tables.delimiter;
  o.decimal_comma = tables.decimal_comma;
  o.substrate = tables.substrate;
  o.inhibitor = tables.inhibitor;
  o.rate = tables.rate;
  o.by = tables.by;
  o.wide = tables.wide;
  o.sd = tables.sd;
  if (tables.choice.chosen() && tables.choice.definition->nxvar >= 3) o.x3 = tables.x3;
  o.inhibitor_use = !tables.choice.chosen()                 ? InhibitorUse::IfPresent
                    : tables.choice.definition->nxvar >= 2 ? InhibitorUse::Needed
                                                           : InhibitorUse::Unused;
  // A law of the inhibitor alone reads its X1 from the inhibitor's column.
  if (tables.choice.x1_is_inhibitor()) {
    o.substrate = tables.inhibitor ? tables.inhibitor : tables.substrate;
    o.x1_is_inhibitor = true;
  }
  return o;
}

// A table's groups as jobs; a refusal of the whole table as one job; a usage error.
std::optional<std::string> add_table(const std::string& op, std::istream& in, bool from_stdin,
                                     const TableConfig& tables, std::vector<Job>& jobs) {
  if (tables.choice.chosen() && tables.choice.definition->nxvar >= 3 && !tables.x3) {
    return op + ": the equation reads X3: name the table's column for it with --x3";
  }
  OpenedFile file;
  if (!from_stdin) {
    file = open_regular_file(fs::path(op));
    if (!file.file) {
      jobs.push_back(refused_job(op, file.why));
      return std::nullopt;
    }
  }
  CsvReader reader(from_stdin ? stream_source(in) : file_source(file.file.get()));
  const TableRead read = read_table(reader, table_options(tables));
  if (const auto* p = std::get_if<TableProblem>(&read)) {
    if (p->kind == TableProblem::Kind::Usage) return op + ": " + p->message;
    jobs.push_back(refused_job(op, p->message));
    return std::nullopt;
  }
  const Table& table = std::get<Table>(read);
  if (table.groups.empty()) jobs.push_back(refused_job(op, "the table has no data rows"));
  for (const TableGroup& g : table.groups) {
    auto job = std::make_shared<TableGroupJob>();
    for (std::size_t k = 0; k < g.key.size(); ++k) job->group.emplace_back(table.by[k], g.key[k]);
    job->s = g.s;
    job->i = g.i;
    job->v = g.v;
    job->sd = g.sd;
    job->x3 = g.x3;
    job->left_out = g.left_out;
    const std::string figure = group_figure_name(op, *job);
    jobs.push_back(file_job(op, op, std::nullopt, std::move(job), figure));
  }
  return std::nullopt;
}

}  // namespace

void JobList::add_path(std::string_view path) {
  paths_.push_back(path);
  last_ = paths_.size();
}

void JobList::add(Job job) {
  const std::size_t at = paths_.size();
  add_path(job.figure_name);
  whole_.emplace(at, std::move(job));
}

void JobList::keep_part(int k, int n) {
  const std::size_t total = paths_.size();
  const auto bound = [&](int part) {
    return static_cast<std::size_t>(static_cast<unsigned long long>(total) * static_cast<unsigned>(part) /
                                    static_cast<unsigned>(n));
  };
  first_ = bound(k - 1);
  last_ = bound(k);
}

Job JobList::operator[](std::size_t i) const {
  const std::size_t at = first_ + i;
  if (auto w = whole_.find(at); w != whole_.end()) return w->second;
  // Member by member: an exception while one is copied must destroy only
  // those already made, which nested braces did not do reliably.
  Job job;
  job.source.name = paths_[at];
  job.source.path = job.source.name;
  job.figure_name = job.source.name;
  return job;
}

std::string_view JobList::figure_name(std::size_t i) const { return paths_[first_ + i]; }

std::optional<std::string> OperandExpansion::add(const std::string& op, std::optional<bool> folder) {
  const auto is_folder = [&] {
    std::error_code ec;
    return folder ? *folder : fs::is_directory(fs::path(op), ec);
  };
  if (is_table_operand(op, tables_) && !(op != "-" && is_folder())) {
    if (op == "-" && stdin_used_) {
      jobs_.add(file_job("-", "", "standard input was already read", {}, "-"));
      return std::nullopt;
    }
    stdin_used_ = stdin_used_ || op == "-";
    std::vector<Job> groups;
    auto usage = add_table(op, in_, op == "-", tables_, groups);
    for (Job& g : groups) jobs_.add(std::move(g));
    return usage;
  }
  if (op == "-") {
    Job j = file_job("-", "", std::nullopt, {}, "-");
    if (stdin_used_) {
      j.refusal = "standard input was already read";
    } else {
      stdin_used_ = true;
      std::string why;
      j.source.text = read_data_stream(in_, why);
      if (!j.source.text) j.refusal = why;
    }
    jobs_.add(std::move(j));
    return std::nullopt;
  }
  if (is_folder()) {
    const FolderScan scan = scan_data_files(fs::path(op));
    const NameList& names = scan.names;
    // What the folder could not give is said, never passed over in silence.
    if (scan.error) {
      jobs_.add(refused_job(op, "the folder cannot be read: " + *scan.error));
    } else if (names.empty() && scan.names_with_line_ends == 0) {
      jobs_.add(refused_job(op, "the folder holds no *.dat files"));
    }
    if (scan.names_with_line_ends > 0) {
      const int n = scan.names_with_line_ends;
      jobs_.add(refused_job(op, std::to_string(n) + (n == 1 ? " *.dat file was" : " *.dat files were") +
                                    " left out: a name holding a line end cannot be listed"));
    }
#ifdef _WIN32
    for (std::size_t i = 0; i < names.size(); ++i) jobs_.add_path((fs::path(op) / names[i]).string());
#else
    // The folder's part of every path once: a path object per name costs
    // more than the listing itself.
    std::string prefix = (fs::path(op) / "x").string();
    prefix.pop_back();
    jobs_.reserve_paths(names.size(), names.bytes() + names.size() * prefix.size());
    std::string path;
    for (std::size_t i = 0; i < names.size(); ++i) {
      path.assign(prefix).append(names[i]);
      jobs_.add_path(path);
    }
#endif
    return std::nullopt;
  }
  jobs_.add_path(op);
  return std::nullopt;
}

std::optional<std::string> OperandExpansion::read_list(const std::string& list, bool null_separated,
                                                      std::vector<std::string>& names) {
  std::ifstream file;
  if (list == "-") {
    if (stdin_used_) return "cannot be read: standard input was already read";
    stdin_used_ = true;
  } else {
    std::error_code ec;
    if (fs::is_directory(fs::path(list), ec)) return "is a folder";
    file.open(fs::path(list), std::ios::binary);
    if (!file) return "cannot be opened";
  }
  const EntriesRead read =
      read_entries(list == "-" ? in_ : file, null_separated ? '\0' : '\n', kLongestListedName,
                   [&](std::string_view name, bool) {
                     // A list written on Windows ends its lines in CR LF.
                     if (!null_separated && !name.empty() && name.back() == '\r') name.remove_suffix(1);
                     if (!name.empty()) names.emplace_back(name);
                   });
  if (read.long_entry > 0) {
    return "cannot be read: entry " + std::to_string(read.long_entry) + " is longer than " +
           std::to_string(kLongestListedName) + " bytes, longer than any file name";
  }
  if (read.failed) return "cannot be read";
  return std::nullopt;
}

namespace {

// Whether each name is a folder (-1 where it was not found out), looked up
// in parts on several threads: one thread's status calls took a third of a
// run's time over a list of 100,000 files.
std::vector<signed char> folders_among(const std::vector<std::string>& names, unsigned threads) {
  std::vector<signed char> folder(names.size(), -1);
  constexpr std::size_t kWorthThreads = 2048;
  if (threads < 2 || names.size() < kWorthThreads) return folder;
  const std::size_t parts = std::min<std::size_t>(threads, names.size() / (kWorthThreads / 4));
  // Each thread a run of names of its own, so no two write side by side.
  const auto look = [&](std::size_t part) noexcept {
    try {
      const std::size_t end = names.size() * (part + 1) / parts;
      for (std::size_t i = names.size() * part / parts; i < end; ++i) {
        std::error_code ec;
        folder[i] = fs::is_directory(fs::path(names[i]), ec) ? 1 : 0;
      }
    } catch (...) {
      // Left at -1: the expansion looks the name up itself.
    }
  };
  std::vector<std::thread> workers;
  try {
    workers.reserve(parts);
    for (std::size_t part = 1; part < parts; ++part) workers.emplace_back(look, part);
  } catch (...) {
    // Fewer threads than asked: the names they would have had stay unknown.
  }
  look(0);
  for (std::thread& t : workers) t.join();
  return folder;
}

}  // namespace

std::optional<std::string> OperandExpansion::add_listed(const std::vector<std::string>& names, unsigned threads) {
  const std::vector<signed char> folder = folders_among(names, threads);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::optional<bool> known = folder[i] < 0 ? std::nullopt : std::optional<bool>(folder[i] == 1);
    if (auto usage = add(names[i], known)) return usage;
  }
  return std::nullopt;
}

Operands expand_operands(const std::vector<std::string>& operands, std::istream& in, const TableConfig& tables) {
  OperandExpansion expansion(in, tables);
  Operands result;
  for (const std::string& op : operands) {
    result.usage = expansion.add(op);
    if (result.usage) break;
  }
  result.jobs = std::move(expansion.jobs());
  return result;
}

namespace {

// The comparison of a file's fit: the six among themselves by their
// numbers, unless a law beyond them, a user's equation or --compare-with
// makes the candidates models given by their definitions.
Comparison comparison_of(const FileOutcome& o, const BatchConfig& config) {
  const ModelChoice& choice = config.tables.choice;
  std::optional<RivalModel> own;
  if (choice.by_definition() && choice.definition) {
    own = RivalModel{choice.law ? law_key(choice.law->name) : 0, choice.law ? std::string(choice.law->name) : "equation",
                     choice.law, *choice.definition};
  } else if (!config.compare_with.empty() && o.fitted && o.read.modelno >= 1 && o.read.modelno <= kModelCount) {
    own = rival_of(rate_law(o.read.modelno), 0.0);
  }
  if (!own) return compare_models(o);
  return compare_rivals(o, *own, rivals_of(*own, config.assay.enzyme, config.compare_with));
}

}  // namespace

FileOutcome fit_job(const Job& job, const BatchConfig& config, bool want_text, bool profile,
                    const ReadyModels* ready) {
  if (job.refusal) {
    FileOutcome o;
    o.name = job.source.name;
    o.message = *job.refusal;
    return o;
  }
  if (job.group) return fit_table_group(job.source.name, *job.group, config.tables, want_text, profile);
  if (config.tables.choice.by_definition()) return fit_source_with(job.source, config.tables, want_text);
  return fit_source(job.source, want_text, ready);
}

FileResult Worker::result_of(const Job& job) const {
  FileResult r;
  FileOutcome& o = r.outcome;
  if (job.refusal) {
    o.name = job.source.name;
    o.message = *job.refusal;
  } else {
    try {
      if (job.group && config_.compare && !config_.tables.choice.by_definition()) {
        GroupComparison g =
            compare_table_group(job.source.name, *job.group, config_.tables, writer_.wants_report_text());
        o = std::move(g.outcome);
        r.comparison = std::move(g.comparison);
      } else {
        o = fit_job(job, config_, writer_.wants_report_text(), config_.profile, &ready_);
      }
      if (config_.profile && o.fitted && !o.profile) o.profile = profile_limits_restarting(o.read, o.mb, o.result);
      if (o.fitted && reports_derived(config_.assay)) {
        std::vector<std::string> names;
        for (int k = 0; k < o.read.nparam; ++k) names.push_back(parameter_name(o.read, k));
        o.derived = derived_values(names, o.mb, o.result, config_.assay);
      }
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      o = FileOutcome{};
      o.name = job.source.name;
      if (job.group) o.group = job.group->group;
      o.message = std::string("could not be fitted: ") + e.what();
    }
  }
  if (config_.compare && !r.comparison) r.comparison = comparison_of(o, config_);
  return r;
}

FileWork Worker::operator()(const Job& job, std::size_t index) const {
  try {
    const FileResult r = result_of(job);
    FileWork w{writer_.render(r),
               r.outcome.fitted,
               shown_name(r.outcome),
               r.outcome.message,
               {},
               job.figure_name,
               std::nullopt,
               {},
               false};
    if ((figures_ || !config_.report.empty()) && r.outcome.fitted) {
      const FigureOptions figure{config_.log_x};
      w.figure = r.comparison ? comparison_figure(r.outcome, *r.comparison, config_.rivals, figure)
                              : svg_figure(r.outcome, figure);
    }
    // The page shows the same figure as the figure folder.
    if (!config_.report.empty()) w.report = report_part(r, index, w.figure, {config_.log_x});
    if (!figures_) {
      w.figure.clear();
    } else if (r.outcome.fitted && figures_->name_is_its_own(w.figure_name)) {
      // A name no other job can claim is written here; a shared one waits for its turn.
      w.figure_written = figures_->write_own(w.figure_name, w.figure);
      w.figure.clear();
    }
    return w;
  } catch (const std::bad_alloc&) {
    // What was built for the file is gone by now: a refusal is small.
    FileResult refused;
    refused.outcome.name = job.source.name;
    refused.outcome.message = "out of memory reading or fitting it";
    if (config_.compare) refused.comparison = compare_models(refused.outcome);
    FileWork w{writer_.render(refused),
               false,
               shown_name(refused.outcome),
               refused.outcome.message,
               {},
               job.figure_name,
               std::nullopt,
               {},
               true};
    if (!config_.report.empty()) w.report = report_part(refused, index, w.figure, {config_.log_x});
    return w;
  }
}

}  // namespace orvelant::batch
