#include "batch/batch_run.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <thread>
#include <tuple>

#include "batch/figure_files.hpp"
#include "batch/file_digest.hpp"
#include "batch/general_run.hpp"
#include "batch/general_figure.hpp"
#include "batch/ordered_pool.hpp"
#include "batch/output_sinks.hpp"
#include "batch/plate_input.hpp"
#include "batch/result_text.hpp"
#include "batch/run_manifest.hpp"
#include "batch/whole_file.hpp"
#include "batch/worker.hpp"
#include "record/version.hpp"

namespace orvelant::batch {
namespace {

int cannot_start(std::ostream& err, std::string_view what, const std::string& path, const std::string& why) {
  err << kProgramName << ": " << what << " " << path << " " << why << "\nRun with --help for more information.\n";
  return kUsageError;
}

std::optional<FigureFolder> figure_folder(const BatchConfig& config, const std::vector<Job>& jobs) {
  if (config.svg_dir.empty()) return std::nullopt;
  std::vector<std::string> names;
  for (const Job& j : jobs) names.push_back(j.figure_name);
  return FigureFolder(config.svg_dir, names);
}

// The inputs by their bytes: a file read again here, standard input as it was read.
std::vector<ManifestInput> manifest_inputs(const std::vector<Job>& jobs) {
  std::vector<ManifestInput> inputs;
  for (const Job& j : jobs) {
    ManifestInput in{j.source.name, std::nullopt, std::nullopt};
    if (j.source.text) {
      in.size = j.source.text->size();
      in.sha256 = sha256_hex(*j.source.text);
    } else if (!j.refusal) {
      if (const std::optional<FileDigest> d = digest_file(j.source.path)) {
        in.size = d->size;
        in.sha256 = d->sha256;
      }
    }
    inputs.push_back(std::move(in));
  }
  return inputs;
}

RunManifest manifest_of(const BatchConfig& config, const std::vector<Job>& jobs, unsigned threads) {
  RunManifest m;
  m.program = std::string(kProgramName);
  m.version = std::string(version::kFull);
  m.command_line.push_back(m.program);
  m.command_line.insert(m.command_line.end(), config.arguments.begin(), config.arguments.end());
  m.inputs = manifest_inputs(jobs);
  m.options = config;
  m.threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(jobs.size(), 1))));
  std::tie(m.time, m.time_from_environment) = run_time(std::getenv("SOURCE_DATE_EPOCH"));
  return m;
}

// Record of the run, when asked for; the usage error's status when it cannot be written.
std::optional<int> write_record(const BatchConfig& config, const std::vector<Job>& jobs, unsigned threads,
                                std::ostream& err) {
  if (config.record.empty()) return std::nullopt;
  if (auto why = write_whole_file(config.record, manifest_json(manifest_of(config, jobs, threads)))) {
    err << kProgramName << ": the record file " << config.record << " " << *why << "\n";
    return kUsageError;
  }
  return std::nullopt;
}

// Weighted fits and fits of several data sets: the results in order, one
// thread (the fits are joint, or few).
int run_general_batch(const BatchConfig& config, const std::vector<Job>& jobs, ResultOutput& output,
                      std::optional<FigureFolder>& figures, BatchStreams streams) {
  const GeneralRun run = run_general(config, jobs);
  if (run.usage_error) {
    streams.err << kProgramName << ": " << *run.usage_error << "\nRun with --help for more information.\n";
    return kUsageError;
  }
  const std::unique_ptr<ResultWriter> writer = make_writer(config.format, {false, {}, true});
  std::ostream& out = output.stream();
  bool any_failed = false;
  writer->begin(out);
  for (const GeneralResult& r : run.results) {
    writer->write(out, writer->render_general(r));
    if (!r.fitted && !config.quiet) streams.err << kProgramName << ": " << r.name << ": " << r.message << "\n";
    for (int d = 0; figures && r.fitted && d < static_cast<int>(r.sets.size()); ++d) {
      const std::string& name = r.sets[static_cast<std::size_t>(d)];
      const FigureOutcome figure =
          figures->write(r.figure_names[static_cast<std::size_t>(d)], general_figure(r, d, FigureOptions{config.log_x}));
      if (!figure.message.empty()) streams.err << kProgramName << ": " << name << ": " << figure.message << "\n";
      any_failed = any_failed || !figure.written;
    }
    any_failed = any_failed || !r.fitted;
  }
  writer->end(out);
  if (auto why = output.finish()) {
    streams.err << kProgramName << ": the output file " << config.output << " " << *why << "\n";
    return kUsageError;
  }
  if (auto status = write_record(config, jobs, 1, streams.err)) return *status;
  return any_failed ? kSomeRefused : kAllFitted;
}

// With --rates-only the refused reads and map files are the run's only messages.
int rates_only_status(const PlateInput& plates, std::ostream& err) {
  bool refused = false;
  for (const Job& j : plates.jobs) {
    if (!j.refusal) continue;
    err << kProgramName << ": " << j.source.name << ": " << *j.refusal << "\n";
    refused = true;
  }
  return refused ? kSomeRefused : kAllFitted;
}

}  // namespace

int run_batch(const BatchConfig& config, BatchStreams streams) {
  Operands operands = expand_operands(config.operands, streams.in, config.tables);
  const unsigned threads = config.jobs > 0 ? static_cast<unsigned>(config.jobs) : std::thread::hardware_concurrency();
  PlateInput plates;
  if (!operands.usage && !config.plates.reads.empty()) {
    plates = read_plates(config.plates, config.tables, threads);
    operands.usage = plates.usage;
  }
  if (operands.usage) {
    streams.err << kProgramName << ": " << *operands.usage << "\nRun with --help for more information.\n";
    return kUsageError;
  }
  for (const std::string& w : plates.warnings) streams.err << kProgramName << ": warning: " << w << "\n";
  if (!config.plates.rates_file.empty() && !plates.rates_csv.empty()) {
    if (auto why = write_whole_file(config.plates.rates_file, plates.rates_csv)) {
      return cannot_start(streams.err, "the rates file", config.plates.rates_file, *why);
    }
  }
  if (config.plates.rates_only) return rates_only_status(plates, streams.err);
  std::vector<Job>& jobs = operands.jobs;
  for (Job& j : plates.jobs) jobs.push_back(std::move(j));
  ResultOutput output(config.output, streams.out);
  if (auto why = output.open()) return cannot_start(streams.err, "the output file", config.output, *why);
  std::optional<FigureFolder> figures = figure_folder(config, jobs);
  if (auto why = figures ? figures->prepare() : std::nullopt) {
    return cannot_start(streams.err, "the figure folder", config.svg_dir, *why);
  }

  if (wants_general(config)) return run_general_batch(config, jobs, output, figures, streams);
  const std::unique_ptr<ResultWriter> writer = make_writer(config.format, {config.compare, config.tables.by, false});
  const Worker worker(config, *writer);
  ProgressLine progress(streams.err, streams.err_is_terminal && !config.quiet && jobs.size() > 1, jobs.size());
  std::ostream& out = output.stream();
  bool any_failed = false;
  writer->begin(out);
  run_ordered<FileWork>(
      jobs.size(), threads, [&](std::size_t i) { return worker(jobs[i]); },
      [&](std::size_t, FileWork w) {
        writer->write(out, w.bytes);
        out.flush();
        if (!w.fitted) progress.say(std::string(kProgramName) + ": " + w.name + ": " + w.message);
        if (figures && w.fitted) {
          const FigureOutcome figure = figures->write(w.figure_name, w.figure);
          if (!figure.message.empty()) progress.say(std::string(kProgramName) + ": " + w.name + ": " + figure.message);
          any_failed = any_failed || !figure.written;
        }
        any_failed = any_failed || !w.fitted;
        progress.advance(!w.fitted);
      });
  progress.finish();
  writer->end(out);
  if (auto why = output.finish()) {
    streams.err << kProgramName << ": the output file " << config.output << " " << *why << "\n";
    return kUsageError;
  }
  if (!config.record.empty()) {
    if (auto why = write_whole_file(config.record, manifest_json(manifest_of(config, jobs, threads)))) {
      streams.err << kProgramName << ": the record file " << config.record << " " << *why << "\n";
      return kUsageError;
    }
  }
  return any_failed ? kSomeRefused : kAllFitted;
}

int batch_main(const std::vector<std::string>& args, BatchStreams streams) {
  auto parsed = parse_arguments(args, streams);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  return run_batch(std::get<BatchConfig>(parsed), streams);
}

}  // namespace orvelant::batch
