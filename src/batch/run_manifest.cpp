/*
 * Renders the record of a run as JSON. run_time settles the time in seconds, from the
 * environment's text or the clock, and manifest_json prints it both as that number and through
 * utc_text, whose date civil finds by integer arithmetic. Values that are absent are still
 * written, mostly as null, so the set of keys does not depend on the options given.
 */
#include "batch/run_manifest.hpp"

#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>

#include "batch/result_writer.hpp"

namespace orvelant::batch {
namespace {

std::string format_name(Format f) {
  for (const FormatEntry& e : kFormats) {
    if (e.format == f) return std::string(e.name);
  }
  return "?";
}

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void civil(long long days, long long& y, unsigned& m, unsigned& d) {
  // Moves day 0 to 1 March of year 0, so that a leap day is the last day of a counted year. Day 0
  // of the epoch becomes 719468.
  days += 719468;
  // An era is 400 years, 146097 days. Division truncates towards zero, so negative days are
  // shifted first to round down.
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so 10 and 11 are January and February of the next civil year,
  // hence the m <= 2 added to y. For day 0, era is 4, yoe 369, doy 306 and mp 10, which gives 1
  // January 1970.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

// v must be below 100, or the first character is not a digit.
std::string two(unsigned v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); }

}  // namespace

std::pair<long long, bool> run_time(const char* source_date_epoch) {
  if (source_date_epoch && *source_date_epoch) {
    const std::string_view text(source_date_epoch);
    long long v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be a number that is not negative: "12x", " 12" and "-5" fall through to
    // the clock, as do null and empty text.
    if (r.ec == std::errc() && r.ptr == text.data() + text.size() && v >= 0) return {v, true};
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return {std::chrono::duration_cast<std::chrono::seconds>(now).count(), false};
}

std::string utc_text(long long seconds) {
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  // The remainder takes the sign of seconds, so times before 1970 borrow a day: -1 gives day -1
  // and 86399 seconds, 1969-12-31T23:59:59Z.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  long long y = 0;
  unsigned m = 0, d = 0;
  civil(days, y, m, d);
  const auto r = static_cast<unsigned>(rest);
  return std::to_string(y) + "-" + two(m) + "-" + two(d) + "T" + two(r / 3600) + ":" + two(r / 60 % 60) + ":" +
         two(r % 60) + "Z";
}

std::string manifest_json(const RunManifest& m) {
  using nlohmann::ordered_json;
  ordered_json inputs = ordered_json::array();
  for (const ManifestInput& in : m.inputs) {
    ordered_json j{{"name", in.name}};
    // A size or hash that was not obtained is null, which keeps it apart from an empty file's 0.
    j["size"] = in.size ? ordered_json(*in.size) : ordered_json(nullptr);
    j["sha256"] = in.sha256 ? ordered_json(*in.sha256) : ordered_json(nullptr);
    inputs.push_back(std::move(j));
  }
  const BatchConfig& o = m.options;
  const ModelChoice& c = o.tables.choice;
  const AssayValues& a = o.assay;
  // Both arms are made ordered_json because the conditional operator needs one common type.
  const auto optional_number = [](const std::optional<double>& v) { return v ? ordered_json(*v) : ordered_json(nullptr); };
  // Some values are words in place of numbers: jobs of 0 or less is "cores", and kAllRivals is
  // "all". A user's equation is tested before a law, and its text goes under "equation". km is an
  // array of the value and its standard error.
  ordered_json options{
      {"format", format_name(o.format)},
      {"output", o.output.empty() ? ordered_json(nullptr) : ordered_json(o.output)},
      {"jobs", o.jobs > 0 ? ordered_json(o.jobs) : ordered_json("cores")},
      {"quiet", o.quiet},
      {"profile", o.profile},
      {"compare", o.compare},
      {"svg", o.svg_dir.empty() ? ordered_json(nullptr) : ordered_json(o.svg_dir)},
      {"log_x", o.log_x},
      {"rivals", o.rivals == kAllRivals ? ordered_json("all") : ordered_json(o.rivals)},
      {"record", o.record.empty() ? ordered_json(nullptr) : ordered_json(o.record)},
      {"global", o.global},
      {"share", o.share.empty() ? ordered_json(nullptr) : ordered_json(o.share)},
      {"fix", o.fix},
      {"weight", o.weight},
      {"report", o.report.empty() ? ordered_json(nullptr) : ordered_json(o.report)},
      {"no_header", o.no_header},
      {"files_from", o.files_from.empty() ? ordered_json(nullptr) : ordered_json(o.files_from)},
      {"null", o.null_separated},
      {"shard", std::to_string(o.shard) + "/" + std::to_string(o.shards)},
      {"model", c.user ? ordered_json("equation") : c.law ? ordered_json(std::string(c.law->name)) : ordered_json(nullptr)},
      {"equation", c.user ? ordered_json(c.definition->equation) : ordered_json(nullptr)},
      {"enzyme", optional_number(a.enzyme)},
      {"substrate", optional_number(a.substrate)},
      {"km", a.km ? ordered_json{a.km->value, a.km->se} : ordered_json(nullptr)},
      {"mechanism", std::string(mechanism_name(a.mechanism))},
      {"operands", o.operands},
  };
  const ordered_json doc{
      {"program", m.program},
      {"version", m.version},
      {"command_line", m.command_line},
      {"inputs", std::move(inputs)},
      {"options", std::move(options)},
      {"threads", m.threads},
      {"time", utc_text(m.time)},
      {"time_seconds", m.time},
      {"time_source", m.time_from_environment ? "SOURCE_DATE_EPOCH" : "clock"},
  };
  // The library's default handler throws on bytes that are not UTF-8, which file names and
  // arguments can contain; replace keeps the manifest from failing on them.
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace orvelant::batch
