/*
 * Turns a fitted file's profile-likelihood limits and its warnings into report text, CSV columns
 * and JSON values. The text prints a word for a side without a number, while CSV and JSON fetch
 * each side through side_of, whose null pointer covers a refused file, a missing profile and a
 * parameter out of range alike. Warnings come from fit_warnings in all three formats, and nothing
 * is kept between calls.
 */
#include "batch/uncertainty_formats.hpp"

#include <cmath>

#include "batch/batch_formats.hpp"
#include "batch/fit_warnings.hpp"
#include "io/format_template.hpp"

namespace orvelant::batch {
namespace {

// Header and cells both run to this count, so a row has 4 * 2 + 1 = 9 cells however many
// parameters the fit has.
constexpr std::size_t kCsvParameters = 4;
constexpr int kCellWidth = 12;  // as the report's E12.6

std::string right_aligned(std::string_view word) {
  // The min keeps the unsigned subtraction from wrapping: "bound" gets 7 spaces, a word over 12
  // characters gets none and stays whole.
  return std::string(kCellWidth - std::min<std::size_t>(word.size(), kCellWidth), ' ') + std::string(word);
}

std::string number_cell(double v) { return format_exponent(v, kCellWidth, 6, 'E'); }

std::string side_cell(const ProfileSide& side) {
  switch (side.kind) {
    case SideKind::Limit: return number_cell(side.value);
    case SideKind::Bound: return right_aligned("bound");
    case SideKind::Failed: return right_aligned("failed");
    case SideKind::None: break;
  }
  return right_aligned("none");
}

// k counts from 0; the pointer reaches into o's profile and must not outlive it.
const ProfileSide* side_of(const FileOutcome& o, std::size_t k, bool upper) {
  if (!o.fitted || !o.profile || k >= o.profile->params.size()) return nullptr;
  const ParameterProfile& p = o.profile->params[k];
  return upper ? &p.hi : &p.lo;
}

// Needs o.profile set, with an entry for each fitted parameter: neither is checked here.
std::string limits_block(const FileOutcome& o) {
  const FileFit& f = o.result;
  std::string s = "\n Asymptotic and profile-likelihood 95% CL:\n";
  for (std::size_t k = 0; k < f.fit.params.size(); ++k) {
    const double p = f.fit.params[k];
    // clpar is read as a half-width about p, and only for a parameter in the mask when the error
    // estimate was not abandoned.
    const bool asymptotic = !f.errors.abandoned && o.mb.pmask[k];
    const std::string alo = asymptotic ? number_cell(p - f.errors.clpar[k]) : right_aligned("none");
    const std::string ahi = asymptotic ? number_cell(p + f.errors.clpar[k]) : right_aligned("none");
    const ProfileSide& lo = o.profile->params[k].lo;
    const ProfileSide& hi = o.profile->params[k].hi;
    s += "   P(" + std::to_string(k + 1) + ")  asymptotic [" + alo + ", " + ahi + "]  profile [" + side_cell(lo) +
         ", " + side_cell(hi) + "]\n";
  }
  return s;
}

}  // namespace

std::string uncertainty_text(const FileOutcome& o) {
  if (!o.fitted) return "";
  std::string s;
  if (o.profile) s += limits_block(o);
  const std::vector<std::string> warnings = fit_warnings(o);
  if (!warnings.empty()) {
    s += "\n Warnings:\n";
    for (const std::string& w : warnings) s += "   " + w + "\n";
  }
  return s;
}

std::string uncertainty_csv_header() {
  std::string h;
  for (std::size_t k = 1; k <= kCsvParameters; ++k) {
    const std::string p = "p" + std::to_string(k);
    h += "," + p + "_profile_lo," + p + "_profile_hi";
  }
  return h + ",warnings";
}

std::vector<std::string> uncertainty_csv_cells(const FileOutcome& o) {
  std::vector<std::string> cells;
  for (std::size_t k = 0; k < kCsvParameters; ++k) {
    // Lower before upper, the order of the header's columns.
    for (bool upper : {false, true}) {
      const ProfileSide* side = side_of(o, k, upper);
      if (side && side->kind == SideKind::Limit) {
        cells.push_back(csv_number(side->value));
      } else if (side && side->kind == SideKind::Bound) {
        cells.emplace_back("bound");
      } else {
        // A failed or absent side still takes its cell, or later columns would shift.
        cells.emplace_back();
      }
    }
  }
  std::string joined;
  for (const std::string& w : fit_warnings(o)) joined += (joined.empty() ? "" : "; ") + w;
  cells.push_back(csv_field(joined));
  return cells;
}

void add_profile_json(nlohmann::ordered_json& parameter, const FileOutcome& o, std::size_t k) {
  for (bool upper : {false, true}) {
    const ProfileSide* side = side_of(o, k, upper);
    nlohmann::ordered_json v = nullptr;
    // JSON has no infinity or NaN, so such a limit stays null.
    if (side && side->kind == SideKind::Limit && std::isfinite(side->value)) v = side->value;
    if (side && side->kind == SideKind::Bound) v = "bound";
    parameter[upper ? "profile_hi95" : "profile_lo95"] = v;
  }
}

nlohmann::ordered_json warnings_json(const FileOutcome& o) {
  auto a = nlohmann::ordered_json::array();
  for (const std::string& w : fit_warnings(o)) a.push_back(w);
  return a;
}

}  // namespace orvelant::batch
