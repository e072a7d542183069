#include "batch/batch_run.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>

#include "batch/batch_fit.hpp"
#include "batch/batch_formats.hpp"
#include "batch/compare_formats.hpp"
#include "batch/figure_files.hpp"
#include "batch/profile.hpp"
#include "batch/svg_figure.hpp"
#include "batch/whole_file.hpp"
#include "io/directory_listing.hpp"
#include "record/version.hpp"

namespace orvelant::batch {
namespace {

namespace fs = std::filesystem;

// One operand turned into the files it stands for; a folder without data
// files is a refusal of its own.
struct Job {
  DataSource source;
  std::optional<std::string> refusal;
};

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

// One file's results as the output shows them.
struct Chunk {
  std::string bytes;
  bool fitted = false;
  std::string name;
  std::string message;
  std::string figure;  // the SVG document, when figures are asked for
};

Chunk make_chunk(const Job& job, const BatchOptions& options, bool first, bool figure) {
  FileOutcome o;
  if (job.refusal) {
    o.name = job.source.name;
    o.message = *job.refusal;
  } else {
    try {
      o = fit_source(job.source, options.format == Format::Text && !options.compare);
      if (options.profile && !options.compare && o.fitted) o.profile = profile_limits(o.rec, o.mb, o.result);
    } catch (const std::exception& e) {
      o = FileOutcome{};
      o.name = job.source.name;
      o.message = std::string("could not be fitted: ") + e.what();
    }
  }
  Chunk c;
  c.fitted = o.fitted;
  c.name = o.name;
  c.message = o.message;
  if (options.compare) {
    const Comparison cmp = compare_models(o);
    c.bytes = comparison_chunk(cmp, options.format, first);
    if (figure && o.fitted) c.figure = comparison_figure(o, cmp, options.rivals, {options.log_x});
    return c;
  }
  if (figure && o.fitted) c.figure = svg_figure(o, {options.log_x});
  switch (options.format) {
    case Format::Text: c.bytes = text_block(o); break;
    case Format::Csv: c.bytes = csv_row(o); break;
    case Format::Json: c.bytes = (first ? "\n" : ",\n") + json_text(json_object(o)); break;
  }
  return c;
}

void write_progress(std::ostream& err, std::size_t done, std::size_t total, std::size_t refused) {
  err << '\r' << done << '/' << total << " files, " << refused << " refused" << std::flush;
}

void clear_progress(std::ostream& err) { err << '\r' << std::string(60, ' ') << '\r' << std::flush; }

}  // namespace

int run_batch(const BatchOptions& options, BatchStreams streams) {
  const std::vector<Job> jobs = expand_operands(options.operands, streams.in);

  std::optional<WholeFile> file;
  if (!options.output.empty()) {
    file.emplace(fs::path(options.output));
    if (auto why = file->open()) {
      streams.err << kProgramName << ": the output file " << options.output << " " << *why << "\n"
                  << "Run with --help for more information.\n";
      return kUsageError;
    }
  }
  std::ostream& out = file ? file->stream() : streams.out;

  std::optional<FigureFolder> figures;
  if (!options.svg_dir.empty()) {
    std::vector<std::string> names;
    for (const Job& j : jobs) names.push_back(j.source.name);
    figures.emplace(options.svg_dir, names);
    if (auto why = figures->prepare()) {
      streams.err << kProgramName << ": the figure folder " << options.svg_dir << " " << *why << "\n"
                  << "Run with --help for more information.\n";
      return kUsageError;
    }
  }

  if (options.format == Format::Csv) out << (options.compare ? compare_csv_header() : csv_header());
  if (options.format == Format::Json) out << "[";

  const std::size_t n = jobs.size();
  std::vector<std::optional<Chunk>> done(n);
  std::mutex mutex;
  std::condition_variable ready;
  std::size_t next_job = 0;

  unsigned workers = options.jobs > 0 ? static_cast<unsigned>(options.jobs) : std::thread::hardware_concurrency();
  workers = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(std::max<std::size_t>(n, 1))));
  auto work = [&] {
    for (;;) {
      std::size_t i;
      {
        std::lock_guard lock(mutex);
        if (next_job >= n) return;
        i = next_job++;
      }
      Chunk c = make_chunk(jobs[i], options, i == 0, figures.has_value());
      {
        std::lock_guard lock(mutex);
        done[i] = std::move(c);
      }
      ready.notify_all();
    }
  };
  std::vector<std::jthread> pool;
  for (unsigned w = 0; w < workers; ++w) pool.emplace_back(work);

  const bool progress = streams.err_is_terminal && !options.quiet && n > 1;
  std::size_t refused = 0;
  std::size_t figures_failed = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Chunk c;
    {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return done[i].has_value(); });
      c = std::move(*done[i]);
      done[i].reset();
    }
    out << c.bytes;
    out.flush();
    if (!c.fitted) {
      ++refused;
      if (progress) clear_progress(streams.err);
      streams.err << kProgramName << ": " << c.name << ": " << c.message << "\n";
    }
    if (figures && c.fitted) {
      const FigureOutcome figure = figures->write(c.name, c.figure);
      if (!figure.written) ++figures_failed;
      if (!figure.message.empty()) {
        if (progress) clear_progress(streams.err);
        streams.err << kProgramName << ": " << c.name << ": " << figure.message << "\n";
      }
    }
    if (progress) write_progress(streams.err, i + 1, n, refused);
  }
  pool.clear();
  if (progress) clear_progress(streams.err);

  if (options.format == Format::Json) out << (n ? "\n]\n" : "]\n");
  if (file) {
    if (auto why = file->commit()) {
      streams.err << kProgramName << ": the output file " << options.output << " " << *why << "\n";
      return kUsageError;
    }
  } else {
    out.flush();
  }
  return refused || figures_failed ? kSomeRefused : kAllFitted;
}

int batch_main(const std::vector<std::string>& args, BatchStreams streams) {
  CLI::App app{"Fits enzyme-kinetic models to many data files without a dialogue.", std::string(kProgramName)};
  // A path such as /data/run.dat is an operand on every system, never a Windows-style option.
  app.allow_windows_style_options(false);
  BatchOptions options;
  std::string format = "text";
  app.add_option("-f,--format", format, "Result format: text, csv or json")
      ->check(CLI::IsMember({"text", "csv", "json"}))
      ->capture_default_str();
  app.add_option("-o,--output", options.output, "Write the results to FILE (whole or not at all)")->type_name("FILE");
  app.add_option("-j,--jobs", options.jobs, "Fit N files at a time (default: the number of cores)")
      ->type_name("N")
      ->check(CLI::Range(1, 4096));
  app.add_flag("-q,--quiet", options.quiet, "No progress line");
  app.add_option("--svg", options.svg_dir, "Also write a figure of each fitted file to DIR/NAME.svg")
      ->type_name("DIR")
      ->check(CLI::Validator([](const std::string& dir) { return dir.empty() ? "DIR is empty" : ""; }, ""));
  app.add_flag("--log-x", options.log_x, "Figures with X1 on a logarithmic axis (rows with X1 <= 0 left out)");
  std::string rivals = std::to_string(kDefaultRivals);
  app.add_option("--rivals", rivals,
                 "With --compare, the figures draw the file's own model and the N best other rivals, or all")
      ->type_name("N|all")
      ->capture_default_str()
      ->check(CLI::Validator(
          [](const std::string& v) {
            if (v == "all") return std::string();
            const bool digits = !v.empty() && v.size() <= 2 && v.find_first_not_of("0123456789") == std::string::npos;
            return digits ? std::string() : std::string("N must be a whole number from 0 to 99, or all");
          },
          ""));
  app.add_flag("--compare", options.compare, "Fit the rival models of each file's column layout and rank them");
  app.add_flag("--profile", options.profile,
               "Profile-likelihood 95 % limits of every parameter beside the asymptotic ones (refits)");
  app.set_version_flag("--version", std::string(kProgramName) + " " + std::string(version::kFull));
  app.add_option("operands", options.operands, "Data files, folders of *.dat files, or - for standard input")
      ->type_name("FILE|FOLDER|-");

  std::vector<std::string> argv_text{std::string(kProgramName)};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<const char*> argv;
  for (const std::string& a : argv_text) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::Success& e) {
    app.exit(e, streams.out, streams.err);
    return kAllFitted;
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {
      app.exit(e, streams.out, streams.err);
      return kAllFitted;
    }
    streams.err << kProgramName << ": " << e.what() << "\nRun with --help for more information.\n";
    return kUsageError;
  }
  if (options.operands.empty()) {
    streams.err << kProgramName << ": no FILE, FOLDER or - given\nRun with --help for more information.\n";
    return kUsageError;
  }
  options.rivals = rivals == "all" ? kAllRivals : static_cast<std::size_t>(std::stoi(rivals));
  options.format = format == "csv" ? Format::Csv : format == "json" ? Format::Json : Format::Text;
  return run_batch(options, streams);
}

}  // namespace orvelant::batch
