/*
 * Joins one plate's reads with the plate map and turns them into rates. plate_rates settles the
 * ceiling before fitting, since the fits receive it in their options, and fits each mapped well as
 * a blank or a sample. It averages the blanks only after the fits are done, so correcting the
 * samples takes a second pass over the wells.
 */
#include "plate/plate_rates.hpp"

#include <cmath>

namespace orvelant {

std::string describe(const PlateWarning& warning) {
  const std::string where = "plate " + warning.plate + ": well " + well_text(warning.well);
  return where + (warning.kind == PlateWarning::Kind::MappedNotRead ? " is in the map but not in the reads"
                                                                    : " is read but not in the map");
}

std::optional<double> reader_ceiling(const KineticReads& reads) {
  std::optional<double> top;
  std::size_t count = 0;
  for (const auto& w : reads.wells) {
    for (const auto& r : w.readings) {
      if (r.state != PointState::Value) continue;
      // A new maximum restarts the count: 2.5, 4, 4, 3, 4 ends with top 4 and count 3, so 4 is the
      // ceiling.
      if (!top || r.value > *top) {
        top = r.value;
        count = 1;
      } else if (r.value == *top) {
        ++count;
      }
    }
  }
  if (count >= 3) return top;
  return std::nullopt;
}

PlateRates plate_rates(const KineticReads& reads, const PlateMap& map, const RateOptions& options, double scale) {
  PlateRates result;
  result.plate = reads.plate;
  result.size = reads.size;
  RateOptions opts = options;
  if (!opts.ceiling) opts.ceiling = reader_ceiling(reads);
  result.ceiling = opts.ceiling;
  for (const auto& trace : reads.wells) {
    const MapWell* entry = find_map_well(map, reads.plate, trace.well);
    if (!entry) {
      result.warnings.push_back({PlateWarning::Kind::ReadNotMapped, reads.plate, trace.well});
      continue;
    }
    PlateWell well{trace.well, entry->values, false, {}};
    well.blank = map.role && is_blank_role(entry->values[*map.role]);
    well.rate =
        well.blank ? blank_slope(reads.times, trace.readings, opts) : trace_slope(reads.times, trace.readings, opts);
    result.wells.push_back(std::move(well));
  }
  for (const auto& entry : map.wells) {
    if (!entry.plate.empty() && entry.plate != reads.plate) continue;
    // When a well has both its own entry and one for every plate, only the one the lookup picks
    // may warn, so the well is not reported twice.
    if (!entry.plate.empty() || find_map_well(map, reads.plate, entry.well) == &entry) {
      bool read = false;
      for (const auto& trace : reads.wells) read = read || trace.well == entry.well;
      if (!read) result.warnings.push_back({PlateWarning::Kind::MappedNotRead, reads.plate, entry.well});
    }
  }
  double sum = 0.0;
  for (const auto& w : result.wells) {
    // A single NaN slope would turn the whole mean into NaN.
    if (!w.blank || std::isnan(w.rate.rate)) continue;
    sum += w.rate.rate;
    ++result.blanks;
  }
  if (result.blanks > 0) result.blank_slope = sum / static_cast<double>(result.blanks);
  for (auto& w : result.wells) {
    if (!w.blank) {
      w.rate = corrected_rate(w.rate, result.blank_slope, scale);
    } else {
      // In the table's units like every other row, but not corrected.
      w.rate.rate *= scale;
      // A standard error stays positive even under a negative scale.
      w.rate.rate_se *= std::abs(scale);
    }
  }
  return result;
}

}  // namespace orvelant
