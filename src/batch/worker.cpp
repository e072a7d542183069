#include "batch/worker.hpp"

#include <exception>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <system_error>

#include "batch/profile.hpp"
#include "batch/result_text.hpp"
#include "batch/svg_figure.hpp"
#include "data/table.hpp"
#include "io/csv_reader.hpp"
#include "io/directory_listing.hpp"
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
    std::string tail = stem.substr(stem.size() - 4);
    for (char& c : tail) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (tail == ".csv" || tail == ".tsv") stem.resize(stem.size() - 4);
  }
  if (stem == "-") stem = "stdin";
  for (const auto& [column, value] : g.group) stem += "-" + file_name_part(column + "=" + value);
  return stem;
}

namespace {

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
  o.inhibitor_use = tables.model == 0 ? InhibitorUse::IfPresent
                    : catalogue_model(tables.model).nxvar >= 2 ? InhibitorUse::Needed
                                                               : InhibitorUse::Unused;
  return o;
}

// A table's groups as jobs; a refusal of the whole table as one job; a usage error.
std::optional<std::string> add_table(const std::string& op, std::istream& in, bool from_stdin,
                                     const TableConfig& tables, std::vector<Job>& jobs) {
  std::ifstream file;
  if (!from_stdin) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(op), ec)) {
      jobs.push_back({{op, op, std::nullopt}, fs::exists(fs::path(op), ec) ? "it is not a regular file"
                                                                          : "the file does not exist", {}, op});
      return std::nullopt;
    }
    file.open(fs::path(op), std::ios::binary);
    if (!file) {
      jobs.push_back({{op, op, std::nullopt}, "cannot be opened", {}, op});
      return std::nullopt;
    }
  }
  CsvReader reader(stream_source(from_stdin ? in : file));
  const TableRead read = read_table(reader, table_options(tables));
  if (const auto* p = std::get_if<TableProblem>(&read)) {
    if (p->kind == TableProblem::Kind::Usage) return op + ": " + p->message;
    jobs.push_back({{op, op, std::nullopt}, p->message, {}, op});
    return std::nullopt;
  }
  const Table& table = std::get<Table>(read);
  if (table.groups.empty()) jobs.push_back({{op, op, std::nullopt}, "the table has no data rows", {}, op});
  for (const TableGroup& g : table.groups) {
    auto job = std::make_shared<TableGroupJob>();
    for (std::size_t k = 0; k < g.key.size(); ++k) job->group.emplace_back(table.by[k], g.key[k]);
    job->s = g.s;
    job->i = g.i;
    job->v = g.v;
    job->sd = g.sd;
    job->left_out = g.left_out;
    const std::string figure = group_figure_name(op, *job);
    jobs.push_back({{op, op, std::nullopt}, std::nullopt, std::move(job), figure});
  }
  return std::nullopt;
}

}  // namespace

Operands expand_operands(const std::vector<std::string>& operands, std::istream& in, const TableConfig& tables) {
  Operands result;
  std::vector<Job>& jobs = result.jobs;
  bool stdin_used = false;
  for (const std::string& op : operands) {
    if (is_table_operand(op, tables) && !(op != "-" && fs::is_directory(fs::path(op)))) {
      if (op == "-" && stdin_used) {
        jobs.push_back({{"-", "", std::nullopt}, "standard input was already read", {}, "-"});
        continue;
      }
      stdin_used = stdin_used || op == "-";
      if (auto usage = add_table(op, in, op == "-", tables, jobs)) {
        result.usage = usage;
        return result;
      }
      continue;
    }
    if (op == "-") {
      Job j{{"-", "", std::nullopt}, std::nullopt};
      if (stdin_used) {
        j.refusal = "standard input was already read";
      } else {
        stdin_used = true;
        j.source.text = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      }
      j.figure_name = "-";
      jobs.push_back(std::move(j));
      continue;
    }
    std::error_code ec;
    if (fs::is_directory(fs::path(op), ec)) {
      const std::vector<std::string> names = list_data_files(fs::path(op));
      if (names.empty()) jobs.push_back({{op, op, std::nullopt}, "the folder holds no *.dat files", {}, op});
      for (const std::string& n : names) {
        const std::string path = (fs::path(op) / n).string();
        jobs.push_back({{path, path, std::nullopt}, std::nullopt, {}, path});
      }
      continue;
    }
    jobs.push_back({{op, op, std::nullopt}, std::nullopt, {}, op});
  }
  return result;
}

FileResult Worker::result_of(const Job& job) const {
  FileResult r;
  FileOutcome& o = r.outcome;
  if (job.refusal) {
    o.name = job.source.name;
    o.message = *job.refusal;
  } else {
    try {
      if (job.group && config_.compare) {
        GroupComparison g = compare_table_group(job.source.name, *job.group, config_.tables, writer_.wants_report_text());
        o = std::move(g.outcome);
        r.comparison = std::move(g.comparison);
      } else {
        o = job.group ? fit_table_group(job.source.name, *job.group, config_.tables, writer_.wants_report_text())
                      : fit_source(job.source, writer_.wants_report_text());
      }
      if (config_.profile && o.fitted) o.profile = profile_limits_restarting(o.read, o.mb, o.result);
    } catch (const std::exception& e) {
      o = FileOutcome{};
      o.name = job.source.name;
      if (job.group) o.group = job.group->group;
      o.message = std::string("could not be fitted: ") + e.what();
    }
  }
  if (config_.compare && !r.comparison) r.comparison = compare_models(o);
  return r;
}

FileWork Worker::operator()(const Job& job) const {
  const FileResult r = result_of(job);
  FileWork w{writer_.render(r), r.outcome.fitted, shown_name(r.outcome), r.outcome.message, {}, job.figure_name};
  if (!config_.svg_dir.empty() && r.outcome.fitted) {
    const FigureOptions figure{config_.log_x};
    w.figure = r.comparison ? comparison_figure(r.outcome, *r.comparison, config_.rivals, figure)
                            : svg_figure(r.outcome, figure);
  }
  return w;
}

}  // namespace orvelant::batch
