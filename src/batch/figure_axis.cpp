#include "batch/figure_axis.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "batch/result_text.hpp"

namespace orvelant::batch {
namespace {

// Beyond these the steps and their multiples would leave the doubles.
constexpr double kLargest = 1e300;
constexpr double kSmallest = 1e-200;
// A range narrower than this part of its values cannot carry distinct labels.
constexpr double kNarrowest = 1e-9;

double tame(double v) {
  if (!std::isfinite(v) || std::fabs(v) < kSmallest) return 0.0;
  return std::clamp(v, -kLargest, kLargest);
}

// Whether n times ten to the e is written in exponent form on its own:
// outside 1e-5 to 1e7.
bool wants_exponent(long long n, int e) {
  if (n == 0) return false;
  std::string digits = std::to_string(n < 0 ? -n : n);
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++e;
  }
  const int lead = e + static_cast<int>(digits.size()) - 1;
  return lead >= 7 || lead < -5;
}

// n times ten to the e as decimal text, in exponent form when asked.
// Built from the integer so that no rounding error shows in a label.
std::string decimal_text(long long n, int e, bool exponent) {
  if (n == 0) return "0";
  std::string digits = std::to_string(n < 0 ? -n : n);
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++e;
  }
  const int len = static_cast<int>(digits.size());
  const int lead = e + len - 1;  // the power of ten of the first digit
  std::string s = n < 0 ? "-" : "";
  if (exponent) {
    s += digits[0];
    if (len > 1) s += "." + digits.substr(1);
    return s + "e" + std::to_string(lead);
  }
  if (e >= 0) return s + digits + std::string(static_cast<std::size_t>(e), '0');
  if (lead >= 0) {
    const auto whole = static_cast<std::size_t>(lead + 1);
    return s + digits.substr(0, whole) + "." + digits.substr(whole);
  }
  return s + "0." + std::string(static_cast<std::size_t>(-lead - 1), '0') + digits;
}

double parse(const std::string& text) {
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// Ticks of n_k times ten to e_k, all in one notation: exponent form for
// every label when any one of them needs it.
Axis axis_from(const std::vector<std::pair<long long, int>>& ticks, bool log) {
  bool exponent = false;
  for (const auto& [n, e] : ticks) exponent = exponent || wants_exponent(n, e);
  Axis a;
  a.log = log;
  for (const auto& [n, e] : ticks) {
    std::string label = decimal_text(n, e, exponent);
    const double value = parse(label);
    a.ticks.push_back({value, std::move(label)});
  }
  a.lo = a.ticks.front().value;
  a.hi = a.ticks.back().value;
  return a;
}

Axis axis_of(double first, double last, int m, int e) {
  std::vector<std::pair<long long, int>> ticks;
  for (auto k = static_cast<long long>(first); k <= static_cast<long long>(last); ++k) ticks.emplace_back(k * m, e);
  return axis_from(ticks, false);
}

}  // namespace

Axis nice_axis(double lo, double hi, int max_intervals) {
  lo = tame(lo);
  hi = tame(hi);
  if (lo > hi) std::swap(lo, hi);
  max_intervals = std::max(max_intervals, 2);
  const double mag = std::max(std::fabs(lo), std::fabs(hi));
  if (!(hi - lo > mag * kNarrowest)) {
    const double pad = mag > 0 ? mag * 0.1 : 1.0;
    lo -= pad;
    hi += pad;
  }
  const double raw = (hi - lo) / max_intervals;
  const int e0 = static_cast<int>(std::floor(std::log10(raw)));
  // Steps in increasing order; the largest always fits (it exceeds the range).
  double first = 0;
  double last = 0;
  int m = 1;
  int e = e0;
  for (int ee = e0 - 1; ee <= e0 + 2; ++ee) {
    for (const int mm : {1, 2, 5}) {
      const double step = mm * std::pow(10.0, ee);
      // The tolerance keeps a value on a tick from adding a step.
      first = std::floor(lo / step + 1e-9);
      last = std::ceil(hi / step - 1e-9);
      m = mm;
      e = ee;
      if (last - first <= max_intervals) return axis_of(first, last, m, e);
    }
  }
  return axis_of(first, last, m, e);
}

Axis log_axis(double lo, double hi, int max_intervals) {
  if (!(lo > 0) || !std::isfinite(lo)) lo = hi > 0 && std::isfinite(hi) ? hi : 1.0;
  if (!(hi > 0) || !std::isfinite(hi)) hi = lo;
  if (lo > hi) std::swap(lo, hi);
  lo = std::clamp(lo, kSmallest, kLargest);
  hi = std::clamp(hi, kSmallest, kLargest);
  // The tolerance keeps a value on a decade from adding one.
  auto first = static_cast<int>(std::floor(std::log10(lo) + 1e-9));
  auto last = static_cast<int>(std::ceil(std::log10(hi) - 1e-9));
  if (last <= first) last = first + 1;
  std::vector<std::pair<long long, int>> ticks;
  if (std::log10(hi / lo) <= 2) {
    // A decade or two: 1, 2 and 5 in each, from the last one at or below
    // lo to the first one at or above hi.
    std::vector<std::pair<long long, int>> all;
    for (int e = first; e < last; ++e) {
      for (const int m : {1, 2, 5}) all.emplace_back(m, e);
    }
    all.emplace_back(1, last);
    auto value = [](const std::pair<long long, int>& t) { return static_cast<double>(t.first) * std::pow(10.0, t.second); };
    std::size_t from = 0;
    while (from + 1 < all.size() && value(all[from + 1]) <= lo * (1 + 1e-9)) ++from;
    std::size_t to = all.size() - 1;
    while (to > from + 1 && value(all[to - 1]) >= hi * (1 - 1e-9)) --to;
    return axis_from({all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(to) + 1}, true);
  }
  // Whole decades, every second or fifth one when there are many.
  const int span = last - first;
  const int every = std::max(1, (span + std::max(max_intervals, 2) - 1) / std::max(max_intervals, 2));
  first -= ((first % every) + every) % every;
  for (int e = first; e < last + every; e += every) {
    ticks.emplace_back(1, e);
    if (e >= last) break;
  }
  return axis_from(ticks, true);
}

std::string display_number(double v, int digits) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  if (v == 0) return "0";
  return number_chars(v, std::chars_format::general, digits);
}

void append_coordinate(std::string& out, double v) {
  if (!std::isfinite(v)) v = 0;
  // Hundredths as an integer: the same digits everywhere, and much quicker
  // than a general fixed-point conversion for the many points of a curve.
  const long long h = std::llround(std::clamp(v, -1e12, 1e12) * 100);
  const long long a = h < 0 ? -h : h;
  std::array<char, 32> buf{};
  char* p = buf.data();
  if (h < 0) *p++ = '-';
  p = std::to_chars(p, buf.data() + buf.size() - 3, a / 100).ptr;
  *p++ = '.';
  *p++ = static_cast<char>('0' + a % 100 / 10);
  *p++ = static_cast<char>('0' + a % 10);
  out.append(buf.data(), p);
}

std::string coordinate(double v) {
  std::string s;
  append_coordinate(s, v);
  return s;
}

}  // namespace orvelant::batch
