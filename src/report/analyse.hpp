#pragma once
// One data source from its reading to its results, as one value: read, the
// checks that refuse what cannot be fitted, the model compiled once, the
// fit, the error analysis and the statistics. Only the observer hears of
// the work while it happens; the front ends render the value.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_source.hpp"
#include "expr/compiled_model.hpp"
#include "fit/bounds.hpp"
#include "fit/fit_observer.hpp"
#include "record/model_catalogue.hpp"
#include "record/run_record.hpp"
#include "report/fit_report.hpp"

namespace orvelant {

// Why a source was not fitted. The numbers say what the kind needs.
enum class RefusalKind {
  BlankLines,         // only blank lines
  ModelNumber,        // number: the model number read
  EstimateCount,      // count: the estimates line's words, number: the model's parameters
  EstimateNotFinite,  // an initial estimate is infinite or NaN
  LowerNotFinite,
  UpperNotFinite,
  NoRows,
  TooManyRows,        // count: the rows
  TooFewRows,         // count: the rows, number: the model's parameters
  IncompleteRow,      // number: the data row the file ended in, 1-based
  CrossedBounds,      // number: the parameter whose lower bound is above its upper one, 1-based
  RowNotFinite,       // number: the data row, 1-based
  NotANumber,         // number: the line, 1-based; text: the line; detail: the reader's message
  Equation,           // detail: the engine's or the parentheses' message
  Stopped,            // detail: why the work stopped
  OutOfMemory,        // a memory request could not be met
};

struct Refusal {
  RefusalKind kind;
  int number = 0;
  int count = 0;
  std::string text;
  std::string detail;
};

// A fitted parameter as the results show it.
struct ParameterResult {
  double value = 0.0;
  double se = 0.0;          // standard error
  double half_width = 0.0;  // of the 95 % limits
  double lower = 0.0, upper = 0.0;
  bool masked = false;  // held out of the fit by its bounds
  bool frozen = false;  // insensitive at the last pass
};

struct FileReport {
  std::string name;
  std::optional<Refusal> refusal;  // none: fitted
  bool fitted() const { return !refusal; }

  // As read and fitted: the data in the fitted row order, the fitted
  // parameters in var and the model values in ycalc; rec.eqntext is the
  // prepared equation.
  RunRecord rec;
  MaskBounds mb;
  FileFit result;  // the fit (passes, ending), the error analysis and the statistics
  std::vector<ParameterResult> parameters;
  std::vector<std::string> warnings;  // the engine's, in order
};

// A catalogue model's equation prepared and compiled, for every file fitted
// with it.
struct ReadyModel {
  ModelDefinition definition;
  PreparedEquation prepared;
  CompiledModel compiled;
};

// The catalogue's models, each prepared and compiled once: made before the
// work starts and only read after, so that workers share one. A model whose
// equation says anything while it is built is left out, so that each file
// fitted with it still hears it.
class ReadyModels {
 public:
  ReadyModels();
  // The model, or null: then it is compiled for the file.
  const ReadyModel* find(int modelno) const;

 private:
  std::vector<std::optional<ReadyModel>> models_;  // model k at k - 1
};

// Reads, checks, compiles and fits the source; a model found among ready
// is not compiled again.
FileReport analyse(const DataSource& source, AnalysisObserver& observer, const ReadyModels* ready = nullptr);

// The part of analyse after the reading and its checks: builds the record's
// arrays, prepares and compiles its model and fits it into result. The
// refusal when it cannot.
std::optional<Refusal> analyse_record(RunRecord& rec, const MaskBounds& mb, AnalysisObserver& observer,
                                      FileFit& result, const ReadyModels* ready = nullptr);

// analyse_record for a model given by its definition: the record's counts,
// constants and equation are the definition's; its title is left as it is.
// ready, when given, is the definition's equation prepared and compiled.
std::optional<Refusal> analyse_definition(RunRecord& rec, const ModelDefinition& model, const MaskBounds& mb,
                                          AnalysisObserver& observer, FileFit& result,
                                          const ReadyModel* ready = nullptr);

// The refusal of a read source, from the reader's findings and the record
// it filled; none when it can be fitted.
std::optional<Refusal> refusal_after_reading(const SourceRead& read);

}  // namespace orvelant
