#include "engine/analysis/assembly.h"

#include <cmath>
#include <numbers>

#include "engine/analysis/sparse_solve.h"

namespace {

// Adds to an entry of A, or with a pattern to its entry there (listed when
// new; row and column 0, ground, are kept only by A).
struct Writer {
  ComplexMatrix& A;
  SparsePattern* pattern;
  void add(int r, int c, Real re, Real im) const {
    if (pattern == nullptr) {
      A.re[r][c] += re;
      A.im[r][c] += im;
    } else if (r >= 1 && c >= 1) {
      Complex& x = pattern->entryOfBuffer(pattern->bufferAt[static_cast<std::size_t>(r)], c);
      x.re += re;
      x.im += im;
    }
  }
  void addReal(int r, int c, Real re) const {
    if (pattern == nullptr) {
      A.re[r][c] += re;
    } else if (r >= 1 && c >= 1) {
      pattern->entryOfBuffer(pattern->bufferAt[static_cast<std::size_t>(r)], c).re += re;
    }
  }
};

// A current g (V(c) - V(d)) leaving node a and entering node b, as stamps:
// g is a constant, or coefficient times w when scaledByW. A capacitor's
// branch (capacitorFilter) reaches capacitive rows only.
void planBranch(AssemblyPlan& plan, const Circuit& circuit, int a, int b, int c, int d, int rowPhase, int columnPhase,
                Complex g, bool scaledByW, bool capacitorFilter = false) {
  const int ra = circuit.RowMap[rowPhase][a];
  const int rb = circuit.RowMap[rowPhase][b];
  const int ca = circuit.ColumnMap[columnPhase][c];
  const int cb = circuit.ColumnMap[columnPhase][d];
  auto stamp = [&](int r, int column, Complex value) {
    plan.stamps.push_back({static_cast<std::int16_t>(r), static_cast<std::int16_t>(column), scaledByW, false, value});
  };
  // -g as the stamp of -g: for a product with w, (-c) w is -(c w) exactly.
  const Complex minus{-g.re, -g.im};
  if (!capacitorFilter || circuit.capacitiveRow[ra]) {
    stamp(ra, ca, g);
    stamp(ra, cb, minus);
  }
  if (!capacitorFilter || circuit.capacitiveRow[rb]) {
    stamp(rb, cb, g);
    stamp(rb, ca, minus);
  }
}

void planReal(AssemblyPlan& plan, int r, int column, Real value) {
  plan.stamps.push_back({static_cast<std::int16_t>(r), static_cast<std::int16_t>(column), false, true, {value, 0}});
}

// R^e (cos(e theta) + j sin(e theta)), the power z^e of the point.
Complex powerOfPoint(Real e, Real logRadius, Real angle) {
  const Real length = std::exp(e * logRadius);
  return {length * std::cos(angle), length * std::sin(angle)};
}

void storeSample(Polynomial& p, int k, int mirror, Complex v, int checkSlot) {
  if (checkSlot >= 0) {
    p.checkSample[static_cast<std::size_t>(2 * checkSlot)] = static_cast<StoredReal>(v.re);
    p.checkSample[static_cast<std::size_t>(2 * checkSlot + 1)] = static_cast<StoredReal>(v.im);
    return;
  }
  p.coef[static_cast<std::size_t>(k)] = static_cast<StoredReal>(v.re);
  p.scratch[static_cast<std::size_t>(k)] = static_cast<StoredReal>(v.im);
  p.coef[static_cast<std::size_t>(mirror)] = static_cast<StoredReal>(v.re);
  p.scratch[static_cast<std::size_t>(mirror)] = static_cast<StoredReal>(-v.im);
}

}  // namespace

SamplePoint samplePoint(int k, int count, Real radius, int phases) {
  SamplePoint point;
  point.k = k;
  point.theta = (2 * std::numbers::pi_v<Real> / count) * k;
  const Real inversePhases = Real{1} / phases;
  const Real root = std::exp(inversePhases * std::log(radius));
  point.w = {root * std::cos(point.theta / phases), root * std::sin(point.theta / phases)};
  return point;
}

void prepareSampling(SamplingContext& context) {
  const Circuit& circuit = *context.circuit;
  for (int i = 0; i < rowPositionSize; ++i) context.identity[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  context.sampleExponent = 0;
  context.scaleChosen = false;
  context.store->equationExponent.fill(0);
  context.pattern = SparsePattern{};  // the first assembly lists everything anew
  context.plan = assemblyPlan(circuit);
  context.unknownPhase.fill(0);
  context.equationPhase.fill(0);
  // Later phases never replace an earlier one: the first phase counts.
  for (int q = circuit.phaseCount; q >= 1; --q) {
    for (int s = circuit.slotCount; s >= 1; --s) {
      context.unknownPhase[static_cast<std::size_t>(circuit.ColumnMap[q][s])] = static_cast<std::int8_t>(q);
      context.equationPhase[static_cast<std::size_t>(circuit.RowMap[q][s])] = static_cast<std::int8_t>(q);
    }
  }
}

AssemblyPlan assemblyPlan(const Circuit& circuit) {
  AssemblyPlan plan;
  const int P = circuit.phaseCount;
  for (int e = 1; e <= circuit.elementCount; ++e) {
    const Element& x = circuit.elements[static_cast<std::size_t>(e)];
    for (int p = 1; p <= P; ++p) {
      switch (x.kind) {
        case ElementKind::Resistor:
          planBranch(plan, circuit, x.node1, x.node2, x.node1, x.node2, p, p, {1 / x.value, 0}, false);
          break;
        case ElementKind::Transconductor:
          planBranch(plan, circuit, x.node1, x.node2, x.controlPlus, x.controlMinus, p, p, {x.value, 0}, false);
          break;
        case ElementKind::Capacitor:
          // Charge at the end of phase p, less the charge of the phase before, in the next phase's rows.
          planBranch(plan, circuit, x.node1, x.node2, x.node1, x.node2, p, p, {x.value, 0}, true, true);
          planBranch(plan, circuit, x.node1, x.node2, x.node1, x.node2, (p % P) + 1, p, {-x.value, 0}, false, true);
          break;
        case ElementKind::CurrentSource:
          // x - v is x + (-v) exactly.
          plan.sources.push_back({static_cast<std::int16_t>(circuit.RowMap[p][x.node1]), static_cast<std::int16_t>(p), -x.value});
          plan.sources.push_back({static_cast<std::int16_t>(circuit.RowMap[p][x.node2]), static_cast<std::int16_t>(p), x.value});
          break;
        case ElementKind::VoltageSource: {
          const int r = circuit.RowMap[p][x.sourceSlot];
          plan.sources.push_back({static_cast<std::int16_t>(r), static_cast<std::int16_t>(p), -x.value});
          planReal(plan, r, circuit.ColumnMap[p][x.node1], -1);
          planReal(plan, r, circuit.ColumnMap[p][x.node2], 1);
          break;
        }
        case ElementKind::Amplifier: {
          const int r = circuit.RowMap[p][x.sourceSlot];
          planReal(plan, r, circuit.ColumnMap[p][x.node1], -1);
          planReal(plan, r, circuit.ColumnMap[p][x.node2], 1);
          planReal(plan, r, circuit.ColumnMap[p][x.inputPlus], x.value);
          planReal(plan, r, circuit.ColumnMap[p][x.inputMinus], -x.value);
          break;
        }
        default:
          plan.complete = false;
          return plan;
      }
    }
  }
  return plan;
}

namespace {

// assembleSystem; with a pattern, A's entries go into it instead (cleared
// and listed again, or all new the first time) and A itself is left alone.
bool assemble(LinearSystem& s, SparsePattern* pattern, const AssemblyPlan* plan, const Circuit& circuit, Complex w,
              int sensitivityOutput) {
  const int E = circuit.equationCount;
  const int P = circuit.phaseCount;
  // Without skipping zeros the dense solver takes the whole matrix.
  if (!s.skipZeros) pattern = nullptr;
  const Writer A{s.A, pattern};
  // Clear A (the pattern's entries, or the whole matrix), and B and C in the
  // columns of the phases.
  if (pattern != nullptr && pattern->n == E) {
    pattern->clear();
  } else if (pattern != nullptr) {
    pattern->reset(E);
  }
  for (int r = 0; r <= E; ++r) {
    if (pattern == nullptr) {
      for (int c = 0; c <= E; ++c) {
        s.A.re[r][c] = 0;
        s.A.im[r][c] = 0;
      }
    }
    for (int p = 1; p <= P; ++p) {
      s.B.re[r][p] = 0;
      s.B.im[r][p] = 0;
      s.C.re[r][p] = 0;
      s.C.im[r][p] = 0;
    }
  }
  // The adjoint network is excited by -w at the output's unknown of every phase.
  if (sensitivityOutput >= 0 && sensitivityOutput <= maxSlots) {
    for (int p = 1; p <= P; ++p) s.C.set(circuit.ColumnMap[p][sensitivityOutput], p, {-w.re, -w.im});
  }
  // Every element in every phase, as planned.
  const AssemblyPlan ownPlan = plan == nullptr ? assemblyPlan(circuit) : AssemblyPlan{};
  const AssemblyPlan& stamps = plan == nullptr ? ownPlan : *plan;
  for (const Stamp& x : stamps.stamps) {
    const Complex value = x.scaledByW ? Complex{x.value.re * w.re, x.value.re * w.im} : x.value;
    if (x.realOnly) {
      A.addReal(x.row, x.column, value.re);
    } else {
      A.add(x.row, x.column, value.re, value.im);
    }
  }
  for (const SourceStamp& x : stamps.sources) s.B.re[x.row][x.column] += x.delta;
  return stamps.complete;
}

}  // namespace

bool assembleSystem(LinearSystem& s, const Circuit& circuit, Complex w, int sensitivityOutput) {
  return assemble(s, nullptr, nullptr, circuit, w, sensitivityOutput);
}

bool assembleSystem(LinearSystem& s, SparsePattern& pattern, const Circuit& circuit, Complex w,
                    int sensitivityOutput) {
  return assemble(s, &pattern, nullptr, circuit, w, sensitivityOutput);
}

void storeDenominatorSample(SamplingContext& context, const SamplePoint& point) {
  const Circuit& circuit = *context.circuit;
  const int mirror = (context.count - point.k) % context.count;
  // With c not a multiple of P, z^(1 - frac(c/P)) makes the samples those of a polynomial in z.
  const Real ratio = static_cast<Real>(circuit.capacitiveRowCount) / static_cast<Real>(circuit.phaseCount);
  const Real fraction = ratio - std::floor(ratio);
  LinearSystem& s = *context.system;
  if (fraction != 0) {
    const Real e = 1 - fraction;
    s.determinant = complexMultiply(s.determinant, powerOfPoint(e, std::log(context.radius), e * point.theta));
  }
  // The first point sets the scale of all samples: a determinant beyond 2^+-256 is brought near 1.
  if (!context.scaleChosen) {
    const Real largest = std::fmax(std::fabs(s.determinant.re), std::fabs(s.determinant.im));
    const int exponent = largest == 0 ? 0 : std::ilogb(largest) + s.determinantExponent;
    context.sampleExponent = exponent >= -256 && exponent <= 256 ? 0 : exponent;
    context.scaleChosen = true;
  }
  const int e = s.determinantExponent - context.sampleExponent;
  context.sampleDeterminant = {std::ldexp(s.determinant.re, e), std::ldexp(s.determinant.im, e)};
  storeSample(context.store->denominator, point.k, mirror, context.sampleDeterminant, context.checkSlot);
  context.store->denominator.shift = 0;
}

void storeNumeratorSamples(SamplingContext& context, const SamplePoint& point, bool adjoint) {
  const Circuit& circuit = *context.circuit;
  const LinearSystem& s = *context.system;
  PolynomialStore& store = *context.store;
  const int P = circuit.phaseCount;
  const int mirror = (context.count - point.k) % context.count;
  const Real logRadius = std::log(context.radius);
  // w^(-shift) for every shift 0..P-1, once per point rather than per index.
  std::array<Complex, maxPhases> delay{};
  for (int shift = 1; shift < P; ++shift) {
    const Real e = static_cast<Real>(-shift) / P;
    delay[static_cast<std::size_t>(shift)] = powerOfPoint(e, logRadius, (-shift * point.theta) / P);
  }
  // complexDivide by w, its squared modulus and conjugate once per point.
  const Complex conjugateW{point.w.re, -point.w.im};
  const Real squaredW = point.w.re * point.w.re + point.w.im * point.w.im;
  const ComplexMatrix& solution = adjoint ? s.C : s.B;
  const auto& order = adjoint ? context.rowPosition : context.identity;
  const auto& phaseOf = adjoint ? context.equationPhase : context.unknownPhase;
  for (int i = 1; i <= circuit.equationCount; ++i) {
    const int row = order[static_cast<std::size_t>(i)];
    const int q = phaseOf[static_cast<std::size_t>(i)];
    for (int p = 1; p <= P; ++p) {
      // Solution times the determinant.
      Complex v = complexMultiply(solution.at(row, p), context.sampleDeterminant);
      // The delay from input phase p to output phase q, as w^(-shift).
      const int shift = adjoint ? ((q - p) % P + P) % P : ((p - q) % P + P) % P;
      if (shift != 0) v = complexMultiply(v, delay[static_cast<std::size_t>(shift)]);
      // Only a capacitive row's equation was multiplied by w.
      if (adjoint && !circuit.capacitiveRow[static_cast<std::size_t>(i)]) {
        const Complex t = complexMultiply(v, conjugateW);
        v = {t.re / squaredW, t.im / squaredW};
      }
      Polynomial& target = adjoint ? store.adjoint(i, p) : store.normal(i, p);
      storeSample(target, point.k, mirror, v, context.checkSlot);
      target.shift = static_cast<std::int16_t>(shift);
    }
  }
}

PointOutcome solveAtPoint(SamplingContext& context, const SamplePoint& point) {
  context.rowPosition = context.identity;
  LinearSystem& system = *context.system;
  if (!assemble(system, &context.pattern, &context.plan, *context.circuit, point.w, context.sensitivityOutput))
    return PointOutcome::UnknownElement;
  if (!solveSparseEquilibrated(system, context.pattern, context.threshold, context.rowPosition))
    return PointOutcome::DeterminantTooSmall;
  // The first point solved sets the scales of the whole analysis.
  if (!context.scaleChosen) {
    for (int i = 1; i <= context.circuit->equationCount; ++i) {
      const auto position = static_cast<std::size_t>(context.rowPosition[static_cast<std::size_t>(i)]);
      context.store->equationExponent[static_cast<std::size_t>(i)] = system.rowExponent[position];
    }
  }
  storeDenominatorSample(context, point);
  storeNumeratorSamples(context, point, false);
  storeNumeratorSamples(context, point, true);
  return PointOutcome::Solved;
}
