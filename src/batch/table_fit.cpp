#include "batch/table_fit.hpp"

#include <algorithm>

#include "batch/batch_fit.hpp"
#include "data/data_arrays.hpp"
#include "io/console.hpp"
#include "io/screen.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {

RunRecord record_from_rows(int modelno, const RateRows& rows, const StartBox& box, const std::string& name) {
  RunRecord rec;
  rec.filename = name;
  set_model(rec, modelno);
  create_read_buffers(rec);
  const std::size_t n = rows.s.size();
  if (n > rec.x1buf.size()) {
    for (auto* buf : {&rec.x1buf, &rec.x2buf, &rec.x3buf, &rec.ybuf}) *buf = make_array(n);
  }
  for (std::size_t k = 0; k < n; ++k) {
    rec.x1buf[k] = rows.s[k];
    if (rec.nxvar >= 2 && k < rows.i.size()) rec.x2buf[k] = rows.i[k];
    rec.ybuf[k] = rows.v[k];
  }
  for (std::size_t k = 0; k < box.start.size(); ++k) {
    rec.pinit[k] = box.start[k];
    rec.pboundlo_in[k] = box.lower[k];
    rec.pboundhi_in[k] = box.upper[k];
  }
  rec.ndata = static_cast<int>(n);
  rec.readok = true;
  return rec;
}

std::optional<TrialResult> trial_fit(int modelno, const RateRows& rows, const StartBox& box) {
  RunRecord rec = record_from_rows(modelno, rows, box, "trial");
  MaskBounds mb;
  mb.reset(rec.nparam, rec.pboundlo_in, rec.pboundhi_in);
  MemoryConsole console(".", {});
  Screen out(console);
  FileFit result;
  if (fit_read_record(rec, mb, out, false, result)) return std::nullopt;
  return TrialResult{result.fit.ssr, result.fit.params};
}

}  // namespace orvelant::batch
