#include "console/run_flow.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <variant>
#include <vector>

#include "console/file_selection.hpp"
#include "console/start_up.hpp"
#include "console/data_file.hpp"
#include "data/data_arrays.hpp"
#include "expr/compiled_model.hpp"
#include "fit/bounds.hpp"
#include "io/console_input.hpp"
#include "io/run_stop.hpp"
#include "io/screen.hpp"
#include "io/text_helpers.hpp"
#include "record/run_record.hpp"
#include "record/model_catalogue.hpp"
#include "report/fit_lines.hpp"
#include "report/fit_report.hpp"

namespace orvelant {
namespace {

bool confirm_model(Screen& out, const RunRecord& rec) {
  out.write("(2X,A,I2,1X,A)", {"You selected to fit model #", rec.modelno, "to the data."});
  out.write("(2X,A)", {trim_right(rec.modelname)});
  out.write("(2X,A$)", {"Is this correct [Y] or [N] to reselect: "});
  const char answer = read_console_char(out.console(), "confirmation prompt");
  return answer != 'N' && answer != 'n';
}

// Shows the model, prepares its equation into rec.eqntext and compiles it;
// the engine's first value, at the estimates with every X at 0, warns here
// where it would. None after an equation error, which has been shown.
std::optional<CompiledModel> show_and_compile_model(Screen& out, ScreenFitObserver& lines, RunRecord& rec) {
  print_model_block(out, rec.modelname);
  const auto prepared = prepare_equation(funchar(rec.modelno));
  print_model_equation(out, prepared);
  if (std::holds_alternative<ParenthesesError>(prepared)) return std::nullopt;
  rec.eqntext = std::get<PreparedEquation>(prepared).letters;
  auto compiled = compile_record_model(rec, lines);
  if (const auto* error = std::get_if<EquationError>(&compiled)) {
    out.free({error->message});
    return std::nullopt;
  }
  CompiledModel& model = std::get<CompiledModel>(compiled);
  rec.ycalc[0] = first_model_value(rec, model, lines);
  return std::move(model);
}

void fit_and_report(Screen& out, const CompiledModel& model, ScreenFitObserver& lines, RunRecord& rec,
                    const MaskBounds& mb) {
  const FileFit result = fit_record(rec, model, mb, lines);
  print_report(out, rec, result);
}

// The selection loop and, once a file is confirmed, the fit and the report.
void fit_one_file(Screen& out) {
  MaskBounds mb;
  ScreenFitObserver lines(out);
  for (;;) {
    RunRecord rec;
    Selection s = select_data_file(out, rec.filename);
    if (s == Selection::Quit) return;
    if (s == Selection::StartAgain) continue;

    create_read_buffers(rec);
    if (!data_import(out, out.console().current_directory(), rec.filename, rec, kMaxModelNumber)) continue;
    mb.reset(rec.nparam, rec.pboundlo_in, rec.pboundhi_in);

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
    if (rec.incomplete_row > 0) {
      // The missing values would be fitted as zeros.
      out.free();
      out.free({"Data file ends before data row " + std::to_string(rec.incomplete_row) + " is complete!"});
      continue;
    }
    build_data_arrays(rec);
    if (rec.ndata < rec.nparam) {
      // The fit needs at least as many rows as parameters.
      out.free();
      out.free({"Data file has fewer data rows than model parameters!"});
      continue;
    }
    put_constants(rec);
    const std::optional<CompiledModel> model = show_and_compile_model(out, lines, rec);
    if (!model) continue;
    fit_and_report(out, *model, lines, rec, mb);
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
