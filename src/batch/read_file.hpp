#pragma once
// A data file as the batch program keeps it once read: no buffers, no
// record, only the model, the estimates and bounds and the rows.

#include <memory>
#include <string>
#include <vector>

#include "record/model_catalogue.hpp"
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
  // A law beyond the six or a user's equation (modelno is then 0); null:
  // the model of modelno.
  std::shared_ptr<const ModelDefinition> law;
};

// The model as the fit takes it, its name as the results give it, and the
// name of parameter k (0 for P1).
ModelDefinition definition_of(const ReadFile& read);
std::string model_title(const ReadFile& read);
std::string parameter_name(const ReadFile& read, int k);
// The model as --model names it: its number for the six, the law's name,
// or "equation" for a user's.
std::string model_key(const ReadFile& read);
// "model N NAME" for the six, "NAME (key)" for the others.
std::string model_label(const ReadFile& read);

// The record's model, name and counts from a definition (model number 0).
void set_definition(RunRecord& rec, const ModelDefinition& model);

// The definition's constants put into the record's evaluation vector.
void put_definition_constants(RunRecord& rec, const ModelDefinition& model);

// The record as the reader fills it for the file: its model, its estimates
// and bounds and its rows in the read buffers.
RunRecord record_of(const ReadFile& read);

// The same with its data arrays built and sorted and its constants put, as
// the fit takes it: ready for its model to be prepared.
RunRecord prepared_record(const ReadFile& read);

// A record's data arrays as rows.
DataRows fitted_rows_of(const RunRecord& rec);

}  // namespace orvelant::batch
