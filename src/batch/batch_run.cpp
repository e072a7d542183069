/*
 * Carries a batch run from its arguments to an exit status. run_batch gathers operands, listed
 * names and plate reads into one job list, settles where results and figures go, and then either
 * passes the run to run_general_batch or fits the files through run_ordered. There a worker makes
 * each file's bytes and a callback writes them, while write_error and any_failed carry the outcome
 * to the end. Trouble with the arguments or the outputs returns kUsageError; refused files and
 * unwritten figures let the run go on and turn the final status into kSomeRefused. The record and
 * the report are written after the results are complete.
 */
#include "batch/batch_run.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>
#include <tuple>

#include "batch/figure_files.hpp"
#include "batch/file_digest.hpp"
#include "batch/general_run.hpp"
#include "batch/general_figure.hpp"
#include "batch/html_report.hpp"
#include "batch/ordered_pool.hpp"
#include "batch/output_sinks.hpp"
#include "batch/plate_heat_map.hpp"
#include "batch/plate_input.hpp"
#include "batch/result_text.hpp"
#include "batch/run_manifest.hpp"
#include "batch/whole_file.hpp"
#include "batch/worker.hpp"
#include "record/version.hpp"

namespace orvelant::batch {
namespace {

namespace fs = std::filesystem;

// what is a phrase with its article, such as "the file list", because the path and the reason
// follow it in the same sentence. The status is returned so that a caller can report and leave in
// one statement.
int cannot_start(std::ostream& err, std::string_view what, const std::string& path, const std::string& why) {
  err << kProgramName << ": " << what << " " << escaped_text(path) << " " << escaped_text(why)
      << "\nRun with --help for more information.\n";
  return kUsageError;
}

// One line saying where the results could not go, with the system's reason.
int output_failure(std::ostream& err, const BatchConfig& config, int error) {
  // An error of 0 means the stream failed without leaving a system error number; the category's
  // message for 0 would read like success, so a fixed phrase replaces it.
  err << kProgramName << ": "
      << (config.output.empty() ? std::string("standard output") : "the output file " + escaped_text(config.output))
      << " could not be written: "
      << (error ? std::generic_category().message(error) : std::string("the system refused it")) << "\n";
  return kUsageError;
}

// The pool's notes as lines on the error stream.
class PoolLines final : public PoolNotes {
 public:
  // Keeps references, so the progress line and the job list must outlive this object. run_batch
  // declares both before it.
  PoolLines(ProgressLine& progress, const JobList& jobs) : progress_(progress), jobs_(jobs) {}
  void fewer_threads(unsigned wanted, unsigned running) override {
    progress_.say(std::string(kProgramName) + ": could not start " + std::to_string(wanted) +
                  " worker threads: running with " + std::to_string(running));
  }
  // item is an index into the job list and names the first file fitted alone.
  void alone_from(std::size_t item) override {
    progress_.say(std::string(kProgramName) + ": memory ran short beside the other threads: " +
                  jobs_[item].source.name + " and the files after it fitted one at a time");
  }

 private:
  ProgressLine& progress_;
  const JobList& jobs_;
};

// Without a figure folder in the arguments the result is empty, and callers test it before writing
// figures. Names are added in job order, so this has to run once the job list is final, after
// keep_part.
std::optional<FigureFolder> figure_folder(const BatchConfig& config, const JobList& jobs) {
  if (config.svg_dir.empty()) return std::nullopt;
  FigureNames names;
  for (std::size_t i = 0; i < jobs.size(); ++i) names.add(jobs.figure_name(i));
  return FigureFolder(config.svg_dir, std::move(names));
}

// The inputs by their bytes: a file read again here, standard input as it was read.
std::vector<ManifestInput> manifest_inputs(const JobList& jobs) {
  // Each job gets an entry, in job order. A refused job, or a file that cannot be digested, keeps
  // its name with size and hash unset; neither stops the manifest.
  std::vector<ManifestInput> inputs;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const Job j = jobs[i];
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

// The program name is put before the arguments, as in a usual argument vector. threads is the
// number asked for, not yet limited by the number of jobs.
RunManifest manifest_of(const BatchConfig& config, const JobList& jobs, unsigned threads) {
  RunManifest m;
  m.program = std::string(kProgramName);
  m.version = std::string(version::kFull);
  m.command_line.push_back(m.program);
  m.command_line.insert(m.command_line.end(), config.arguments.begin(), config.arguments.end());
  m.inputs = manifest_inputs(jobs);
  m.options = config;
  // The recorded count is no larger than the job count and at least 1: 8 threads for 3 files is
  // recorded as 3, while 0 threads or an empty list gives 1.
  m.threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(jobs.size(), 1))));
  // SOURCE_DATE_EPOCH is the usual variable for reproducible output. getenv gives a null pointer
  // when it is unset, and run_time receives that as it is; the second value notes whether the time
  // came from the environment.
  std::tie(m.time, m.time_from_environment) = run_time(std::getenv("SOURCE_DATE_EPOCH"));
  return m;
}

// Record of the run, when asked for; the usage error's status when it cannot be written.
std::optional<int> write_record(const BatchConfig& config, const JobList& jobs, unsigned threads,
                                std::ostream& err) {
  // An empty result covers both "not asked for" and "written"; a caller returns early only when
  // there is a status.
  if (config.record.empty()) return std::nullopt;
  if (auto why = write_whole_file(config.record, manifest_json(manifest_of(config, jobs, threads)))) {
    err << kProgramName << ": the record file " << config.record << " " << *why << "\n";
    return kUsageError;
  }
  return std::nullopt;
}

// Weighted fits and fits of several data sets: the results in order, one
// thread (the fits are joint, or few).
int run_general_batch(const BatchConfig& config, const JobList& jobs, ResultOutput& output,
                      std::optional<FigureFolder>& figures, BatchStreams streams) {
  // The fits are finished before the writer begins, so a usage error found while fitting leaves no
  // header or partial results on the output.
  const GeneralRun run = run_general(config, jobs);
  if (run.usage_error) {
    streams.err << kProgramName << ": " << *run.usage_error << "\nRun with --help for more information.\n";
    return kUsageError;
  }
  const std::unique_ptr<ResultWriter> writer = make_writer(config.format, {config.compare, config.no_header, {}, true});
  std::ostream& out = output.stream();
  bool any_failed = false;
  writer->begin(out);
  for (const GeneralResult& r : run.results) {
    writer->write(out, writer->render_general(r));
    if (!r.fitted && !config.quiet) streams.err << kProgramName << ": " << r.name << ": " << r.message << "\n";
    // The figure test sits in the loop condition, so a refused result or a run without a figure
    // folder makes no passes. figure_names is indexed like sets and must be at least as long.
    for (int d = 0; figures && r.fitted && d < static_cast<int>(r.sets.size()); ++d) {
      const std::string& name = r.sets[static_cast<std::size_t>(d)];
      const FigureOutcome figure =
          figures->write(r.figure_names[static_cast<std::size_t>(d)], general_figure(r, d, FigureOptions{config.log_x}, config.rivals));
      if (!figure.message.empty()) streams.err << kProgramName << ": " << name << ": " << figure.message << "\n";
      any_failed = any_failed || !figure.written;
    }
    // The joint figure has the fixed name "global", the same one run_batch adds to the possible
    // paths when it checks the output file for a clash.
    if (figures && r.fitted && r.global) {
      const FigureOutcome figure = figures->write("global", global_figure(r, FigureOptions{config.log_x}, config.rivals));
      if (!figure.message.empty()) streams.err << kProgramName << ": global: " << figure.message << "\n";
      any_failed = any_failed || !figure.written;
    }
    any_failed = any_failed || !r.fitted;
  }
  writer->end(out);
  // finish comes after the writer's end, and the record after both: a failure here returns before
  // a record could describe results that were not delivered.
  if (auto why = output.finish()) {
    streams.err << kProgramName << ": the output file " << config.output << " " << *why << "\n";
    return kUsageError;
  }
  if (auto status = write_record(config, jobs, 1, streams.err)) return *status;
  if (!config.report.empty()) {
    std::vector<ReportPart> parts;
    for (const GeneralResult& r : run.results) {
      const FigureOptions options{config.log_x};
      // The report shows one drawing per result: none for a refused one, the joint figure for a
      // global fit, and otherwise the figure of data set 0.
      const std::string svg = !r.fitted ? std::string() : r.global ? global_figure(r, options, config.rivals) : general_figure(r, 0, options, config.rivals);
      // parts.size() is read before the new part is added, so the parts are numbered 0, 1, 2 in
      // result order.
      parts.push_back(general_report_part(r, parts.size(), svg));
    }
    if (auto why = write_whole_file(config.report, report_page(parts, manifest_of(config, jobs, 1)))) {
      streams.err << kProgramName << ": the report file " << config.report << " " << *why << "\n";
      return kUsageError;
    }
  }
  return any_failed ? kSomeRefused : kAllFitted;
}

// With --rates-only the refused reads and map files are the run's only messages.
int rates_only_status(const PlateInput& plates, std::ostream& err) {
  // The loop does not stop at the first refusal, so each refused job gets its own line and the
  // status covers them together.
  bool refused = false;
  for (const Job& j : plates.jobs) {
    if (!j.refusal) continue;
    err << kProgramName << ": " << j.source.name << ": " << *j.refusal << "\n";
    refused = true;
  }
  return refused ? kSomeRefused : kAllFitted;
}

}  // namespace

// The order of the steps matters: the job list must be final before figure names are made, the
// clash check needs both, and the output is opened only after that check passes. Fitting starts
// once these have succeeded.
int run_batch(const BatchConfig& config, BatchStreams streams) {
  OperandExpansion expansion(streams.in, config.tables);
  // The list is read first, so that "-" among the operands finds standard
  // input taken; its names come after the operands.
  std::vector<std::string> listed;
  if (!config.files_from.empty()) {
    if (auto why = expansion.read_list(config.files_from, config.null_separated, listed)) {
      return cannot_start(streams.err, "the file list", config.files_from, *why);
    }
  }
  // Holds the first usage error. Once it is set, the remaining operands, the listed names and the
  // plates are skipped, and that one error is reported.
  std::optional<std::string> usage;
  for (const std::string& op : config.operands) {
    if (!usage) usage = expansion.add(op);
  }
  // A job count of 0 or less means the machine's own number. The standard allows
  // hardware_concurrency to return 0, and that 0 is passed on unchanged to the calls below.
  const unsigned threads = config.jobs > 0 ? static_cast<unsigned>(config.jobs) : std::thread::hardware_concurrency();
  if (!usage) usage = expansion.add_listed(listed, threads);
  // Assigning a new vector releases the storage of a long list before the fits begin; clear()
  // would keep the capacity.
  listed = std::vector<std::string>();
  PlateInput plates;
  if (!usage && !config.plates.reads.empty()) {
    plates = read_plates(config.plates, config.tables, threads);
    usage = plates.usage;
  }
  if (usage) {
    streams.err << kProgramName << ": " << *usage << "\nRun with --help for more information.\n";
    return kUsageError;
  }
  for (const std::string& w : plates.warnings) streams.err << kProgramName << ": warning: " << w << "\n";
  // The rates are written before any fitting, so they are on disk even when --rates-only ends the
  // run just below. With no rates text, no file is made.
  if (!config.plates.rates_file.empty() && !plates.rates_csv.empty()) {
    if (auto why = write_whole_file(config.plates.rates_file, plates.rates_csv)) {
      return cannot_start(streams.err, "the rates file", config.plates.rates_file, *why);
    }
  }
  if (config.plates.rates_only) return rates_only_status(plates, streams.err);
  JobList& jobs = expansion.jobs();
  // Plate jobs come after the operands and the listed names. Their contents are moved out, so
  // plates.jobs must not be read after this; plates.plates is untouched and serves the heat maps
  // at the end.
  for (Job& j : plates.jobs) jobs.add(std::move(j));
  // The part is taken once the list holds the jobs from the three sources. Later steps, from
  // figure names to the manifest, see just the jobs that were kept.
  jobs.keep_part(config.shard, config.shards);
  std::optional<FigureFolder> figures = figure_folder(config, jobs);
  if (!config.output.empty()) {
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < jobs.size(); ++i) inputs.push_back(jobs[i].source.path);
    const std::vector<fs::path> figure_paths =
        // A global fit's figure of all its data sets comes after theirs.
        figures ? figures->possible_paths(jobs.size() + (config.global ? 1 : 0),
                                          [&](std::size_t i) { return i < jobs.size() ? jobs.figure_name(i) : "global"; })
                : std::vector<fs::path>{};
    // The check runs before output.open(), so an output name refused for clashing with an input or
    // a figure is not opened.
    if (auto why = output_clash(config.output, inputs, figure_paths)) {
      return cannot_start(streams.err, "the output file", config.output, *why);
    }
  }
  ResultOutput output(config.output, streams.out);
  if (auto why = output.open()) return cannot_start(streams.err, "the output file", config.output, *why);
  if (auto why = figures ? figures->prepare() : std::nullopt) {
    return cannot_start(streams.err, "the figure folder", config.svg_dir, *why);
  }

  // The general run branches off here because it uses the output and the figure folder prepared
  // above.
  if (wants_general(config)) return run_general_batch(config, jobs, output, figures, streams);
  const std::unique_ptr<ResultWriter> writer =
      make_writer(config.format, {config.compare, config.no_header, config.tables.by, false,
                                  config.tables.choice.definition
                                      ? static_cast<std::size_t>(config.tables.choice.definition->nparam)
                                      : 0,
                                  reports_derived(config.assay)});
  // One worker serves the pool's threads, so what it refers to, including config and the writer,
  // must stay alive and unchanged in any unsynchronised way until run_ordered returns.
  const Worker worker(config, *writer, figures ? &*figures : nullptr);
  ProgressLine progress(streams.err, streams.err_is_terminal && !config.quiet && jobs.size() > 1, jobs.size());
  std::ostream& out = output.stream();
  bool any_failed = false;
  // Being set is what marks a failure, not its value: a stream can fail with errno still 0, which
  // a plain int could not tell from success.
  std::optional<int> write_error;
  std::vector<ReportPart> report_parts;
  auto last_flush = std::chrono::steady_clock::now();
  writer->begin(out);
  PoolLines notes(progress, jobs);
  // The first function makes one file's result, the second takes it for writing and returns false
  // to end the run, and the third runs while the next result is awaited. The last two share
  // write_error and the output stream without a lock, so they must not run at the same time.
  run_ordered<FileWork>(
      jobs.size(), threads, [&](std::size_t i) { return worker(jobs[i], i); },
      [&](std::size_t, FileWork w) {
        // Results that cannot go where they are asked to end the run.
        if (write_error) return false;
        if (w.report) report_parts.push_back(std::move(*w.report));
        // A stream reports that it failed but not why. errno is cleared first so that the number
        // read after a failed write is not left over from an earlier call.
        errno = 0;
        writer->write(out, w.bytes);
        if (!out) {
          write_error = errno;
          return false;
        }
        if (!w.fitted) progress.say(std::string(kProgramName) + ": " + w.name + ": " + w.message);
        if (figures && w.fitted) {
          // A worker may already have written its figure; the drawing is written here only when it
          // has not. Either way a figure that was not written counts as a failure of the run.
          const FigureOutcome figure = w.figure_written ? *w.figure_written : figures->write(w.figure_name, w.figure);
          if (!figure.message.empty()) progress.say(std::string(kProgramName) + ": " + w.name + ": " + figure.message);
          any_failed = any_failed || !figure.written;
        }
        any_failed = any_failed || !w.fitted;
        progress.advance(!w.fitted);
        return true;
      },
      // What is written goes out while the next file is not ready, at most
      // every 50 ms: a flush per file would be a system call per file.
      [&] {
        // If the last flush was at 100 ms, a call at 130 ms returns at once and one at 155 ms
        // flushes. An error found here is seen by the writing callback at the next file, or by the
        // check after the pool when no file is left.
        const auto now = std::chrono::steady_clock::now();
        if (write_error || now - last_flush < std::chrono::milliseconds(50)) return;
        errno = 0;
        out.flush();
        if (!out) write_error = errno;
        last_flush = now;
      },
      [](const FileWork& w) { return w.out_of_memory; }, notes);
  // Later messages go straight to the error stream instead of through progress, so the progress
  // line is finished before them.
  progress.finish();
  if (write_error) return output_failure(streams.err, config, *write_error);
  // The writer's closing text can fail like any other write. The flush pushes out what is still
  // buffered, so that a full disk shows up while the status can still report it.
  errno = 0;
  writer->end(out);
  out.flush();
  if (!out) return output_failure(streams.err, config, errno);
  if (auto why = output.finish()) {
    streams.err << kProgramName << ": the output file " << escaped_text(config.output) << " " << *why << "\n";
    return kUsageError;
  }
  if (!config.record.empty() || !config.report.empty()) {
    // One manifest serves both the record and the report, so they agree on time and digests and
    // the inputs are read again just once.
    const RunManifest manifest = manifest_of(config, jobs, threads);
    if (auto why = config.record.empty() ? std::nullopt : write_whole_file(config.record, manifest_json(manifest))) {
      streams.err << kProgramName << ": the record file " << config.record << " " << *why << "\n";
      return kUsageError;
    }
    std::vector<std::string> plate_maps;
    // The heat maps are drawn only for a report; without one the condition fails at once.
    for (std::size_t k = 0; k < plates.plates.size() && !config.report.empty(); ++k) {
      plate_maps.push_back(plate_heat_map(plates.plates[k], k));
    }
    if (auto why = config.report.empty() ? std::nullopt
                                         : write_whole_file(config.report, report_page(report_parts, manifest, plate_maps))) {
      streams.err << kProgramName << ": the report file " << config.report << " " << *why << "\n";
      return kUsageError;
    }
  }
  // Failed outputs have already returned kUsageError above, so the choice left is whether a file
  // was refused or a figure could not be written.
  return any_failed ? kSomeRefused : kAllFitted;
}

int batch_main(const std::vector<std::string>& args, BatchStreams streams) {
  auto parsed = parse_arguments(args, streams);
  // When parsing yields a status instead of a configuration, the run ends there with that status
  // and no job is looked at.
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  return run_batch(std::get<BatchConfig>(parsed), streams);
}

}  // namespace orvelant::batch
