#include "batch/config.hpp"

#include <CLI/CLI.hpp>
#include <map>
#include <ostream>

#include "batch/result_text.hpp"
#include "record/version.hpp"

namespace orvelant::batch {
namespace {

int usage_error(std::ostream& err, std::string_view why) {
  err << kProgramName << ": " << why << "\nRun with --help for more information.\n";
  return kUsageError;
}

}  // namespace

std::variant<BatchConfig, int> parse_arguments(const std::vector<std::string>& args, BatchStreams streams) {
  CLI::App app{"Fits enzyme-kinetic models to many data files without a dialogue.", std::string(kProgramName)};
  // A path such as /data/run.dat is an operand on every system, never a Windows-style option.
  app.allow_windows_style_options(false);
  BatchConfig config;
  std::map<std::string, Format> formats;
  std::string names;
  std::string listed;  // "text, csv or json"
  for (std::size_t i = 0; i < kFormats.size(); ++i) {
    formats.emplace(kFormats[i].name, kFormats[i].format);
    names += (i ? "," : "") + std::string(kFormats[i].name);
    listed += (i == 0 ? "" : i + 1 == kFormats.size() ? " or " : ", ") + std::string(kFormats[i].name);
  }
  app.add_option("-f,--format", config.format, "Result format: " + listed)
      ->transform(CLI::CheckedTransformer(formats).description("{" + names + "}"))
      ->default_str(std::string(kFormats.front().name))
      ->type_name("TEXT");
  app.add_option("-o,--output", config.output, "Write the results to FILE (whole or not at all)")->type_name("FILE");
  app.add_option("-j,--jobs", config.jobs, "Fit N files at a time (default: the number of cores)")
      ->type_name("N")
      ->check(CLI::Range(1, 4096));
  app.add_flag("-q,--quiet", config.quiet, "No progress line");
  app.add_option("--svg", config.svg_dir, "Also write a figure of each fitted file to DIR/NAME.svg")
      ->type_name("DIR")
      ->check(CLI::Validator([](const std::string& dir) { return dir.empty() ? "DIR is empty" : ""; }, ""));
  app.add_flag("--log-x", config.log_x, "Figures with X1 on a logarithmic axis (rows with X1 <= 0 left out)");
  std::string rivals = std::to_string(kDefaultRivals);
  app.add_option("--rivals", rivals,
                 "With --compare, the figures draw the N best other models (and the file's own), or all")
      ->type_name("N|all")
      ->capture_default_str()
      ->check(CLI::Validator(
          [](const std::string& v) {
            if (v == "all") return std::string();
            const bool digits = !v.empty() && v.size() <= 2 && v.find_first_not_of("0123456789") == std::string::npos;
            return digits ? std::string() : std::string("N must be a whole number from 0 to 99, or all");
          },
          ""));
  app.add_option("--record", config.record,
                 "Also write the run's record to FILE (JSON: version, command line, inputs with SHA-256, options)")
      ->type_name("FILE")
      ->check(CLI::Validator([](const std::string& f) { return f.empty() ? "FILE is empty" : ""; }, ""));
  app.add_flag("--compare", config.compare, "Fit the rival models of each file's column layout and rank them");
  app.add_flag("--profile", config.profile,
               "Profile-likelihood 95 % limits of every parameter beside the asymptotic ones (refits)");
  app.add_flag("--global", config.global,
               "Fit the data files together as the data sets of one fit (see --share, --fix)");
  app.add_option("--share", config.share,
                 "With --global, the parameters that take one value for every data set (P-numbers or names)")
      ->type_name("P1,P3");
  app.add_option("--fix", config.fix, "Hold a parameter at a value (shared by every data set); may be repeated")
      ->type_name("P=VALUE")
      ->allow_extra_args(false);
  app.add_option("--weight", config.weight, "Weight the rows by 1/y, 1/y^2 or 1/sd^2 (sd from a table's column)")
      ->type_name("none|y|y2|sd[:COL]")
      ->capture_default_str()
      ->check(CLI::Validator(
          [](const std::string& v) {
            return v == "none" || v == "y" || v == "y2" || v == "sd" || (v.starts_with("sd:") && v.size() > 3)
                       ? std::string()
                       : std::string("the weighting must be none, y, y2, sd or sd:COLUMN");
          },
          ""));
  app.set_version_flag("--version", std::string(kProgramName) + " " + std::string(version::kFull));
  app.add_option("operands", config.operands, "Data files, folders of *.dat files, or - for standard input")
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
    return usage_error(streams.err, e.what());
  }
  config.arguments = args;
  config.rivals = rivals == "all" ? kAllRivals : static_cast<std::size_t>(std::stoi(rivals));
  if (config.operands.empty()) return usage_error(streams.err, "no FILE, FOLDER or - given");
  if (config.compare && config.profile) {
    return usage_error(streams.err,
                       "--profile and --compare cannot be combined: the comparison does not profile its candidates; "
                       "run --profile on its own for the file's model");
  }
  if (!config.share.empty() && !config.global) return usage_error(streams.err, "--share needs --global");
  if (config.weight.starts_with("sd")) {
    return usage_error(streams.err,
                       "--weight " + config.weight +
                           " needs a table with a column of standard deviations: a .dat file has no weights");
  }
  if (config.compare && (config.global || config.weight != "none" || !config.fix.empty())) {
    return usage_error(streams.err, "--compare cannot be combined with --global, --weight or --fix");
  }
  return config;
}

}  // namespace orvelant::batch
