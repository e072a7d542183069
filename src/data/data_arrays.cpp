/*
 * Carries the rows and estimates of a RunRecord from its read buffers into its data arrays. The
 * order is create_read_buffers, size_row_buffers, build_data_arrays, then put_constants, since
 * building replaces var and would wipe constants set earlier. A failed allocation becomes a
 * RunStop with status 1.
 */
#include "data/data_arrays.hpp"

#include <algorithm>
#include <new>
#include <string>

#include "data/dsort3.hpp"
#include "io/run_stop.hpp"

namespace orvelant {

std::vector<double> make_array(std::size_t n) {
  try {
    return std::vector<double>(n, 0.0);
  } catch (const std::bad_alloc&) {
    throw RunStop{1, "Memory request of " + std::to_string(n * sizeof(double)) + " bytes could not be met.", 0, true};
  }
}

void create_read_buffers(RunRecord& rec) {
  rec.pinit = make_array(kParamBuffer);
  rec.pboundlo_in = make_array(kParamBuffer);
  rec.pboundhi_in = make_array(kParamBuffer);
  rec.x1buf.clear();
  rec.x2buf.clear();
  rec.x3buf.clear();
  rec.ybuf.clear();
}

void size_row_buffers(RunRecord& rec, std::size_t n) {
  for (auto* buf : {&rec.x1buf, &rec.x2buf, &rec.x3buf, &rec.ybuf}) {
    if (buf->size() >= n) continue;
    try {
      buf->resize(n, 0.0);
    } catch (const std::bad_alloc&) {
      throw RunStop{1, "Memory request of " + std::to_string(n * sizeof(double)) + " bytes could not be met.", 0, true};
    }
  }
}

void build_data_arrays(RunRecord& rec) {
  // A file of fewer than four counted lines gives a negative count: no rows.
  const auto n = static_cast<std::size_t>(std::max(rec.ndata, 0));
  rec.ycalc = make_array(n);
  rec.x1 = make_array(n);
  rec.x2 = make_array(n);
  rec.x3 = make_array(n);
  rec.y1 = make_array(n);
  // Parameters come first, then X variables, then constants: nparam 2, nxvar 1 and nconst 1 give 4
  // places, the last two still zero here.
  rec.var = make_array(static_cast<std::size_t>(rec.nparam + rec.nxvar + rec.nconst));
  for (std::size_t k = 0; k < static_cast<std::size_t>(rec.nparam); ++k) rec.var[k] = rec.pinit[k];
  for (std::size_t i = 0; i < n; ++i) {
    rec.y1[i] = rec.ybuf[i];
    rec.x1[i] = rec.x1buf[i];
    // Columns the model lacks keep the zeros from make_array.
    if (rec.nxvar >= 2) rec.x2[i] = rec.x2buf[i];
    if (rec.nxvar >= 3) rec.x3[i] = rec.x3buf[i];
  }
  // kflag counts x1 and the columns moved with it: one X variable gives 2, so only y1 follows.
  // dsort3 throws a RunStop when ndata is below 1.
  const int kflag = rec.nxvar == 1 ? 2 : rec.nxvar == 2 ? 3 : 4;
  dsort3(rec.x1, rec.y1, rec.x2, rec.x3, rec.ndata, kflag);
}

void put_constants(RunRecord& rec) {
  // With nparam 2 and nxvar 1, C1 lands at index 3.
  const auto c = static_cast<std::size_t>(rec.nparam + rec.nxvar);
  rec.var[c] = 1.0;
  if (rec.nconst >= 2) rec.var[c + 1] = 2.0;
  if (rec.nconst >= 3) rec.var[c + 2] = 3.0;
}

}  // namespace orvelant
