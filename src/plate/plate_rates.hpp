#pragma once
// One plate's wells from reads and map to rates: each mapped well's slope,
// the mean slope of the plate's blanks subtracted from the others', the
// scale applied, and warnings for the wells that only one side has.

#include <optional>
#include <string>
#include <vector>

#include "plate/initial_rate.hpp"
#include "plate/kinetic_reads.hpp"
#include "plate/plate_map.hpp"

namespace orvelant {

struct PlateWell {
  WellName well;
  std::vector<std::string> values;  // the map's columns
  bool blank = false;
  WellRate rate;  // for a blank, its own slope times the scale (not corrected)
};

struct PlateWarning {
  enum class Kind { MappedNotRead, ReadNotMapped };
  Kind kind = Kind::MappedNotRead;
  std::string plate;
  WellName well;
};

// "plate P: well B3 is in the map but not in the reads" and its mirror.
std::string describe(const PlateWarning& warning);

struct PlateRates {
  std::string plate;
  PlateSize size = PlateSize::Wells96;  // the reads'
  std::vector<PlateWell> wells;   // the read's order; wells the map lacks left out
  double blank_slope = 0.0;       // the mean subtracted (0 without blanks)
  std::size_t blanks = 0;         // the blanks that gave a slope
  std::optional<double> ceiling;  // the reader's ceiling used
  std::vector<PlateWarning> warnings;
};

// The largest reading of the plate when at least three readings equal it: a
// reader clips at its ceiling and writes the same number each time.
std::optional<double> reader_ceiling(const KineticReads& reads);

// options.ceiling, when given, replaces the one found from the reads.
PlateRates plate_rates(const KineticReads& reads, const PlateMap& map, const RateOptions& options, double scale);

}  // namespace orvelant
