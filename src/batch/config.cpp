/*
 * Turns the command line into a BatchConfig, or into an exit code once help, the version or a
 * usage error has been written. parse_arguments binds options to fields of the configuration and
 * to local strings, lets CLI11 parse, then splits those strings and checks the options against
 * each other. The helpers for lists and windows return an optional reason: none means success,
 * with the result in an argument passed by reference. The first failed check returns, so later
 * checks may rely on earlier ones. The model is chosen before parameter names, comparison laws and
 * table rules are looked at, because these read the choice.
 */
#include "batch/config.hpp"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <ostream>

#include "batch/result_text.hpp"
#include "io/list_input.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"
#include "record/version.hpp"

namespace orvelant::batch {
namespace {

// Returns the exit code as well as writing the message, so a caller can report and leave in one
// statement. The reason often quotes an argument, hence the escaping.
int usage_error(std::ostream& err, std::string_view why) {
  err << kProgramName << ": " << escaped_text(why) << "\nRun with --help for more information.\n";
  return kUsageError;
}

// "K/N" with 1 <= K <= N, in decimal digits only.
std::optional<std::pair<int, int>> shard_of(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  auto number = [](std::string_view digits) -> std::optional<int> {
    int v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // std::from_chars takes a minus sign but no plus sign or leading space, so only the minus is
    // tested by hand. A number too large for int sets ec, and leftover characters leave end short:
    // "1/2/3" fails because its second part is "2/3".
    if (digits.empty() || digits.front() == '-' || ec != std::errc() || end != digits.data() + digits.size()) {
      return std::nullopt;
    }
    return v;
  };
  const auto k = number(std::string_view(text).substr(0, slash));
  const auto n = number(std::string_view(text).substr(slash + 1));
  // Together the two comparisons also rule out an N below 1. "3/8" gives {3, 8}, while "0/4" and
  // "5/4" give nothing.
  if (!k || !n || *k < 1 || *k > *n) return std::nullopt;
  return std::pair{*k, *n};
}

// "P1=2.5,P3=0.1" into values by parameter; the reason when it is not that.
// "Pn=VALUE,..." or, where the model names its parameters, "Km=VALUE,...";
// the reason when an item is neither.
std::optional<std::string> parameter_values(const std::string& text, std::vector<std::optional<double>>& values,
                                            const std::vector<std::string>& names) {
  // Serves only the error message. It stays empty for a model without names, and the message then
  // leaves out the NAME=VALUE form.
  std::string known;
  for (const std::string& n : names) known += (known.empty() ? "" : ", ") + n;
  std::size_t at = 0;
  // The <= lets the loop see an empty last item, so "P1=2," is refused instead of its final comma
  // being ignored. When no comma is left, comma becomes text.size() and the step at the end takes
  // at past the limit.
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, comma - at);
    const std::size_t eq = item.find('=');
    // The number is what stands between the P and the equals sign: in "P12=5" eq is 3 and
    // substr(1, 2) gives "12". Requiring eq >= 2 leaves at least one character for it.
    std::optional<int> k = eq != std::string::npos && eq >= 2 && (item[0] == 'P' || item[0] == 'p')
                               ? parse_integer_value(item.substr(1, eq - 1))
                               : std::nullopt;
    // Tried only when the item did not read as a P-number, so a P-number wins over a parameter of
    // the same spelling. Names must match in case, and the first name stands for parameter 1.
    if (!k && eq != std::string::npos) {
      const std::string name = item.substr(0, eq);
      for (std::size_t n = 0; n < names.size() && !k; ++n) {
        if (names[n] == name) k = static_cast<int>(n + 1);
      }
    }
    const std::optional<double> v = eq != std::string::npos ? parse_real_value(item.substr(eq + 1)) : std::nullopt;
    if (!k || *k < 1 || *k > kMostUserParameters || !v || !std::isfinite(*v)) {
      return "\"" + item + "\" is not Pn=VALUE with n from 1 to " + std::to_string(kMostUserParameters) +
             (known.empty() ? std::string() : " or NAME=VALUE with NAME one of " + known);
    }
    // For later items this changes nothing, as the size is fixed. Parameters not mentioned stay
    // empty, one given twice keeps its last value, and items before a bad one are already stored
    // when the reason is returned.
    values.resize(static_cast<std::size_t>(kMostUserParameters));
    values[static_cast<std::size_t>(*k - 1)] = *v;
    at = comma + 1;
  }
  return std::nullopt;
}

// "T1:T2" in seconds, T1 below T2; the reason when it is not that.
std::optional<std::string> window_value(const std::string& text, RateOptions& rate) {
  const std::size_t colon = text.find(':');
  const std::optional<double> t1 = colon != std::string::npos ? parse_real_value(text.substr(0, colon)) : std::nullopt;
  const std::optional<double> t2 = colon != std::string::npos ? parse_real_value(text.substr(colon + 1)) : std::nullopt;
  // Equal ends are refused as well, since such a window has no length. The rate options are
  // written only after this check, so a bad text leaves them as they were.
  if (!t1 || !t2 || !std::isfinite(*t1) || !std::isfinite(*t2) || !(*t1 < *t2)) {
    return "--window \"" + text + "\" is not T1:T2 in seconds with T1 below T2";
  }
  rate.window = std::pair{*t1, *t2};
  return std::nullopt;
}

// "lag,curved" into flags; the reason when a name is not a flag's.
std::optional<std::string> flag_values(const std::string& text, RateFlags& flags) {
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string name = text.substr(at, comma - at);
    const std::optional<RateFlag> flag = parse_flag_name(name);
    if (!flag) {
      return "--drop-flagged: \"" + name + "\" is not a flag (lag, curved, saturated, noisy, few_points, negative)";
    }
    // Flags named before an unknown one are already set when the reason comes back; the caller
    // then gives up the whole configuration.
    flags.set(*flag);
    at = comma + 1;
  }
  return std::nullopt;
}

}  // namespace

// With --table this holds for any operand, "-" included. Otherwise the last four bytes decide, in
// upper or lower case: "RUN.CSV" is a table, "run.dat" is not. The length test keeps size() - 4
// from wrapping round on a short name.
bool is_table_operand(const std::string& operand, const TableConfig& tables) {
  if (tables.all) return true;
  if (operand.size() < 4) return false;
  const std::string tail = lowercase(operand.substr(operand.size() - 4));
  return tail == ".csv" || tail == ".tsv";
}

namespace {

// The laws --compare-with names, put into the configuration; the usage error when they cannot be.
std::optional<std::string> compare_laws(const std::string& names, BatchConfig& config, bool tables_or_plates) {
  // The choice read here and the assay read further down must both be stored in config before the
  // call.
  const ModelChoice& choice = config.tables.choice;
  if (names.empty()) return std::nullopt;
  if (!config.compare) return "--compare-with goes with --compare";
  if (tables_or_plates && !choice.by_definition()) {
    return std::string("--compare-with goes with --model NAME beyond the six or --equation for tables and plates: ") +
           "without them the comparison fits the six models of the columns";
  }
  for (std::size_t at = 0; at <= names.size();) {
    const std::size_t comma = std::min(names.find(',', at), names.size());
    const std::string name = names.substr(at, comma - at);
    at = comma + 1;
    const RateLaw* law = rate_law(name);
    if (!law) return "--compare-with names \"" + name + "\", which is no rate law's name (see --model)";
    if (law->needs_enzyme && !config.assay.enzyme) return "--compare-with " + name + " needs --enzyme";
    // Keeps the pointer that rate_law returned, so the law must outlive the configuration. The
    // order of the names is kept.
    config.compare_with.push_back(law);
  }
  return std::nullopt;
}

}  // namespace

std::variant<BatchConfig, int> parse_arguments(const std::vector<std::string>& args, BatchStreams streams) {
  CLI::App app{"Fits enzyme-kinetic models to many data files without a dialogue.", std::string(kProgramName)};
  // A path such as /data/run.dat is an operand on every system, never a Windows-style option.
  app.allow_windows_style_options(false);
  // The options below are bound by reference to fields of this object and to locals of this
  // function, so these must stay in place until app.parse has run.
  BatchConfig config;
  std::map<std::string, Format> formats;
  std::string names;
  std::string listed;  // "text, csv or json"
  for (std::size_t i = 0; i < kFormats.size(); ++i) {
    formats.emplace(kFormats[i].name, kFormats[i].format);
    names += (i ? "," : "") + std::string(kFormats[i].name);
    listed += (i == 0 ? "" : i + 1 == kFormats.size() ? " or " : ", ") + std::string(kFormats[i].name);
  }
  // The transformer turns the name into its Format value and refuses other words. default_str sets
  // only what the help shows: without the option, config.format keeps its initial value, so the
  // first entry of kFormats has to agree with it.
  app.add_option("-f,--format", config.format, "Result format: " + listed)
      ->transform(CLI::CheckedTransformer(formats).description("{" + names + "}"))
      ->default_str(std::string(kFormats.front().name))
      ->type_name("TEXT");
  app.add_option("-o,--output", config.output, "Write the results to FILE (whole or not at all)")->type_name("FILE");
  app.add_option("-j,--jobs", config.jobs, "Fit N files at a time (default: the number of cores)")
      ->type_name("N")
      ->check(CLI::Range(1, 4096));
  app.add_flag("-q,--quiet", config.quiet, "No progress line");
  // A CLI11 validator returns an empty string to accept a value and a message to refuse it, here
  // and in the options below.
  app.add_option("--svg", config.svg_dir, "Also write a figure of each fitted file to DIR/NAME.svg")
      ->type_name("DIR")
      ->check(CLI::Validator([](const std::string& dir) { return dir.empty() ? "DIR is empty" : ""; }, ""));
  app.add_flag("--log-x", config.log_x, "Figures with X1 on a logarithmic axis (rows with X1 <= 0 left out)");
  // Held as text because the option takes a word as well as a number. It is filled before
  // add_option so that capture_default_str can show the default in the help.
  std::string rivals = std::to_string(kDefaultRivals);
  app.add_option("--rivals", rivals,
                 "With --compare, the figures draw the N best other models (and the file's own), or all")
      ->type_name("N|all")
      ->capture_default_str()
      ->check(CLI::Validator(
          [](const std::string& v) {
            if (v == "all") return std::string();
            // At most two digits keep the number within 0 to 99, so std::stoi can convert it after
            // parsing without overflow or an exception.
            const bool digits = !v.empty() && v.size() <= 2 && v.find_first_not_of("0123456789") == std::string::npos;
            return digits ? std::string() : std::string("N must be a whole number from 0 to 99, or all");
          },
          ""));
  app.add_option("--record", config.record,
                 "Also write the run's record to FILE (JSON: version, command line, inputs with SHA-256, options)")
      ->type_name("FILE")
      ->check(CLI::Validator([](const std::string& f) { return f.empty() ? "FILE is empty" : ""; }, ""));
  app.add_option("--report", config.report,
                 "Also write one self-contained HTML page of the run to FILE: summary, a section and figure per "
                 "file, the record")
      ->type_name("FILE")
      ->check(CLI::Validator([](const std::string& f) { return f.empty() ? "FILE is empty" : ""; }, ""));
  app.add_flag("--compare", config.compare, "Fit the rival models of each file's column layout and rank them");
  std::string compare_with;
  app.add_option("--compare-with", compare_with, "With --compare, also fit and rank the rate laws named")
      ->type_name("NAME,...");
  app.add_flag("--profile", config.profile,
               "Profile-likelihood 95 % limits of every parameter beside the asymptotic ones (refits)");
  app.add_flag("--global", config.global,
               "Fit the data files together as the data sets of one fit (see --share, --fix)");
  app.add_option("--share", config.share,
                 "With --global, the parameters that take one value for every data set (P-numbers or names)")
      ->type_name("P1,P3");
  // A repeatable option would otherwise go on taking the arguments after it: in "--fix P1=2
  // run.dat" the file would be read as a second value. With extra arguments off, each use takes
  // one value. The same holds for --const and --reads.
  app.add_option("--fix", config.fix, "Hold a parameter at a value (shared by every data set); may be repeated")
      ->type_name("P=VALUE")
      ->allow_extra_args(false);
  app.add_option("--weight", config.weight,
                 "Weight the rows by 1/y, 1/y^2, 1/sd^2 (sd from a table's column) or 1/fit^2 (the fitted curve, refitted)")
      ->type_name("none|y|y2|fit|sd[:COL]")
      ->capture_default_str()
      ->check(CLI::Validator(
          [](const std::string& v) {
            // "sd:" alone has 3 characters and fails, so the code after parsing can cut off the
            // prefix and still have a column name left.
            return v == "none" || v == "y" || v == "y2" || v == "fit" || v == "sd" ||
                           (v.starts_with("sd:") && v.size() > 3)
                       ? std::string()
                       : std::string("the weighting must be none, y, y2, fit, sd or sd:COLUMN");
          },
          ""));
  app.add_flag("--no-header", config.no_header, "CSV without its header line (for parts joined after one header)");
  app.add_option("--files-from", config.files_from,
                 "Also take the operands named in FILE, one a line (- for standard input)")
      ->type_name("FILE");
  app.add_flag("-0,--null", config.null_separated, "The names in the --files-from file end in NUL bytes, not line ends");
  // Kept as text and taken apart after parsing, as are --by, --window, --drop-flagged and the
  // parameter lists, so that their errors can be worded here.
  std::string shard;
  app.add_option("--shard", shard, "Run only the K-th of N equal parts of the files, in their order")
      ->type_name("K/N");
  TableConfig& t = config.tables;
  app.add_flag("--table", t.all, "Read every operand, standard input too, as a table (CSV or TSV)");
  // Collects the model options as given. They depend on each other, so choose_model interprets
  // them together once parsing is done.
  ModelOptions model;
  app.add_option("--model", model.model,
                 "Fit model N (1 to " + std::to_string(kModelCount) + ") or the rate law NAME (" + law_names() +
                     ") to every table (or data file)")
      ->type_name("N|NAME");
  app.add_option("--equation", model.equation, "Fit an equation of your own, e.g. \"v = P2*X1/(P1 + X1)\"")
      ->type_name("\"v = ...\"");
  app.add_option("--names", model.names, "With --equation, the parameters' names, P1 first")->type_name("A,B,...");
  app.add_option("--const", model.constants, "With --equation, a constant's value; may be repeated")
      ->type_name("Ck=VALUE")
      ->allow_extra_args(false);
  app.add_option("--enzyme", model.enzyme, "The active enzyme concentration: kcat, kcat/Km; tight-binding needs it")
      ->type_name("E");
  app.add_option("--substrate", model.substrate, "The dose-response assay's substrate concentration (Ki from IC50)")
      ->type_name("S");
  app.add_option("--km", model.km, "The substrate's Km, with its standard error if known (Ki from IC50)")
      ->type_name("KM[,SE]");
  app.add_option("--mechanism", model.mechanism,
                 "The inhibition for Ki from IC50: competitive (default), noncompetitive or uncompetitive")
      ->type_name("NAME");
  app.add_option("--s", t.substrate, "The table's substrate column (X1), by header")->type_name("COL");
  app.add_option("--i", t.inhibitor, "The table's inhibitor column (X2), by header")->type_name("COL");
  app.add_option("--v", t.rate, "The table's rate column (Y), by header")->type_name("COL");
  app.add_option("--x3", t.x3, "The table's column an equation reads as X3, by header")->type_name("COL");
  std::string by;
  app.add_option("--by", by, "Fit each combination of these columns' values apart")->type_name("COL[,COL...]");
  std::string delimiter;
  app.add_option("--delimiter", delimiter, "The table's delimiter: comma, semicolon or tab")
      ->type_name("comma|semicolon|tab")
      ->check(CLI::IsMember({"comma", "semicolon", "tab", ",", ";", "\t"}));
  app.add_flag("--decimal-comma", t.decimal_comma, "The table's numbers have decimal commas");
  app.add_flag("--wide", t.wide, "The table is a wide sheet: substrate first, one column per inhibitor level or replicate");
  std::string start;
  std::string lower;
  std::string upper;
  app.add_option("--start", start, "Initial estimates for tables, e.g. P1=2.5,P2=10 or by name, Km=2.5,Vmax=10")->type_name("P1=...");
  app.add_option("--lower", lower, "Lower bounds for tables")->type_name("P1=...");
  app.add_option("--upper", upper, "Upper bounds for tables")->type_name("P1=...");
  PlateConfig& plate = config.plates;
  // Giving this option is what makes the later checks treat the run as one with plates.
  app.add_option("--reads", plate.reads, "A plate's kinetic reads (CSV; repeat for each plate, named by the file)")
      ->type_name("FILE")
      ->allow_extra_args(false);
  app.add_option("--map", plate.map, "The plate map: what each well holds (long table or grids)")->type_name("FILE");
  std::string window;
  app.add_option("--window", window, "Fix every well's rate window to T1:T2 seconds")->type_name("T1:T2");
  app.add_option("--rate-min-points", plate.rate.min_points, "The fewest points of a rate window (3 or more; default 4)")
      ->type_name("K")
      ->check(CLI::Range(std::size_t{3}, std::size_t{100000}));
  app.add_option("--scale", plate.scale, "Multiply every rate by F (e.g. 1/(epsilon l))")
      ->type_name("F")
      ->check(CLI::Validator([](const std::string& f) {
        // Zero is refused because it would turn every rate into 0.
        const std::optional<double> v = parse_real_value(f);
        return v && std::isfinite(*v) && *v != 0.0 ? "" : "F is not a finite number other than 0";
      }, ""));
  std::string drop;
  app.add_option("--drop-flagged", drop, "Leave wells with these flags out of the fits")->type_name("FLAG[,FLAG...]");
  app.add_option("--rates", plate.rates_file, "Write the per-well rates to FILE (CSV)")->type_name("FILE");
  app.add_flag("--rates-only", plate.rates_only, "Stop after the rates: no fits");
  app.set_version_flag("--version", std::string(kProgramName) + " " + std::string(version::kFull));
  app.add_option("operands", config.operands, "Data files, folders of *.dat files, or - for standard input")
      ->type_name("FILE|FOLDER|-");

  // CLI11 takes the first element as the program's name, so one is put in front of the arguments.
  // The pointers in argv refer to the strings of argv_text, which must not change once they are
  // taken.
  std::vector<std::string> argv_text{std::string(kProgramName)};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<const char*> argv;
  for (const std::string& a : argv_text) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::Success& e) {
    // CLI11 throws Success for --help and --version, and app.exit then prints the text. Success
    // derives from ParseError, so its handler must come first.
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
  const bool plates = !plate.reads.empty();
  // A list of names or a set of plates can stand in for operands. The list is not opened here, so
  // one without any names passes this check.
  if (config.operands.empty() && config.files_from.empty() && !plates) {
    return usage_error(streams.err, "no FILE, FOLDER or - given");
  }
  if (config.null_separated && config.files_from.empty()) return usage_error(streams.err, "-0 needs --files-from");
  if (config.no_header && config.format != Format::Csv) return usage_error(streams.err, "--no-header needs -f csv");
  if (!shard.empty()) {
    // Without --shard both fields keep their initial values. K is stored as given, counting from
    // 1.
    if (auto part = shard_of(shard)) {
      config.shard = part->first;
      config.shards = part->second;
    } else {
      return usage_error(streams.err, "--shard: " + shard + " is not K/N with 1 <= K <= N");
    }
  }
  if (plates && plate.map.empty()) return usage_error(streams.err, "--reads needs --map: the plate map says what each well holds");
  if (!plates && (!plate.map.empty() || plate.rates_only || !plate.rates_file.empty())) {
    return usage_error(streams.err, "--map, --rates and --rates-only need --reads");
  }
  if (plate.rates_only && plate.rates_file.empty()) return usage_error(streams.err, "--rates-only needs --rates FILE");
  if (!window.empty()) {
    if (auto why = window_value(window, plate.rate)) return usage_error(streams.err, *why);
  }
  if (!drop.empty()) {
    if (auto why = flag_values(drop, plate.drop)) return usage_error(streams.err, *why);
  }
  // The test for an empty text keeps the loop from adding one empty column name when --by is not
  // given. "Plate,Drug" gives two entries, in that order.
  for (std::size_t at = 0; !by.empty() && at <= by.size();) {
    const std::size_t comma = std::min(by.find(',', at), by.size());
    t.by.push_back(by.substr(at, comma - at));
    at = comma + 1;
  }
  // CLI::IsMember has limited the text to six spellings, so what is neither comma nor tab is a
  // semicolon. Without the option t.delimiter is left as it was.
  if (!delimiter.empty()) t.delimiter = delimiter == "comma" || delimiter == "," ? ',' : delimiter == "tab" || delimiter == "\t" ? '\t' : ';';
  // The result is either a reason or the choice with its assay. Both must be stored before
  // compare_laws runs, and the parameter lists below need the names that come with the choice.
  auto chosen = choose_model(model);
  if (auto* why = std::get_if<std::string>(&chosen)) return usage_error(streams.err, *why);
  t.choice = std::get<ChosenModel>(chosen).choice;
  t.model = t.choice.number();
  config.assay = std::get<ChosenModel>(chosen).assay;
  // The chosen model's names serve as well as P-numbers.
  const std::vector<std::string> no_names;
  // A choice without a definition offers no names, and the lists then accept only the P-number
  // form.
  const std::vector<std::string>& model_names = t.choice.definition ? t.choice.definition->names : no_names;
  // The tuples hold pointers, so the parsed values land in config.tables. The option's name goes
  // before the reason because parameter_values does not know which list it is reading.
  for (auto [text, values, option] : {std::tuple{&start, &t.start, "--start"}, std::tuple{&lower, &t.lower, "--lower"},
                                      std::tuple{&upper, &t.upper, "--upper"}}) {
    if (text->empty()) continue;
    if (auto why = parameter_values(*text, *values, model_names)) return usage_error(streams.err, std::string(option) + ": " + *why);
  }
  // Looks at the operands of the command line alone; names inside a --files-from file are not
  // known at this point.
  bool any_table = false;
  for (const std::string& op : config.operands) any_table = any_table || is_table_operand(op, t);
  // Plates that stop after the rates are not fitted and need no model, and --compare brings its
  // own candidates. So "run.csv" alone is refused here, while "run.dat" alone passes unless
  // --table is given.
  if ((any_table || (plates && !plate.rates_only)) && !t.choice.chosen() && !config.compare) {
    return usage_error(streams.err, std::string(plates ? "plates need" : "a table needs") + " a model: choose one with --model N (1 to " +
                                        std::to_string(kModelCount) + ") or NAME, or --equation, or rank the candidates with --compare");
  }
  if (auto why = compare_laws(compare_with, config, any_table || plates)) return usage_error(streams.err, *why);
  // A choice by definition may go with --compare; any other clashes with it. The test concerns
  // tables and plates, so a comparison of data files alone passes it.
  if ((any_table || plates) && config.compare && t.choice.chosen() && !t.choice.by_definition()) {
    return usage_error(streams.err, "--model and --compare cannot be combined: the comparison fits the candidates");
  }
  // The check above has already refused a choice that is not by definition, so what is left here
  // is a comparison with no model chosen. One list of P-values could not serve candidates whose
  // parameters differ.
  if ((any_table || plates) && config.compare && !t.choice.by_definition() &&
      !(start.empty() && lower.empty() && upper.empty())) {
    return usage_error(streams.err,
                       "--start, --lower and --upper go with --model: the candidates' parameters differ, so the "
                       "comparison starts each candidate itself");
  }
  if (t.wide && (!t.by.empty() || t.substrate || t.inhibitor || t.rate || t.x3)) {
    return usage_error(streams.err, "--wide takes its columns from the sheet's layout: no --by, --s, --i, --v or --x3");
  }
  if (t.x3 && !(t.choice.chosen() && t.choice.definition->nxvar >= 3)) {
    return usage_error(streams.err, "--x3 names a table's X3 column, which only an equation reading X3 uses");
  }
  if (config.compare && config.profile) {
    return usage_error(streams.err,
                       "--profile and --compare cannot be combined: the comparison does not profile its candidates; "
                       "run --profile on its own for the file's model");
  }
  // Only --share is tied to --global; --fix is accepted without it.
  if (!config.share.empty() && !config.global) return usage_error(streams.err, "--share needs --global");
  // The validator lets through only "sd" and "sd:COLUMN" with this beginning. "sd:Error" gives the
  // column "Error" and plain "sd" the column named sd; other weightings leave tables.sd alone.
  if (config.weight.starts_with("sd")) {
    config.tables.sd = config.weight == "sd" ? std::string("sd") : config.weight.substr(3);
    if (config.tables.wide) return usage_error(streams.err, "--weight " + config.weight + " cannot read a wide table");
  }
  return config;
}

}  // namespace orvelant::batch
