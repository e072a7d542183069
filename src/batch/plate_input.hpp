#pragma once
// Plates as the batch program takes them: each --reads file and the --map
// read through the table reader, every well's rate, the per-well table for
// --rates, and the screen's groups as jobs fitted as a table's groups are.

#include <optional>
#include <string>
#include <vector>

#include "batch/config.hpp"
#include "batch/worker.hpp"
#include "plate/plate_rates.hpp"

namespace orvelant::batch {

struct PlateInput {
  std::vector<Job> jobs;              // one per group; a refused reads or map file as a job of its own
  std::vector<std::string> warnings;  // wells only one side has, groups' left-out wells
  std::string rates_csv;              // the per-well table, header and rows
  std::vector<PlateRates> plates;     // the plates read, in the order of --reads
  std::optional<std::string> usage;   // a column the screen needs and the map lacks
};

// A plate's name: its reads file's name without the folder and the extension.
std::string plate_name_of(const std::string& path);

// The rates of each plate are found side by side on up to threads threads.
PlateInput read_plates(const PlateConfig& plates, const TableConfig& tables, unsigned threads);

}  // namespace orvelant::batch
