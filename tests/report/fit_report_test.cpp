// The core without the dialogue: a data file read into a record, fitted and
// analysed with or without anyone watching, and fits on two threads at once.

#include "report/fit_report.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/data_arrays.hpp"
#include "data/data_source.hpp"
#include "report/analyse.hpp"
#include "console/data_file.hpp"
#include "record/model_catalogue.hpp"
#include "report/fit_lines.hpp"
#include "io/console.hpp"
#include "io/line_source.hpp"
#include "io/text_helpers.hpp"

namespace orvelant::testing {
namespace {

namespace fs = std::filesystem;

// Fits the shipped example files and compares whole results bit for bit: watched against silent,
// two threads against one, and shared compiled models against models compiled for each file.
// PreparedFile takes a file from disk to a compiled model, fit_record fits it, and print_report
// prints the outcome. The ReadyModels test goes through analyse instead, starting from the file's
// bytes. Both routes end in the expect_same overloads, which also hold the rule for what counts as
// equal.
const fs::path kExamples = fs::path(ORVELANT_SOURCE_DIR) / "examples";

// One shipped example read and prepared as the run prepares it, with a
// screen, a compiled model and bounds of its own.
struct PreparedFile {
  // The steps depend on their order, since each works on the record the earlier ones filled: the
  // bounds and data arrays need the imported data, and the equation is chosen by rec.modelno. If
  // the equation cannot be prepared or the model does not compile, prepared stays false and model
  // stays empty.
  explicit PreparedFile(const std::string& name) : console(kExamples, {}), out(console) {
    create_read_buffers(rec);
    data_import(out, kExamples, pad_to(name + ".dat", kFileNameLength), rec, kMaxModelNumber);
    mb.reset(rec.nparam, rec.pboundlo_in, rec.pboundhi_in);
    build_data_arrays(rec);
    put_constants(rec);
    const auto equation = prepare_equation(funchar(rec.modelno));
    if (!std::holds_alternative<PreparedEquation>(equation)) return;
    // compile_record_model is given only the record, so the prepared equation must be stored there
    // first.
    rec.eqntext = std::get<PreparedEquation>(equation).letters;
    auto built = compile_record_model(rec);
    if (auto* m = std::get_if<CompiledModel>(&built)) model.emplace(std::move(*m));
    prepared = model.has_value();
  }

  // console must be declared before out: members are initialised in this order, and out is built
  // on console.
  MemoryConsole console;
  Screen out;
  RunRecord rec;
  MaskBounds mb;
  std::optional<CompiledModel> model;
  bool prepared = false;
};

// Bit for bit, so that NaN equals NaN and -0 differs from 0.
bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The size check returns before the loop could index past the shorter vector. It leaves only this
// helper, so the caller goes on to its next comparison.
void expect_same(const std::vector<double>& a, const std::vector<double>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(same(a[i], b[i])) << what << " " << i;
}

void expect_same(const FileFit& a, const FileFit& b) {
  EXPECT_EQ(a.fit.ending, b.fit.ending);
  ASSERT_EQ(a.fit.passes.size(), b.fit.passes.size());
  for (std::size_t k = 0; k < a.fit.passes.size(); ++k) {
    EXPECT_EQ(a.fit.passes[k].number, b.fit.passes[k].number) << k;
    EXPECT_TRUE(same(a.fit.passes[k].ssr, b.fit.passes[k].ssr)) << k;
    EXPECT_EQ(a.fit.passes[k].lambda.has_value(), b.fit.passes[k].lambda.has_value()) << k;
    // The line above reports a lambda present on one side only; this test keeps the comparison
    // from dereferencing an empty optional.
    if (a.fit.passes[k].lambda && b.fit.passes[k].lambda) {
      EXPECT_TRUE(same(*a.fit.passes[k].lambda, *b.fit.passes[k].lambda)) << k;
    }
  }
  EXPECT_EQ(a.fit.last_pass, b.fit.last_pass);
  expect_same(a.fit.simplex, b.fit.simplex, "simplex");
  expect_same(a.fit.params, b.fit.params, "params");
  EXPECT_EQ(a.fit.pmask, b.fit.pmask);
  EXPECT_EQ(a.fit.frozen, b.fit.frozen);
  EXPECT_TRUE(same(a.fit.ssr, b.fit.ssr));

  EXPECT_EQ(a.errors.abandoned, b.errors.abandoned);
  EXPECT_EQ(a.errors.masked, b.errors.masked);
  EXPECT_EQ(a.errors.dof, b.errors.dof);
  EXPECT_TRUE(same(a.errors.t, b.errors.t));
  expect_same(a.errors.separ, b.errors.separ, "separ");
  expect_same(a.errors.clpar, b.errors.clpar, "clpar");
  // Both dimensions are asserted first, because the loops index b with the bounds of a.
  ASSERT_EQ(a.errors.corrmat.rows(), b.errors.corrmat.rows());
  ASSERT_EQ(a.errors.corrmat.cols(), b.errors.corrmat.cols());
  for (int i = 0; i < a.errors.corrmat.rows(); ++i) {
    for (int j = 0; j < a.errors.corrmat.cols(); ++j) {
      EXPECT_TRUE(same(a.errors.corrmat(i, j), b.errors.corrmat(i, j))) << i << "," << j;
    }
  }

  EXPECT_TRUE(same(a.stats.rsq, b.stats.rsq));
  EXPECT_TRUE(same(a.stats.stderror, b.stats.stderror));
  EXPECT_TRUE(same(a.stats.ssr, b.stats.ssr));
  EXPECT_TRUE(same(a.stats.aicc, b.stats.aicc));
  expect_same(a.stats.ycalc, b.stats.ycalc, "ycalc");
  expect_same(a.resid, b.resid, "resid");
}

class ShippedExample : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedExample, SilentFitGivesThePrintedRunsValues) {
  // Each fit gets a PreparedFile of its own, since fit_record works on the record and bounds it is
  // given and a second fit on the same ones would not start from the same state.
  PreparedFile printed(GetParam());
  PreparedFile silent(GetParam());
  ASSERT_TRUE(printed.prepared);
  ASSERT_TRUE(silent.prepared);

  ScreenFitObserver lines(printed.out);
  const FileFit shown = fit_record(printed.rec, *printed.model, printed.mb, lines);
  // Marks where the pass lines end, so that the report alone can be cut from the printed run's
  // output later.
  const std::size_t report_start = printed.console.out().size();
  print_report(printed.out, printed.rec, shown);

  FitObserver nobody;
  // Taken after preparation, because the import is given the same screen and may already have
  // written to it.
  const std::size_t before = silent.console.out().size();
  const FileFit quiet = fit_record(silent.rec, *silent.model, silent.mb, nobody);
  EXPECT_EQ(silent.console.out().size(), before) << "a silent fit prints nothing";
  expect_same(shown, quiet);
  // The record is compared as well as the FileFit, because print_report takes both.
  EXPECT_EQ(silent.rec.var, printed.rec.var);
  expect_same(silent.rec.ycalc, printed.rec.ycalc, "rec.ycalc");

  // Printing is a step of its own: the silent run's values print the same report.
  print_report(silent.out, silent.rec, quiet);
  // The silent fit added nothing after before, so that offset is also where its report starts.
  EXPECT_EQ(silent.console.out().substr(before), printed.console.out().substr(report_start));
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedExample,
                         ::testing::Values("treated_enzyme_model1", "hill_model2", "competitive_model3",
                                           "noncompetitive_model4", "uncompetitive_model5", "mixed_model6"));

struct WholeFit {
  FileFit result;
  std::string screen;
};

// The console, record, bounds and model are all local to the call, so two threads can run it
// without a lock. The screen text is taken last, once it holds the pass lines and the report.
WholeFit fit_and_print(const std::string& name) {
  PreparedFile f(name);
  ScreenFitObserver lines(f.out);
  WholeFit w{fit_record(f.rec, *f.model, f.mb, lines), ""};
  print_report(f.out, f.rec, w.result);
  w.screen = f.console.out();
  return w;
}

TEST(CoreOnThreads, TwoFitsAtOnceMatchOneThread) {
  const std::string first = "treated_enzyme_model1", second = "mixed_model6";
  // The reference results are made before any thread starts, so nothing can overlap with them.
  const WholeFit alone1 = fit_and_print(first);
  const WholeFit alone2 = fit_and_print(second);
  // Both threads start together and fit many times, so that the fits overlap.
  constexpr int kRounds = 20;
  // Both vectors have their full size before the threads start. Each thread writes only to its
  // own, and they are read after the joins.
  std::vector<WholeFit> on1(kRounds), on2(kRounds);
  // A start gate: each thread takes one off and then waits for zero, so the first to arrive goes
  // from 2 to 1 and yields until the second brings it to 0.
  std::atomic<int> waiting{2};
  auto rounds = [&](std::vector<WholeFit>& results, const std::string& name) {
    --waiting;
    while (waiting.load() > 0) std::this_thread::yield();
    for (WholeFit& w : results) w = fit_and_print(name);
  };
  // std::thread copies its arguments, so std::ref is needed for the results to land in on1. The
  // referenced objects outlive the threads because both are joined below.
  std::thread t1(rounds, std::ref(on1), std::cref(first));
  std::thread t2(rounds, std::ref(on2), std::cref(second));
  t1.join();
  t2.join();
  for (int r = 0; r < kRounds; ++r) {
    SCOPED_TRACE(r);
    expect_same(on1[static_cast<std::size_t>(r)].result, alone1.result);
    expect_same(on2[static_cast<std::size_t>(r)].result, alone2.result);
    EXPECT_EQ(on1[static_cast<std::size_t>(r)].screen, alone1.screen);
    EXPECT_EQ(on2[static_cast<std::size_t>(r)].screen, alone2.screen);
  }
  // The two examples must print different text, or results swapped between the threads could pass
  // unnoticed.
  EXPECT_NE(alone1.screen, alone2.screen);
}

}  // namespace
}  // namespace orvelant::testing

namespace orvelant::testing {
namespace {

struct Analysed {
  FileReport report;
  std::string lines;  // what the observer was told
};

// With a null ready each file compiles its own model; otherwise the fit draws on the shared set.
// The file is read in binary mode, so its line endings reach TextLines unchanged.
Analysed analyse_example(const std::string& name, const ReadyModels* ready) {
  std::ifstream in(kExamples / (name + ".dat"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TextCollector text;
  LineWriter out(text);
  ScreenFitObserver lines(out);
  TextLines file_lines(bytes);
  Analysed a{analyse(DataFileLines(name, file_lines), lines, ready), ""};
  // The text is copied only after analyse has returned, since the observer writes it during the
  // fit.
  a.lines = text.text();
  return a;
}

// One set of compiled models, made once and shared by two threads, fits
// every model as the model compiled for its own file does.
TEST(ReadyModels, SharedCompiledModelsFitAsEachFileCompilingItsOwn) {
  const std::vector<std::string> names{"treated_enzyme_model1", "hill_model2",          "competitive_model3",
                                       "noncompetitive_model4", "uncompetitive_model5", "mixed_model6"};
  const ReadyModels ready;
  // Model numbers run from 1 to kMaxModelNumber inclusive, and the numbers just outside give a
  // null pointer.
  for (int m = 1; m <= kMaxModelNumber; ++m) EXPECT_NE(ready.find(m), nullptr) << m;
  EXPECT_EQ(ready.find(0), nullptr);
  EXPECT_EQ(ready.find(kMaxModelNumber + 1), nullptr);

  std::vector<Analysed> own;
  for (const std::string& name : names) own.push_back(analyse_example(name, nullptr));
  std::vector<Analysed> shared1(names.size()), shared2(names.size());
  // Both threads take the names in the same order, which makes it likely that they use the same
  // compiled model at the same time.
  auto all = [&](std::vector<Analysed>& into) {
    for (std::size_t k = 0; k < names.size(); ++k) into[k] = analyse_example(names[k], &ready);
  };
  std::thread t1(all, std::ref(shared1));
  std::thread t2(all, std::ref(shared2));
  t1.join();
  t2.join();
  for (std::size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE(names[k]);
    ASSERT_TRUE(own[k].report.fitted());
    for (const auto* shared : {&shared1[k], &shared2[k]}) {
      ASSERT_TRUE(shared->report.fitted());
      expect_same(shared->report.result, own[k].report.result);
      // A fit with a shared model must still leave the equation text in its record, just as one
      // that compiles for itself does.
      EXPECT_EQ(shared->report.rec.eqntext, own[k].report.rec.eqntext);
      EXPECT_EQ(shared->lines, own[k].lines);
    }
    // Without this, two observers that were told nothing would count as a match.
    EXPECT_FALSE(own[k].lines.empty());
  }
}

}  // namespace
}  // namespace orvelant::testing
