#include "batch/read_file.hpp"

#include <algorithm>

#include "data/data_arrays.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {
namespace {

std::vector<double> first(const std::vector<double>& v, int n) {
  return {v.begin(), v.begin() + std::min<std::ptrdiff_t>(std::max(n, 0), static_cast<std::ptrdiff_t>(v.size()))};
}

void copy_into(std::vector<double>& to, const std::vector<double>& from) {
  std::copy(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(std::min(from.size(), to.size())), to.begin());
}

}  // namespace

RunRecord record_of(const ReadFile& read) {
  RunRecord r;
  set_model(r, read.modelno);
  r.ndata = read.rows.size();
  r.readok = true;
  create_read_buffers(r);
  size_row_buffers(r, static_cast<std::size_t>(std::clamp(read.rows.size(), 0, kMaxRows)));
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
  put_constants(r);
  return r;
}

DataRows fitted_rows_of(const RunRecord& rec) {
  DataRows rows;
  rows.x1 = first(rec.x1, rec.ndata);
  if (rec.nxvar >= 2) rows.x2 = first(rec.x2, rec.ndata);
  if (rec.nxvar >= 3) rows.x3 = first(rec.x3, rec.ndata);
  rows.y = first(rec.y1, rec.ndata);
  return rows;
}

}  // namespace orvelant::batch
