#include "batch/compare.hpp"

#include <boost/math/distributions/fisher_f.hpp>
#include <cmath>
#include <exception>
#include <limits>

#include "data/data_arrays.hpp"
#include "io/run_stop.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {
namespace {

void fit_into(CandidateFit& c, const ReadFile& read) {
  const ModelCounts counts = npar(c.model);
  if (counts.nxvar != read.nxvar) {
    c.message = "the model needs other columns than the file has";
    return;
  }
  if (read.rows.size() < counts.nparam) {
    c.message = "the file has " + std::to_string(read.rows.size()) + " data rows, fewer than the model's " +
                std::to_string(counts.nparam) + " parameters";
    return;
  }
  // The rows in the order the file holds them: the arrays are built and
  // sorted from them as for the file's own model.
  RunRecord r = record_of({c.model, counts.nparam, counts.nxvar, c.pinit, c.lo, c.hi, read.rows});
  c.mb.reset(r.nparam, r.pboundlo_in, r.pboundhi_in);

  try {
    if (auto why = fit_read_record(r, c.mb, c.result)) {
      c.message = *why;
      return;
    }
    c.fitted = true;
  } catch (const std::exception& e) {
    c.message = std::string("could not be fitted: ") + e.what();
  }
}

}  // namespace

NestedTest nested_test(const Comparison& cmp, const Nesting& nesting) {
  NestedTest t;
  t.simpler = nesting.simpler;
  t.larger = nesting.larger;
  t.approximate = nesting.approximate;
  const CandidateFit* s = cmp.candidate(nesting.simpler);
  const CandidateFit* l = cmp.candidate(nesting.larger);
  if (!s || !l) return t;
  t.df1 = l->k - s->k;
  t.df2 = cmp.rows - l->k;
  if (!s->ranked || !l->ranked || t.df2 <= 0) return t;
  const double ssr_s = s->result.stats.ssr;
  const double ssr_l = l->result.stats.ssr;
  t.f = ((ssr_s - ssr_l) / t.df1) / (ssr_l / t.df2);
  if (std::isnan(t.f)) return t;
  t.p_value = f_test_p_value(t.f, t.df1, t.df2);
  t.computed = true;
  return t;
}

const CandidateFit* Comparison::candidate(int model) const {
  for (const CandidateFit& c : candidates) {
    if (c.model == model) return &c;
  }
  return nullptr;
}

const NestedTest* Comparison::test_of(int model) const {
  for (const NestedTest& t : tests) {
    if (t.simpler == model) return &t;
  }
  return nullptr;
}

double f_test_p_value(double f, int df1, int df2) {
  if (df1 <= 0 || df2 <= 0 || std::isnan(f)) return std::numeric_limits<double>::quiet_NaN();
  if (f <= 0.0) return 1.0;
  if (std::isinf(f)) return 0.0;
  const boost::math::fisher_f_distribution<double> dist(df1, df2);
  return boost::math::cdf(boost::math::complement(dist, f));
}

Verdict rank_candidates(std::vector<CandidateFit>& candidates) {
  Verdict verdict;
  for (CandidateFit& c : candidates) c.ranked = c.fitted && std::isfinite(c.result.stats.ssr);
  const CandidateFit* best = nullptr;
  for (const CandidateFit& c : candidates) {
    if (c.ranked && (!best || c.result.stats.aicc < best->result.stats.aicc)) best = &c;
  }
  if (!best) {
    verdict.text = "no candidate could be ranked";
    return verdict;
  }
  const double best_aicc = best->result.stats.aicc;
  double sum = 0.0;
  for (CandidateFit& c : candidates) {
    if (!c.ranked) continue;
    c.delta_aicc = c.result.stats.aicc - best_aicc;
    sum += std::exp(-c.delta_aicc / 2.0);
  }
  const CandidateFit* runner_up = nullptr;
  for (CandidateFit& c : candidates) {
    if (!c.ranked) continue;
    c.weight = std::exp(-c.delta_aicc / 2.0) / sum;
    if (&c != best && (!runner_up || c.delta_aicc < runner_up->delta_aicc)) runner_up = &c;
  }
  verdict.best = best->model;
  if (runner_up && runner_up->delta_aicc < kDiscrimination) {
    verdict.runner_up = runner_up->model;
    verdict.text = "cannot discriminate between model " + std::to_string(best->model) + " and model " +
                   std::to_string(runner_up->model);
  } else {
    verdict.text = "model " + std::to_string(best->model);
  }
  return verdict;
}

CandidateFit fit_candidate(const ReadFile& read, int model, std::span<const double> pinit, std::span<const double> lo,
                           std::span<const double> hi) {
  CandidateFit c;
  c.model = model;
  c.k = npar(model).nparam;
  const auto k = static_cast<std::size_t>(c.k);
  c.pinit.assign(pinit.begin(), pinit.begin() + static_cast<std::ptrdiff_t>(std::min(k, pinit.size())));
  c.lo.assign(lo.begin(), lo.begin() + static_cast<std::ptrdiff_t>(std::min(k, lo.size())));
  c.hi.assign(hi.begin(), hi.begin() + static_cast<std::ptrdiff_t>(std::min(k, hi.size())));
  if (c.pinit.size() != k || c.lo.size() != k || c.hi.size() != k) {
    c.message = "the model has " + std::to_string(c.k) + " parameters";
    return c;
  }
  fit_into(c, read);
  return c;
}

Comparison compare_models(const FileOutcome& own) {
  Comparison cmp;
  cmp.name = own.name;
  if (!own.fitted) {
    cmp.message = own.message;
    return cmp;
  }
  cmp.compared = true;
  const ReadFile& read = own.read;
  cmp.own_model = read.modelno;
  cmp.rows = read.rows.size();
  for (int model : candidate_models(read.modelno)) {
    if (model == read.modelno) {
      // The file's own fit is the one the batch run has made.
      CandidateFit c;
      c.model = model;
      c.own = true;
      c.k = read.nparam;
      c.pinit = read.pinit;
      c.lo = read.lo;
      c.hi = read.hi;
      c.fitted = true;
      c.mb = own.mb;
      c.result = own.result;
      cmp.candidates.push_back(std::move(c));
      continue;
    }
    std::vector<double> pinit, lo, hi;
    for (const ParameterSource& s : parameter_sources(read.modelno, model)) {
      if (s.from == 0) {
        pinit.push_back(s.estimate);
        lo.push_back(s.lo);
        hi.push_back(s.hi);
        continue;
      }
      const auto from = static_cast<std::size_t>(s.from - 1);
      pinit.push_back(read.pinit[from]);
      lo.push_back(read.lo[from]);
      hi.push_back(read.hi[from]);
    }
    cmp.candidates.push_back(fit_candidate(read, model, pinit, lo, hi));
  }
  cmp.verdict = rank_candidates(cmp.candidates);
  for (const Nesting& n : model_nestings()) {
    if (cmp.candidate(n.simpler) && cmp.candidate(n.larger)) cmp.tests.push_back(nested_test(cmp, n));
  }
  return cmp;
}

}  // namespace orvelant::batch
