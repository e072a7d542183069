#include "expr/fused_program.hpp"

#include <array>
#include <cstddef>

#include "expr/row_steps.hpp"

namespace orvelant {
namespace {

// A shape: the steps of a block program as compile_block_program writes
// them, and which values its fused run reads as columns.
struct ShapeOperand {
  BlockOperand::Source source;
  unsigned short index;
};

struct ShapeStep {
  RowStep kind;
  ShapeOperand a, b;
  unsigned short result;
};

template <std::size_t N>
struct Shape {
  std::array<ShapeStep, N> steps;
  ShapeOperand result;
  unsigned columns;
};

constexpr ShapeOperand V(unsigned short k) { return {BlockOperand::kValue, k}; }
constexpr ShapeOperand T(unsigned short k) { return {BlockOperand::kTemporary, k}; }

constexpr RowStep kAdd = RowStep::kAdd, kDiv = RowStep::kDiv, kMul = RowStep::kMul, kPow = RowStep::kPow;

// The catalogue's six models as the engine reads them (a, b, ... the
// parameters, then X1, X2, then C1), equal precedence grouped to the right.
// y = P2*X1/(X1 + P1): b*(c/(c+a)).
constexpr Shape<3> kModel1{{{{kAdd, V(2), V(0), 0}, {kDiv, V(2), T(0), 1}, {kMul, V(1), T(1), 0}}}, T(0), 1u << 2};
// y = P2*(X1^P3)/(X1^P3 + P1^P3): b*((d^c)/((d^c)+(a^c))).
constexpr Shape<6> kModel2{{{{kPow, V(3), V(2), 0},
                             {kPow, V(3), V(2), 1},
                             {kPow, V(0), V(2), 2},
                             {kAdd, T(1), T(2), 3},
                             {kDiv, T(0), T(3), 1},
                             {kMul, V(1), T(1), 0}}},
                           T(0),
                           1u << 3};
// y = P2*X1/(P1*(C1 + X2/P3) + X1): b*(d/((a*(f+(e/c)))+d)).
constexpr Shape<6> kModel3{{{{kDiv, V(4), V(2), 0},
                             {kAdd, V(5), T(0), 1},
                             {kMul, V(0), T(1), 0},
                             {kAdd, T(0), V(3), 1},
                             {kDiv, V(3), T(1), 0},
                             {kMul, V(1), T(0), 1}}},
                           T(1),
                           (1u << 3) | (1u << 4)};
// y = (P2*X1/(C1 + X2/P3))/(X1 + P1): (b*(d/(f+(e/c))))/(d+a).
constexpr Shape<6> kModel4{{{{kDiv, V(4), V(2), 0},
                             {kAdd, V(5), T(0), 1},
                             {kDiv, V(3), T(1), 0},
                             {kMul, V(1), T(0), 1},
                             {kAdd, V(3), V(0), 0},
                             {kDiv, T(1), T(0), 2}}},
                           T(2),
                           (1u << 3) | (1u << 4)};
// y = P2*X1/(P1 + X1*(C1 + X2/P3)): b*(d/(a+(d*(f+(e/c))))).
constexpr Shape<6> kModel5{{{{kDiv, V(4), V(2), 0},
                             {kAdd, V(5), T(0), 1},
                             {kMul, V(3), T(1), 0},
                             {kAdd, V(0), T(0), 1},
                             {kDiv, V(3), T(1), 0},
                             {kMul, V(1), T(0), 1}}},
                           T(1),
                           (1u << 3) | (1u << 4)};
// y = P2*X1/(P1*(C1 + X2/P3) + X1*(C1 + X2/P4)): b*(e/((a*(g+(f/c)))+(e*(g+(f/d))))).
constexpr Shape<9> kModel6{{{{kDiv, V(5), V(2), 0},
                             {kAdd, V(6), T(0), 1},
                             {kMul, V(0), T(1), 0},
                             {kDiv, V(5), V(3), 1},
                             {kAdd, V(6), T(1), 2},
                             {kMul, V(4), T(2), 1},
                             {kAdd, T(0), T(1), 2},
                             {kDiv, V(4), T(2), 0},
                             {kMul, V(1), T(0), 1}}},
                           T(1),
                           (1u << 4) | (1u << 5)};

// Where each step's operands come from, worked out once for a shape: the
// step that made a temporary (the last one before to write it), whether a
// step has a column among its operands (the others give one value for all
// rows and run before the rows), and the earlier step a step repeats, if
// any (the same operation on the same operands gives the same bits).
template <std::size_t N>
struct Wiring {
  std::array<int, N> from_a{}, from_b{};  // the step making the operand, -1: a value
  std::array<bool, N> column{};
  std::array<std::size_t, N> same{};  // the first step with this step's operation and operands
  std::size_t result = 0;             // the step whose value is the result
};

template <std::size_t N>
constexpr int maker(const Shape<N>& s, std::size_t before, ShapeOperand o) {
  if (o.source != BlockOperand::kTemporary) return -1;
  for (std::size_t j = before; j-- > 0;) {
    if (s.steps[j].result == o.index) return static_cast<int>(j);
  }
  return -2;  // read before written: no shape may do this
}

template <std::size_t N>
constexpr Wiring<N> wire(const Shape<N>& s) {
  Wiring<N> w;
  auto reads_column = [&](ShapeOperand o, int from) {
    if (o.source == BlockOperand::kValue) return ((s.columns >> o.index) & 1u) != 0;
    return from >= 0 && w.column[static_cast<std::size_t>(from)];
  };
  auto canonical = [&](int from) { return from < 0 ? from : static_cast<int>(w.same[static_cast<std::size_t>(from)]); };
  for (std::size_t k = 0; k < N; ++k) {
    const ShapeStep& st = s.steps[k];
    w.from_a[k] = canonical(maker(s, k, st.a));
    w.from_b[k] = canonical(maker(s, k, st.b));
    w.column[k] = reads_column(st.a, w.from_a[k]) || reads_column(st.b, w.from_b[k]);
    w.same[k] = k;
    for (std::size_t j = 0; j < k; ++j) {
      const ShapeStep& e = s.steps[j];
      const bool same_a =
          e.a.source == st.a.source &&
          (st.a.source == BlockOperand::kTemporary ? w.from_a[j] == w.from_a[k] : e.a.index == st.a.index);
      const bool same_b =
          e.b.source == st.b.source &&
          (st.b.source == BlockOperand::kTemporary ? w.from_b[j] == w.from_b[k] : e.b.index == st.b.index);
      if (e.kind == st.kind && same_a && same_b && w.same[j] == j) {
        w.same[k] = j;
        break;
      }
    }
  }
  w.result = static_cast<std::size_t>(canonical(maker(s, N, s.result)));
  return w;
}

template <std::size_t N>
constexpr bool well_formed(const Shape<N>& s) {
  const Wiring<N> w = wire(s);
  for (std::size_t k = 0; k < N; ++k) {
    if (w.from_a[k] == -2 || w.from_b[k] == -2 || s.steps[k].kind == RowStep::kFunction) return false;
  }
  return s.result.source == BlockOperand::kTemporary && maker(s, N, s.result) >= 0 && w.column[w.result];
}

// The fused run of shape S. Inlined into each of its copies, so that each
// is compiled for its instruction set.
template <const auto& S>
struct Fused {
  static constexpr std::size_t N = S.steps.size();
  static constexpr Wiring<N> W = wire(S);
  static_assert(well_formed(S));

  struct Frame {
    const double* values;
    const double* const* columns;
    const double* constants;
    std::array<double, N> scalar;  // the steps on scalars alone
  };

  template <std::size_t K, bool B>
  [[gnu::always_inline]] static double operand(const Frame& f, const std::array<double, N>& row, std::size_t i) {
    constexpr ShapeOperand o = B ? S.steps[K].b : S.steps[K].a;
    constexpr int from = B ? W.from_b[K] : W.from_a[K];
    if constexpr (o.source == BlockOperand::kValue) {
      if constexpr (((S.columns >> o.index) & 1u) != 0) {
        return f.columns[o.index][i];
      } else {
        return f.values[o.index];
      }
    } else if constexpr (o.source == BlockOperand::kConstant) {
      return f.constants[o.index];
    } else if constexpr (W.column[static_cast<std::size_t>(from)]) {
      return row[static_cast<std::size_t>(from)];
    } else {
      return f.scalar[static_cast<std::size_t>(from)];
    }
  }

  // Step K and the ones after it; on the rows (Rows) or before them.
  template <bool Rows, std::size_t K = 0>
  [[gnu::always_inline]] static void steps(Frame& f, std::array<double, N>& row, std::size_t i) {
    if constexpr (K < N) {
      if constexpr (W.same[K] == K && W.column[K] == Rows) {
        const double x = operand<K, false>(f, row, i);
        const double y = operand<K, true>(f, row, i);
        (Rows ? row[K] : f.scalar[K]) = apply_step(S.steps[K].kind, nullptr, x, y);
      }
      steps<Rows, K + 1>(f, row, i);
    }
  }

  [[gnu::always_inline]] static void run(const double* values, const double* const* columns, const double* constants,
                                         double* out, std::size_t rows) {
    Frame f{values, columns, constants, {}};
    std::array<double, N> row{};
    steps<false>(f, row, 0);
    for (std::size_t i = 0; i < rows; ++i) {
      std::array<double, N> r;
      steps<true>(f, r, i);
      out[i] = r[W.result];
    }
  }
};

template <const auto& S>
void run_baseline(const double* values, const double* const* columns, const double* constants, double* out,
                  std::size_t rows) {
  Fused<S>::run(values, columns, constants, out, rows);
}

#if ORVELANT_AVX2_ROWS
template <const auto& S>
[[gnu::target("avx2")]] void run_avx2(const double* values, const double* const* columns, const double* constants,
                                      double* out, std::size_t rows) {
  Fused<S>::run(values, columns, constants, out, rows);
}
#endif

template <const auto& S>
bool matches(const BlockProgram& p) {
  if (p.steps.size() != S.steps.size()) return false;
  auto same = [](const BlockOperand& o, const ShapeOperand& s) { return o.source == s.source && o.index == s.index; };
  for (std::size_t k = 0; k < p.steps.size(); ++k) {
    const BlockOp& op = p.steps[k];
    const ShapeStep& st = S.steps[k];
    if (op.kind != st.kind || !same(op.a, st.a) || !same(op.b, st.b) || op.result != st.result) return false;
  }
  return same(p.result, S.result);
}

template <const auto& S>
FusedRows fused_if(const BlockProgram& p, unsigned& columns_mask) {
  if (!matches<S>(p)) return nullptr;
  columns_mask = S.columns;
#if ORVELANT_AVX2_ROWS
  if (avx2_rows_available()) return run_avx2<S>;
#endif
  return run_baseline<S>;
}

}  // namespace

FusedRows find_fused_rows(const BlockProgram& p, unsigned& columns_mask) {
  for (FusedRows f :
       {fused_if<kModel1>(p, columns_mask), fused_if<kModel2>(p, columns_mask), fused_if<kModel3>(p, columns_mask),
        fused_if<kModel4>(p, columns_mask), fused_if<kModel5>(p, columns_mask), fused_if<kModel6>(p, columns_mask)}) {
    if (f != nullptr) return f;
  }
  return nullptr;
}

}  // namespace orvelant
