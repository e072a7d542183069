#include "batch/compare.hpp"

#include <array>
#include <boost/math/distributions/fisher_f.hpp>
#include <cmath>
#include <exception>
#include <limits>

#include "data/data_arrays.hpp"
#include "io/run_stop.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {
namespace {

constexpr ParameterSource from_file(int k) { return {k, 0.0, 0.0, 0.0}; }

// A Hill coefficient for a file that has none: no cooperativity to start from.
constexpr ParameterSource kHillStart{0, 1.0, 0.1, 10.0};

struct Mapping {
  int file_model;
  int candidate;
  std::array<ParameterSource, 4> sources;  // the first P of the candidate's
};

// Every candidate takes the file's estimate and bounds of the parameter that
// means the same: Km and Vmax everywhere; an inhibition constant from the
// file's (the mixed model's P4 is its uncompetitive one, so model 5 takes
// that); the Hill coefficient from a fixed start.
constexpr std::array<Mapping, 20> kMappings{{
    {1, 1, {from_file(1), from_file(2)}},
    {1, 2, {from_file(1), from_file(2), kHillStart}},
    {2, 1, {from_file(1), from_file(2)}},
    {2, 2, {from_file(1), from_file(2), from_file(3)}},
    {3, 3, {from_file(1), from_file(2), from_file(3)}},
    {3, 4, {from_file(1), from_file(2), from_file(3)}},
    {3, 5, {from_file(1), from_file(2), from_file(3)}},
    {3, 6, {from_file(1), from_file(2), from_file(3), from_file(3)}},
    {4, 3, {from_file(1), from_file(2), from_file(3)}},
    {4, 4, {from_file(1), from_file(2), from_file(3)}},
    {4, 5, {from_file(1), from_file(2), from_file(3)}},
    {4, 6, {from_file(1), from_file(2), from_file(3), from_file(3)}},
    {5, 3, {from_file(1), from_file(2), from_file(3)}},
    {5, 4, {from_file(1), from_file(2), from_file(3)}},
    {5, 5, {from_file(1), from_file(2), from_file(3)}},
    {5, 6, {from_file(1), from_file(2), from_file(3), from_file(3)}},
    {6, 3, {from_file(1), from_file(2), from_file(3)}},
    {6, 4, {from_file(1), from_file(2), from_file(3)}},
    {6, 5, {from_file(1), from_file(2), from_file(4)}},
    {6, 6, {from_file(1), from_file(2), from_file(3), from_file(4)}},
}};

struct Nesting {
  int simpler;
  int larger;
  bool approximate;
};

// Michaelis-Menten is Hill with n = 1 and noncompetitive is mixed with equal
// constants: constraints. Competitive and uncompetitive are mixed with one
// constant gone to infinity: limits.
constexpr std::array<Nesting, 4> kNestings{{{1, 2, false}, {3, 6, true}, {4, 6, false}, {5, 6, true}}};

void fit_into(CandidateFit& c, const RunRecord& read) {
  const ModelCounts counts = npar(c.model);
  if (counts.nxvar != read.nxvar) {
    c.message = "the model needs other columns than the file has";
    return;
  }
  if (read.ndata < counts.nparam) {
    c.message = "the file has " + std::to_string(read.ndata) + " data rows, fewer than the model's " +
                std::to_string(counts.nparam) + " parameters";
    return;
  }
  RunRecord& r = c.rec;
  r.filename = read.filename;
  set_model(r, c.model);
  r.ndata = read.ndata;
  r.readok = true;
  create_read_buffers(r);
  for (std::size_t k = 0; k < c.pinit.size(); ++k) {
    r.pinit[k] = c.pinit[k];
    r.pboundlo_in[k] = c.lo[k];
    r.pboundhi_in[k] = c.hi[k];
  }
  // The rows in the order the file holds them: the arrays are built and
  // sorted from them as for the file's own model.
  r.x1buf = read.x1buf;
  r.x2buf = read.x2buf;
  r.x3buf = read.x3buf;
  r.ybuf = read.ybuf;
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

}  // namespace

std::vector<int> candidate_models(int file_model) {
  std::vector<int> models;
  for (const Mapping& m : kMappings) {
    if (m.file_model == file_model) models.push_back(m.candidate);
  }
  return models;
}

std::span<const ParameterSource> parameter_sources(int file_model, int candidate) {
  for (const Mapping& m : kMappings) {
    if (m.file_model == file_model && m.candidate == candidate) {
      return std::span<const ParameterSource>(m.sources).first(static_cast<std::size_t>(npar(candidate).nparam));
    }
  }
  return {};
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

CandidateFit fit_candidate(const RunRecord& read, int model, std::span<const double> pinit, std::span<const double> lo,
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
  const RunRecord& read = own.rec;
  cmp.own_model = read.modelno;
  cmp.rows = read.ndata;
  for (int model : candidate_models(read.modelno)) {
    if (model == read.modelno) {
      // The file's own fit is the one the batch run has made.
      CandidateFit c;
      c.model = model;
      c.own = true;
      c.k = read.nparam;
      const auto k = static_cast<std::ptrdiff_t>(read.nparam);
      c.pinit.assign(read.pinit.begin(), read.pinit.begin() + k);
      c.lo.assign(read.pboundlo_in.begin(), read.pboundlo_in.begin() + k);
      c.hi.assign(read.pboundhi_in.begin(), read.pboundhi_in.begin() + k);
      c.fitted = true;
      c.rec = read;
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
      lo.push_back(read.pboundlo_in[from]);
      hi.push_back(read.pboundhi_in[from]);
    }
    cmp.candidates.push_back(fit_candidate(read, model, pinit, lo, hi));
  }
  cmp.verdict = rank_candidates(cmp.candidates);
  for (const Nesting& n : kNestings) {
    if (cmp.candidate(n.simpler) && cmp.candidate(n.larger)) cmp.tests.push_back(nested_test(cmp, n));
  }
  return cmp;
}

}  // namespace orvelant::batch
