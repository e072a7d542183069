#pragma once
// A data file as the batch program keeps it once read: no buffers, no
// record, only the model, the estimates and bounds and the rows.

#include <vector>

#include "record/run_record.hpp"

namespace orvelant::batch {

// Rows of data, a vector per column; x2 and x3 only as far as the model has them.
struct DataRows {
  std::vector<double> x1, x2, x3, y;
  int size() const { return static_cast<int>(x1.size()); }
};

// A data file as read: its model, its estimates and bounds, and its rows in
// the file's order.
struct ReadFile {
  int modelno = 0;
  int nparam = 0;
  int nxvar = 0;
  std::vector<double> pinit, lo, hi;  // one per parameter
  DataRows rows;
};

// The record as the reader fills it for the file: its model, its estimates
// and bounds and its rows in the read buffers.
RunRecord record_of(const ReadFile& read);

// The same with its data arrays built and sorted and its constants put, as
// the fit takes it: ready for its model to be prepared.
RunRecord prepared_record(const ReadFile& read);

// A record's data arrays as rows.
DataRows fitted_rows_of(const RunRecord& rec);

}  // namespace orvelant::batch
