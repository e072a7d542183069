/*
 * Turns a FileOutcome into bytes for the text, CSV and JSON results, and names fit endings, models
 * and parameters for them. Each of text_block, csv_row and json_object branches on o.fitted: a
 * refused file gives its name and message, a fitted one its model, parameters and statistics.
 * csv_header and csv_row must agree on the order and number of columns, since nothing ties them
 * together but the shared parameter limit. Numbers reach CSV through csv_number and JSON through
 * json_number, which differ in how they treat NaN and infinity. The functions keep no state
 * between calls.
 */
#include "batch/batch_formats.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "batch/uncertainty_formats.hpp"
#include "io/text_helpers.hpp"
#include "record/model_catalogue.hpp"
#include "record/version.hpp"

namespace orvelant::batch {
namespace {

// Sets how many parameter groups of four columns the CSV has. csv_header and csv_row both loop to
// it, so changing it keeps them in step but moves the columns after the groups. A model with more
// parameters than this has the rest left out of the row.
constexpr int kMaxCsvParameters = 4;

// Meanings by model, P1 first.
constexpr std::array<std::array<std::string_view, 4>, 6> kMeanings{{
    {"Km", "Vmax", "", ""},
    {"K", "Vmax", "n", ""},
    {"Km", "Vmax", "Ki", ""},
    {"Km", "Vmax", "Ki", ""},
    {"Km", "Vmax", "Ki", ""},
    {"Km", "Vmax", "Ki1", "Ki2"},
}};

nlohmann::ordered_json json_number(double v) {
  // JSON has no NaN or infinity: those become null.
  if (!std::isfinite(v)) return nullptr;
  return v;
}

// Stops at the shorter of n and the vector, so a vector with fewer than n values gives a shorter
// array rather than a read past its end.
nlohmann::ordered_json json_numbers(const std::vector<double>& v, std::size_t n) {
  auto a = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < n && i < v.size(); ++i) a.push_back(json_number(v[i]));
  return a;
}

}  // namespace

// The switch has no default, so a compiler with switch warnings on can point out a new FitEnding
// that has no name here. These words go into the CSV and JSON as they stand; changing one changes
// the output format.
std::string_view ending_name(FitEnding ending) {
  switch (ending) {
    case FitEnding::Converged: return "converged";
    case FitEnding::PassLimit: return "pass_limit";
    case FitEnding::LambdaTooLarge: return "lambda_too_large";
    case FitEnding::SingularAtLambdaLimit: return "singular_at_lambda_limit";
    case FitEnding::NoSensitiveParameters: return "no_sensitive_parameters";
    case FitEnding::NaNSensitivity: return "nan_sensitivity";
  }
  // Reached when the value matches none of the cases above; the result is then an empty name.
  return "";
}

// modelno counts from 1 and k from 0: model 6 with k = 3 reads kMeanings[5][3], "Ki2". Numbers
// outside the table give an empty text, as do the unused places of models with fewer parameters,
// such as model 1 with k = 2.
std::string_view parameter_meaning(int modelno, int k) {
  if (modelno < 1 || modelno > 6 || k < 0 || k > 3) return "";
  return kMeanings[static_cast<std::size_t>(modelno - 1)][static_cast<std::size_t>(k)];
}

std::string model_name(int modelno) { return std::string(trim_right(npar(modelno).modelname)); }

std::string csv_number(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // 64 characters are ample: a sign, 17 digits, a point and an exponent such as e-308 come to 24.
  // to_chars writes no closing zero, so the string is built up to r.ptr.
  std::array<char, 64> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::general, 17);
  return std::string(buf.data(), r.ptr);
}

// Inner quotes are doubled, so a"b,c becomes "a""b,c". Text with none of the four special
// characters is returned unquoted.
std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string s = "\"";
  for (char c : text) {
    if (c == '"') s += '"';
    s += c;
  }
  return s + "\"";
}

// The refused branch brings its own line end, while a fitted file's text is added as it stands.
// The last line end leaves a blank line between one file's block and the next.
std::string text_block(const FileOutcome& o) {
  std::string s = "==> " + o.name + " <==\n";
  s += o.fitted ? o.text + uncertainty_text(o) : "refused: " + o.message + "\n";
  return s + "\n";
}

// The first group reads p1,p1_se,p1_lo,p1_hi. The uncertainty columns stand between the last group
// and message, the same place csv_row gives their cells.
std::string csv_header() {
  std::string h = "file,model,model_name,rows,parameters,status,ending,ssr,r_squared,std_error,aicc,masked";
  for (int k = 1; k <= kMaxCsvParameters; ++k) {
    const std::string p = "p" + std::to_string(k);
    h += "," + p + "," + p + "_se," + p + "_lo," + p + "_hi";
  }
  return h + uncertainty_csv_header() + ",message\r\n";
}

// Both branches fill 12 leading cells, then 16 parameter cells, then the message, so a refused row
// lines up with a fitted one. A cell added to one branch needs its partner in the other and in
// csv_header.
std::string csv_row(const FileOutcome& o) {
  std::vector<std::string> cells;
  cells.push_back(csv_field(o.name));
  if (!o.fitted) {
    cells.insert(cells.end(), {"", "", "", "", "refused", "", "", "", "", "", ""});
    for (int k = 0; k < 4 * kMaxCsvParameters; ++k) cells.emplace_back();
    cells.push_back(csv_field(o.message));
  } else {
    const RunRecord& r = o.rec;
    const FileFit& f = o.result;
    cells.push_back(std::to_string(r.modelno));
    cells.push_back(csv_field(model_name(r.modelno)));
    cells.push_back(std::to_string(r.ndata));
    cells.push_back(std::to_string(r.nparam));
    cells.emplace_back("fitted");
    cells.emplace_back(ending_name(f.fit.ending));
    cells.push_back(csv_number(f.stats.ssr));
    cells.push_back(csv_number(f.stats.rsq));
    cells.push_back(csv_number(f.stats.stderror));
    cells.push_back(csv_number(f.stats.aicc));
    cells.push_back(std::to_string(f.errors.masked));
    for (int k = 0; k < kMaxCsvParameters; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      // Places beyond the model's parameters stay as four blank cells; skipping them would shift
      // the later columns left.
      if (k >= r.nparam) {
        cells.insert(cells.end(), {"", "", "", ""});
        continue;
      }
      const double p = f.fit.params[kk];
      cells.push_back(csv_number(p));
      // With the error analysis abandoned the value is still given, but its standard error and
      // limits are blank rather than zero.
      if (f.errors.abandoned) {
        cells.insert(cells.end(), {"", "", ""});
      } else {
        cells.push_back(csv_number(f.errors.separ[kk]));
        // clpar is the half-width of the interval: a value of 10 with clpar 2 gives 8 and 12.
        cells.push_back(csv_number(p - f.errors.clpar[kk]));
        cells.push_back(csv_number(p + f.errors.clpar[kk]));
      }
    }
    // An empty message cell closes a fitted row; the insertion below counts on the message being
    // last.
    cells.emplace_back();
  }
  const std::vector<std::string> uncertainty = uncertainty_csv_cells(o);
  // end() - 1 points at the message, so the uncertainty cells go in just before it, whichever
  // branch ran.
  cells.insert(cells.end() - 1, uncertainty.begin(), uncertainty.end());
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + cells[i];
  return line + "\r\n";
}

std::string json_text(const nlohmann::ordered_json& j) {
  return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// ordered_json keeps keys in the order they are assigned, so moving a statement here moves its key
// in the output.
nlohmann::ordered_json json_object(const FileOutcome& o) {
  nlohmann::ordered_json j;
  j["file"] = o.name;
  j["status"] = o.fitted ? "fitted" : "refused";
  if (!o.fitted) {
    j["message"] = o.message;
  } else {
    const RunRecord& r = o.rec;
    const FileFit& f = o.result;
    const auto np = static_cast<std::size_t>(r.nparam);
    // The library reads a braced list of pairs that each start with a string as an object, not as
    // an array of arrays.
    j["model"] = {{"number", r.modelno},
                  {"name", model_name(r.modelno)},
                  {"equation", std::string(trim_right(funchar(r.modelno)))}};
    auto rows = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < static_cast<std::size_t>(r.ndata); ++i) {
      nlohmann::ordered_json row;
      row["x1"] = json_number(r.x1[i]);
      // The keys x2 and x3 appear only when the model has that many independent variables.
      if (r.nxvar >= 2) row["x2"] = json_number(r.x2[i]);
      if (r.nxvar >= 3) row["x3"] = json_number(r.x3[i]);
      row["observed"] = json_number(r.y1[i]);
      row["calculated"] = json_number(f.stats.ycalc[i]);
      row["residual"] = json_number(f.resid[i]);
      rows.push_back(row);
    }
    j["rows"] = rows;
    j["initial_estimates"] = json_numbers(r.pinit, np);
    j["lower_bounds"] = json_numbers(r.pboundlo_in, np);
    j["upper_bounds"] = json_numbers(r.pboundhi_in, np);

    auto passes = nlohmann::ordered_json::array();
    for (const FitPass& p : f.fit.passes) {
      nlohmann::ordered_json pj{{"pass", p.number}, {"ssr", json_number(p.ssr)}};
      // A pass that has no lambda gets null, so the key is present in each pass.
      pj["lambda"] = p.lambda ? json_number(*p.lambda) : nullptr;
      passes.push_back(pj);
    }
    auto masked = nlohmann::ordered_json::array();
    auto frozen = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < np; ++k) {
      // pmask is false for a masked parameter, whereas frozen is true for a frozen one, hence the
      // opposite tests. Names count from 1: k = 0 is P1.
      if (!f.fit.pmask[k]) masked.push_back("P" + std::to_string(k + 1));
      if (f.fit.frozen[k]) frozen.push_back("P" + std::to_string(k + 1));
    }
    j["fit"] = {{"ending", ending_name(f.fit.ending)},
                {"passes", passes},
                {"masked", masked},
                {"insensitive_at_last_pass", frozen}};

    auto params = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < np; ++k) {
      const double p = f.fit.params[k];
      nlohmann::ordered_json pj{{"name", "P" + std::to_string(k + 1)},
                                {"meaning", parameter_meaning(r.modelno, static_cast<int>(k))},
                                {"value", json_number(p)}};
      // The three keys stay, with null values, so a reader finds the same shape whether or not the
      // errors were worked out.
      if (f.errors.abandoned) {
        pj["std_error"] = nullptr;
        pj["lo95"] = nullptr;
        pj["hi95"] = nullptr;
      } else {
        pj["std_error"] = json_number(f.errors.separ[k]);
        pj["lo95"] = json_number(p - f.errors.clpar[k]);
        pj["hi95"] = json_number(p + f.errors.clpar[k]);
      }
      add_profile_json(pj, o, k);
      params.push_back(pj);
    }
    j["parameters"] = params;
    j["error_analysis_abandoned"] = f.errors.abandoned;

    // The size comes from the matrix itself, not from np, so an empty matrix gives an empty array.
    auto corr = nlohmann::ordered_json::array();
    const Matrix& c = f.errors.corrmat;
    for (int a = 0; a < c.rows(); ++a) {
      auto row = nlohmann::ordered_json::array();
      // The lower triangle, as the report prints it, for both halves.
      for (int b = 0; b < c.cols(); ++b) row.push_back(json_number(c(std::max(a, b), std::min(a, b))));
      corr.push_back(row);
    }
    j["correlation"] = corr;
    j["statistics"] = {{"rows", r.ndata},
                       {"parameters", r.nparam},
                       {"degrees_of_freedom", f.errors.dof},
                       {"r_squared", json_number(f.stats.rsq)},
                       {"std_error", json_number(f.stats.stderror)},
                       {"ssr", json_number(f.stats.ssr)},
                       {"aicc", json_number(f.stats.aicc)}};
    j["warnings"] = warnings_json(o);
  }
  j["program"] = {{"name", kProgramName}, {"version", std::string(version::kFull)}};
  return j;
}

}  // namespace orvelant::batch
