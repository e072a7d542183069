/*
 * Turns a file as read into the record the fit works on, and answers what its model is called.
 * Where a model's details are needed the code branches on law: when set, the definition it points
 * to gives titles, counts and constants, otherwise the catalogue is asked by modelno. record_of
 * sets the model first, then makes the buffers, then copies into them; prepared_record goes on
 * from there and puts the constants last. fitted_rows_of goes the other way, from a record's data
 * arrays back to rows.
 */
#include "batch/read_file.hpp"

#include <algorithm>

#include "data/data_arrays.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {
namespace {

// A negative n gives an empty vector, and an n past the end gives the whole of v.
std::vector<double> first(const std::vector<double>& v, int n) {
  return {v.begin(), v.begin() + std::min<std::ptrdiff_t>(std::max(n, 0), static_cast<std::ptrdiff_t>(v.size()))};
}

// Copies only as many values as both vectors hold. The target is never resized, so it must have
// its size beforehand, and elements beyond the source keep what they had.
void copy_into(std::vector<double>& to, const std::vector<double>& from) {
  std::copy(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(std::min(from.size(), to.size())), to.begin());
}

}  // namespace

ModelDefinition definition_of(const ReadFile& read) {
  return read.law ? *read.law : model_definition(read.modelno);
}

std::string model_title(const ReadFile& read) {
  return read.law ? read.law->title : std::string(trim_right(npar(read.modelno).modelname));
}

// With a law, a k outside its names gives an empty string; otherwise k goes to the catalogue
// unchecked.
std::string parameter_name(const ReadFile& read, int k) {
  if (read.law) {
    return k >= 0 && static_cast<std::size_t>(k) < read.law->names.size() ? read.law->names[static_cast<std::size_t>(k)]
                                                                         : std::string();
  }
  return std::string(parameter_meaning(read.modelno, k));
}

// The law is recognised by comparing titles, since the definition, not the catalogue entry, is
// what ReadFile holds.
std::string model_key(const ReadFile& read) {
  if (!read.law) return std::to_string(read.modelno);
  for (const RateLaw& law : rate_laws()) {
    if (law.title == read.law->title) return std::string(law.name);
  }
  // This law is asked for by name after the loop; if it is null or its title differs, the key is
  // "equation".
  const RateLaw* three = rate_law("dose-response-3");
  return three && three->title == read.law->title ? std::string(three->name) : std::string("equation");
}

std::string model_label(const ReadFile& read) {
  if (!read.law) return "model " + std::to_string(read.modelno) + " " + model_title(read);
  return model_title(read) + " (" + model_key(read) + ")";
}

void set_definition(RunRecord& rec, const ModelDefinition& model) {
  rec.modelno = 0;
  rec.modelname = model.title;
  rec.nparam = model.nparam;
  rec.nxvar = model.nxvar;
  rec.nconst = static_cast<int>(model.constants.size());
}

void put_definition_constants(RunRecord& rec, const ModelDefinition& model) {
  // Constants sit after the parameters and the X variables: with nparam 3 and nxvar 2 the first
  // goes to var[5]. The record's counts must therefore be set before this call.
  const auto c = static_cast<std::size_t>(rec.nparam + rec.nxvar);
  for (std::size_t k = 0; k < model.constants.size() && c + k < rec.var.size(); ++k) rec.var[c + k] = model.constants[k];
}

RunRecord record_of(const ReadFile& read) {
  RunRecord r;
  if (read.law) {
    set_definition(r, *read.law);
  } else {
    set_model(r, read.modelno);
  }
  r.ndata = read.rows.size();
  r.readok = true;
  create_read_buffers(r);
  size_row_buffers(r, static_cast<std::size_t>(std::clamp(read.rows.size(), 0, kMaxRows)));
  // These copies need the buffers made above. A column the model lacks is empty in the rows, and
  // its buffer is then left as it was.
  copy_into(r.pinit, read.pinit);
  copy_into(r.pboundlo_in, read.lo);
  copy_into(r.pboundhi_in, read.hi);
  copy_into(r.x1buf, read.rows.x1);
  copy_into(r.x2buf, read.rows.x2);
  copy_into(r.x3buf, read.rows.x3);
  copy_into(r.ybuf, read.rows.y);
  return r;
}

RunRecord prepared_record(const ReadFile& read) {
  RunRecord r = record_of(read);
  build_data_arrays(r);
  if (read.law) {
    put_definition_constants(r, *read.law);
  } else {
    put_constants(r);
  }
  return r;
}

DataRows fitted_rows_of(const RunRecord& rec) {
  DataRows rows;
  rows.x1 = first(rec.x1, rec.ndata);
  // Columns beyond the model's variables stay empty; DataRows::size counts x1 alone.
  if (rec.nxvar >= 2) rows.x2 = first(rec.x2, rec.ndata);
  if (rec.nxvar >= 3) rows.x3 = first(rec.x3, rec.ndata);
  rows.y = first(rec.y1, rec.ndata);
  return rows;
}

}  // namespace orvelant::batch
