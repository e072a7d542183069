#include "console/run_flow.hpp"

#include <new>
#include <string>

#include "console/file_selection.hpp"
#include "console/start_up.hpp"
#include "data/data_import.hpp"
#include "data/dsort3.hpp"
#include "expr/model_function.hpp"
#include "fit/bounds.hpp"
#include "fit/levenberg_marquardt.hpp"
#include "io/console_input.hpp"
#include "io/run_stop.hpp"
#include "io/screen.hpp"
#include "io/text_helpers.hpp"
#include "record/run_record.hpp"
#include "report/output_statistics.hpp"
#include "report/parameter_errors.hpp"
#include "report/plot2scrn.hpp"

namespace orvelant {
namespace {

// A vector of n zeros; a request that cannot be met ends the run with its size.
std::vector<double> make_array(std::size_t n) {
  try {
    return std::vector<double>(n, 0.0);
  } catch (const std::bad_alloc&) {
    throw RunStop{1, "Memory request of " + std::to_string(n * sizeof(double)) + " bytes could not be met."};
  }
}

void create_read_buffers(RunRecord& rec) {
  rec.pinit = make_array(kParamBuffer);
  rec.pboundlo_in = make_array(kParamBuffer);
  rec.pboundhi_in = make_array(kParamBuffer);
  rec.x1buf = make_array(kMaxRows);
  rec.x2buf = make_array(kMaxRows);
  rec.x3buf = make_array(kMaxRows);
  rec.ybuf = make_array(kMaxRows);
}

bool confirm_model(Screen& out, const RunRecord& rec) {
  out.write("(2X,A,I2,1X,A)", {"You selected to fit model #", rec.modelno, "to the data."});
  out.write("(2X,A)", {trim_right(rec.modelname)});
  out.write("(2X,A$)", {"Is this correct [Y] or [N] to reselect: "});
  const char answer = read_console_char(out.console(), "confirmation prompt");
  return answer != 'N' && answer != 'n';
}

// The data arrays in file order, the evaluation vector, then the rows by X1.
void build_data_arrays(RunRecord& rec) {
  // A file of fewer than four counted lines gives a negative count: no rows.
  const auto n = static_cast<std::size_t>(std::max(rec.ndata, 0));
  rec.ycalc = make_array(n);
  rec.x1 = make_array(n);
  rec.x2 = make_array(n);
  rec.x3 = make_array(n);
  rec.y1 = make_array(n);
  rec.var = make_array(static_cast<std::size_t>(rec.nparam + rec.nxvar + rec.nconst));
  for (std::size_t k = 0; k < static_cast<std::size_t>(rec.nparam); ++k) rec.var[k] = rec.pinit[k];
  for (std::size_t i = 0; i < n; ++i) {
    rec.y1[i] = rec.ybuf[i];
    rec.x1[i] = rec.x1buf[i];
    if (rec.nxvar >= 2) rec.x2[i] = rec.x2buf[i];
    if (rec.nxvar >= 3) rec.x3[i] = rec.x3buf[i];
  }
  const int kflag = rec.nxvar == 1 ? 2 : rec.nxvar == 2 ? 3 : 4;
  dsort3(rec.x1, rec.y1, rec.x2, rec.x3, rec.ndata, kflag);
}

void put_constants(RunRecord& rec) {
  const auto c = static_cast<std::size_t>(rec.nparam + rec.nxvar);
  rec.var[c] = 1.0;
  if (rec.nconst >= 2) rec.var[c + 1] = 2.0;
  if (rec.nconst >= 3) rec.var[c + 2] = 3.0;
}

void fit_and_report(Screen& out, ModelFunction& model, RunRecord& rec, const MaskBounds& mb) {
  FitData data{rec.x1, rec.x2, rec.x3, rec.y1, rec.ndata, rec.nparam, rec.nxvar, rec.nconst, rec.eqntext, &model};
  FitState state(rec.ndata, rec.nparam);
  fit_model(out, data, rec, mb, state);
  stderrpar(out, data, rec.var, mb, state);
  print_final_parameters(out, rec.var, state, rec.nparam);
  output_statistics(out, data, rec.var, state.resid, rec.ycalc);
  plot2scrn(out, rec.modelname, rec.x1, rec.y1, rec.ycalc);
}

// The selection loop and, once a file is confirmed, the fit and the report.
void fit_one_file(Screen& out) {
  MaskBounds mb;
  ModelFunction model(out);
  for (;;) {
    RunRecord rec;
    Selection s = select_data_file(out, rec.filename);
    if (s == Selection::Quit) return;
    if (s == Selection::StartAgain) continue;

    create_read_buffers(rec);
    data_import(out, out.console().current_directory(), rec.filename, rec, kMaxModelNumber);
    mb.reset(rec.nparam, rec.pboundlo_in, rec.pboundhi_in);
    rec.nmstep = make_array(static_cast<std::size_t>(std::max(rec.nparam, 0)));

    if (rec.modelno < 1 || rec.modelno > kMaxModelNumber) {
      out.free({"Data file model number error! Enter [1...6] in line 1 of data file"});
      continue;
    }
    if (!rec.readok) continue;
    if (!confirm_model(out, rec)) continue;

    if (rec.ndata > kMaxRows) {
      // Said aloud: ending silently would hide why nothing was fitted.
      out.free();
      out.free({"Data file has more than 1004 data rows!"});
      return;
    }
    build_data_arrays(rec);
    if (rec.ndata < rec.nparam) {
      // The fit needs at least as many rows as parameters.
      out.free();
      out.free({"Data file has fewer data rows than model parameters!"});
      continue;
    }
    put_constants(rec);
    if (!prepare_model(out, model, rec)) continue;
    fit_and_report(out, model, rec, mb);
    return;
  }
}

}  // namespace

int run(Console& console) {
  Screen out(console);
  try {
    if (platform_check(out)) {
      write_banner(out);
      console.pause_seconds(5);
      write_model_list(out);
      fit_one_file(out);
    }
    out.write("(/A,$)", {"Press <enter> to quit: "});
    read_console_char(console, "end prompt");
    return 0;
  } catch (const RunStop& stop) {
    console.error(stop.message + "\n");
    return stop.status;
  } catch (const std::bad_alloc&) {
    console.error("A memory request could not be met.\n");
    return 1;
  }
}

}  // namespace orvelant
