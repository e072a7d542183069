/*
 * Picks parameters out of a fit by name, pairs each with its standard error and hands them to the
 * kinetics functions that give kcat, kcat/Km and Ki. A quantity whose parameter or assay value is
 * absent is left out of the list, so callers look entries up by key. The error of kcat/Km also
 * takes the correlation of Km and Vmax, read from a matrix that skips the masked parameters.
 */
#include "batch/derived_values.hpp"

#include <cmath>
#include <optional>

#include "batch/result_text.hpp"

namespace orvelant::batch {
namespace {

// Exact and case-sensitive; the first match wins.
std::optional<std::size_t> named(const std::vector<std::string>& names, std::string_view name) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k] == name) return k;
  }
  return std::nullopt;
}

std::string brief(double v) { return number_chars(v, std::chars_format::general, 6); }

// The correlation of two free parameters in the error analysis's matrix,
// which holds the free ones only, in order; 0 where it says nothing.
double correlation(const MaskBounds& mb, const FileFit& fit, std::size_t a, std::size_t b) {
  auto free_index = [&](std::size_t k) -> std::optional<int> {
    if (k >= mb.pmask.size() || !mb.pmask[k]) return std::nullopt;
    int i = 0;
    // Counts the free parameters before k: with the second of three masked, the third has index 1.
    for (std::size_t j = 0; j < k; ++j) i += mb.pmask[j] ? 1 : 0;
    return i;
  };
  const auto i = free_index(a), j = free_index(b);
  const Matrix& m = fit.errors.corrmat;
  if (!i || !j || *i >= m.rows() || *j >= m.cols()) return 0.0;
  const double r = m(*i, *j);
  return std::isfinite(r) ? r : 0.0;
}

// Indexes params unchecked, so callers test in_fit first.
Estimate estimate_of(const FileFit& fit, std::size_t k) {
  const double se = !fit.errors.abandoned && k < fit.errors.separ.size() ? fit.errors.separ[k] : std::nan("");
  return {fit.fit.params[k], se};
}

}  // namespace

bool reports_derived(const AssayValues& assay) { return assay.enzyme || assay.substrate || assay.mechanism_given; }

std::vector<DerivedValue> derived_values(const std::vector<std::string>& names, const MaskBounds& mb,
                                         const FileFit& fit, const AssayValues& assay) {
  std::vector<DerivedValue> out;
  const auto in_fit = [&](std::optional<std::size_t> k) { return k && *k < fit.fit.params.size(); };
  const auto vmax = named(names, "Vmax");
  const auto km = named(names, "Km");
  if (assay.enzyme && in_fit(vmax)) {
    const double e = *assay.enzyme;
    out.push_back({"kcat", "kcat", turnover_number(estimate_of(fit, *vmax), e), "Vmax/E at E = " + brief(e)});
    if (in_fit(km)) {
      const double r = correlation(mb, fit, *km, *vmax);
      out.push_back({"kcat/Km", "kcat_km", specificity_constant(estimate_of(fit, *km), estimate_of(fit, *vmax), r, e),
                     "Vmax/(E Km) at E = " + brief(e) + ", the correlation of Km and Vmax " + brief(r)});
    }
  }
  const auto ic50 = named(names, "IC50");
  if (in_fit(ic50)) {
    const Mechanism m = assay.mechanism;
    const bool needs_assay = m != Mechanism::Noncompetitive;
    // Noncompetitive needs neither S nor Km, so naming the mechanism is enough and zeros may be
    // passed below; the others need both values.
    if ((assay.substrate && assay.km) || (!needs_assay && assay.mechanism_given)) {
      const double s = assay.substrate.value_or(0.0);
      const Estimate kme = assay.km.value_or(Estimate{0.0, 0.0});
      std::string basis = "IC50 by Cheng-Prusoff, " + std::string(mechanism_name(m));
      if (needs_assay) basis += ", S = " + brief(s) + ", Km = " + brief(kme.value) + " +/- " + brief(kme.se);
      out.push_back({"Ki", "ki", cheng_prusoff(m, estimate_of(fit, *ic50), s, kme), basis});
    }
  }
  return out;
}

}  // namespace orvelant::batch
