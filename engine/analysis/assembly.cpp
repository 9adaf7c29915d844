/*
 * Builds the circuit's equations at a point w and turns their solution into samples of the
 * denominator and numerator polynomials. prepareSampling has to run first, as it fills the index
 * maps and resets the scales; solveAtPoint then assembles, solves and stores. The denominator is
 * stored before the numerators, because each numerator sample is a solution times the scaled
 * determinant. The context carries this state between the steps, and the first point solved fixes
 * the scales that later points share.
 */
#include "engine/analysis/assembly.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/analysis/sparse_solve.h"

namespace {

// R^e (cos(e theta) + j sin(e theta)), the power z^e of the point.
Complex powerOfPoint(Real e, Real logRadius, Real angle) {
  // The angle arrives already multiplied by e, so only the length is raised here: R = 4 and e =
  // 0.5 give exp(0.5 ln 4) = 2.
  const Real length = std::exp(e * logRadius);
  return {length * std::cos(angle), length * std::sin(angle)};
}

}  // namespace

void storeSample(Polynomial& p, int k, int mirror, Complex v, int checkSlot) {
  // A check sample goes to its own pair of entries, slot 1 to entries 2 and 3, and leaves coef and
  // scratch untouched.
  if (checkSlot >= 0) {
    p.checkSample[static_cast<std::size_t>(2 * checkSlot)] = static_cast<StoredReal>(v.re);
    p.checkSample[static_cast<std::size_t>(2 * checkSlot + 1)] = static_cast<StoredReal>(v.im);
    return;
  }
  p.coef[static_cast<std::size_t>(k)] = static_cast<StoredReal>(v.re);
  p.scratch[static_cast<std::size_t>(k)] = static_cast<StoredReal>(v.im);
  // A polynomial with real coefficients takes conjugate values at conjugate points, so one solve
  // serves both k and its mirror. Real parts are held in coef, imaginary parts in scratch.
  p.coef[static_cast<std::size_t>(mirror)] = static_cast<StoredReal>(v.re);
  p.scratch[static_cast<std::size_t>(mirror)] = static_cast<StoredReal>(-v.im);
}

SamplePoint samplePoint(int k, int count, Real radius, int phases) {
  SamplePoint point;
  point.k = k;
  point.theta = (2 * std::numbers::pi_v<Real> / count) * k;
  const Real inversePhases = Real{1} / phases;
  const Real root = std::exp(inversePhases * std::log(radius));
  // w is the P-th root of z: with radius 1, count 8, k = 2 and two phases, z lies at pi/2 and w at
  // pi/4.
  point.w = {root * std::cos(point.theta / phases), root * std::sin(point.theta / phases)};
  return point;
}

void prepareSampling(SamplingContext& context) {
  const Circuit& circuit = *context.circuit;
  for (int i = 0; i < rowPositionSize; ++i) context.identity[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  context.sampleExponent = 0;
  context.scaleChosen = false;
  context.store->equationExponent.fill(0);
  context.pattern = SparsePattern{};  // the first point takes the plan's structure
  updatePlan(*context.plan, circuit);
  context.unknownPhase.fill(0);
  context.equationPhase.fill(0);
  // Later phases never replace an earlier one: the first phase counts.
  for (int q = circuit.phaseCount; q >= 1; --q) {
    // A map entry of 0 lands in element 0, which the numerator loop, starting at 1, does not read.
    for (int s = circuit.slotCount; s >= 1; --s) {
      context.unknownPhase[static_cast<std::size_t>(circuit.ColumnMap[q][s])] = static_cast<std::int8_t>(q);
      context.equationPhase[static_cast<std::size_t>(circuit.RowMap[q][s])] = static_cast<std::int8_t>(q);
    }
  }
}

namespace {

// B and C cleared in the columns of the phases; the adjoint network excited
// by -w at the output's unknown of every phase.
void clearRightHandSides(LinearSystem& s, const Circuit& circuit, Complex w, int sensitivityOutput) {
  const int E = circuit.equationCount;
  const int P = circuit.phaseCount;
  // Row 0 is cleared too: sources are added to B, so anything stamped there would otherwise pile
  // up from point to point.
  for (int r = 0; r <= E; ++r) {
    for (int p = 1; p <= P; ++p) {
      s.B.re[r][p] = 0;
      s.B.im[r][p] = 0;
      s.C.re[r][p] = 0;
      s.C.im[r][p] = 0;
    }
  }
  // An output outside this range leaves C zero instead of indexing beyond the map.
  if (sensitivityOutput >= 0 && sensitivityOutput <= maxSlots) {
    for (int p = 1; p <= P; ++p) s.C.set(circuit.ColumnMap[p][sensitivityOutput], p, {-w.re, -w.im});
  }
}

Complex stampValue(const Stamp& x, Complex w) {
  // A scaled stamp uses only the real part of its value: 2 at w = 0.6 + 0.8j gives 1.2 + 1.6j.
  return x.scaledByW ? Complex{x.value.re * w.re, x.value.re * w.im} : x.value;
}

void addSources(LinearSystem& s, const AssemblyPlan& plan) {
  for (const SourceStamp& x : plan.sources) s.B.re[x.row][x.column] += x.delta;
}

}  // namespace

// The dense form makes its own plan and fills the full matrix, while the overload below adds into
// a sparse pattern from a prepared plan. A false result reports an incomplete plan; the stamps it
// does hold have been added by then.
bool assembleSystem(LinearSystem& s, const Circuit& circuit, Complex w, int sensitivityOutput) {
  const int E = circuit.equationCount;
  for (int r = 0; r <= E; ++r) {
    for (int c = 0; c <= E; ++c) {
      s.A.re[r][c] = 0;
      s.A.im[r][c] = 0;
    }
  }
  clearRightHandSides(s, circuit, w, sensitivityOutput);
  const AssemblyPlan plan = assemblyPlan(circuit);
  for (const Stamp& x : plan.stamps) {
    const Complex value = stampValue(x, w);
    s.A.re[x.row][x.column] += value.re;
    if (!x.realOnly) s.A.im[x.row][x.column] += value.im;
  }
  addSources(s, plan);
  return plan.complete;
}

bool assembleSystem(LinearSystem& s, SparsePattern& pattern, const AnalysisPlan& plan, const Circuit& circuit,
                    Complex w, int sensitivityOutput) {
  startPoint(plan.matrix, pattern);
  clearRightHandSides(s, circuit, w, sensitivityOutput);
  const std::vector<Stamp>& stamps = plan.assembly.stamps;
  // Fetched after startPoint, so the pointer is good even if that call has resized the values.
  Complex* values = pattern.values.data();
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    // Entry i is the place of stamp i, so both lists must come from the same plan.
    const std::int32_t entry = plan.matrix.entry[i];
    if (entry < 0) continue;  // ground
    const Stamp& x = stamps[i];
    const Complex value = stampValue(x, w);
    Complex& target = values[entry];
    target.re += value.re;
    if (!x.realOnly) target.im += value.im;
  }
  addSources(s, plan.assembly);
  return plan.assembly.complete;
}

void storeDenominatorSample(SamplingContext& context, const SamplePoint& point) {
  const Circuit& circuit = *context.circuit;
  // The index of the conjugate point: with count 8, k = 3 pairs with 5, and the modulo maps k = 0
  // to itself.
  const int mirror = (context.count - point.k) % context.count;
  // With c not a multiple of P, z^(1 - frac(c/P)) makes the samples those of a polynomial in z.
  const Real ratio = static_cast<Real>(circuit.capacitiveRowCount) / static_cast<Real>(circuit.phaseCount);
  const Real fraction = ratio - std::floor(ratio);
  LinearSystem& s = *context.system;
  if (fraction != 0) {
    // With 3 capacitive rows and 2 phases the ratio is 1.5 and e is 0.5: a term in w^3 times z^0.5
    // = w becomes w^4 = z^2, a whole power of z.
    const Real e = 1 - fraction;
    s.determinant = complexMultiply(s.determinant, powerOfPoint(e, std::log(context.radius), e * point.theta));
  }
  // The first point sets the scale of all samples: a determinant beyond 2^+-256 is brought near 1.
  if (!context.scaleChosen) {
    const Real largest = std::fmax(std::fabs(s.determinant.re), std::fabs(s.determinant.im));
    // The larger component gives the size; a zero determinant has no usable exponent and counts as
    // 0.
    const int exponent = largest == 0 ? 0 : std::ilogb(largest) + s.determinantExponent;
    // A first determinant near 2^300 stores 300, which is then taken off every sample; one near
    // 2^100 stores 0 and stays as it is.
    context.sampleExponent = exponent >= -256 && exponent <= 256 ? 0 : exponent;
    context.scaleChosen = true;
  }
  // Subtracting the exponents before ldexp keeps the unscaled determinant, which may exceed the
  // range of Real, from being formed.
  const int e = s.determinantExponent - context.sampleExponent;
  context.sampleDeterminant = {std::ldexp(s.determinant.re, e), std::ldexp(s.determinant.im, e)};
  storeSample(context.store->denominator, point.k, mirror, context.sampleDeterminant, context.checkSlot);
  // The shift does not depend on the point: the points solved beside
  // others leave it to the first.
  if (context.samples == nullptr) context.store->denominator.shift = 0;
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
  // This divisor is nonzero only for a positive radius, which the logarithm above needs as well.
  const Real squaredW = point.w.re * point.w.re + point.w.im * point.w.im;
  const ComplexMatrix& solution = adjoint ? s.C : s.B;
  // Adjoint values are read through the row positions left by the solve, normal ones in their
  // natural order.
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
      // The shift lies in 0..P-1 and runs opposite ways for the two networks: with P = 4, p = 1
      // and q = 2 it is 3 for the normal one and 1 for the adjoint. delay[0] is left at zero, so
      // shift 0 must skip the product.
      if (shift != 0) v = complexMultiply(v, delay[static_cast<std::size_t>(shift)]);
      // Only a capacitive row's equation was multiplied by w.
      if (adjoint && !circuit.capacitiveRow[static_cast<std::size_t>(i)]) {
        const Complex t = complexMultiply(v, conjugateW);
        v = {t.re / squaredW, t.im / squaredW};
      }
      if (context.samples != nullptr) {
        // Normal records come first, then the adjoint ones, each a pair of reals. With 10
        // equations and 2 phases the first adjoint record is 20, at reals 40 and 41, and the
        // buffer needs 80 reals.
        const std::size_t r = static_cast<std::size_t>((adjoint ? circuit.equationCount : 0) + i - 1) *
                                  static_cast<std::size_t>(P) + static_cast<std::size_t>(p - 1);
        context.samples[2 * r] = static_cast<StoredReal>(v.re);
        context.samples[2 * r + 1] = static_cast<StoredReal>(v.im);
        // Skips the shift below as well, so this path leaves the store's numerators unwritten.
        continue;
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
  // Either failure returns before a sample is stored or a scale chosen, so the next point that
  // solves can still set the scales.
  if (!assembleSystem(system, context.pattern, *context.plan, *context.circuit, point.w, context.sensitivityOutput))
    return PointOutcome::UnknownElement;
  if (!solveSparseEquilibrated(system, context.pattern, context.threshold, context.rowPosition))
    return PointOutcome::DeterminantTooSmall;
  // The first point solved sets the scales of the whole analysis.
  if (!context.scaleChosen) {
    // This must precede storeDenominatorSample, which sets scaleChosen and would close this
    // branch.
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
