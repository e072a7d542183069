// Kinetic reads and plate maps on arbitrary bytes: the first byte chooses
// the delimiter, the decimal comma and the rate options, the rest is split
// at the first NUL into a read and a map. Every input must end in reads or
// an error, a map or an error, never a crash; the error names the file; a
// read's times increase; the rates of the plate are found for any read and map.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "plate/kinetic_reads.hpp"
#include "plate/plate_map.hpp"
#include "plate/plate_rates.hpp"
#include "plate/plate_text.hpp"

namespace {

using namespace orvelant;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t b = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t nul = rest.find('\0');
  const std::string_view reads_bytes = rest.substr(0, nul);
  const std::string_view map_bytes = nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1);
  PlateTextOptions text_options;
  constexpr char kForced[] = {0, ',', ';', '\t'};
  if (const char d = kForced[b & 3]) text_options.delimiter = d;
  text_options.decimal_comma = (b & 4) != 0;
  RateOptions rate;
  rate.min_points = 3 + ((b >> 3) & 3);
  if (b & 32) rate.window = std::pair{0.0, 100.0};

  auto reads_text = read_cell_text("reads.csv", reads_bytes, text_options);
  auto map_text = read_cell_text("map.csv", map_bytes, text_options);
  if (auto* e = std::get_if<PlateInputError>(&reads_text)) check(e->file == "reads.csv");
  if (auto* e = std::get_if<PlateInputError>(&map_text)) check(e->file == "map.csv");
  if (!std::holds_alternative<CellText>(reads_text) || !std::holds_alternative<CellText>(map_text)) return 0;

  auto reads = read_kinetic_reads("reads.csv", "p", std::get<CellText>(reads_text));
  auto map = read_plate_map("map.csv", std::get<CellText>(map_text));
  if (auto* e = std::get_if<PlateInputError>(&reads)) check(e->file == "reads.csv" && !describe(*e).empty());
  if (auto* e = std::get_if<PlateInputError>(&map)) check(e->file == "map.csv");
  if (!std::holds_alternative<KineticReads>(reads) || !std::holds_alternative<PlateMap>(map)) return 0;
  const KineticReads& r = std::get<KineticReads>(reads);
  for (std::size_t k = 1; k < r.times.size(); ++k) check(r.times[k - 1] < r.times[k]);
  for (const WellTrace& w : r.wells) check(w.readings.size() == r.times.size());
  const PlateRates rates = plate_rates(r, std::get<PlateMap>(map), rate, (b & 64) ? -2.0 : 1.0);
  check(rates.wells.size() <= r.wells.size());
  return 0;
}
