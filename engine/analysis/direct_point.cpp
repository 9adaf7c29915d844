/*
 * Solves a circuit's equations at one point w and reads network functions straight from the
 * solution, without going through polynomial coefficients. solveDirectAt fills a DirectPoint,
 * which holds the system, plan, pattern and row order and is reused from one solve to the next.
 * directRatio and directFunctionRatio then read the solution left in its B and C matrices, so they
 * need a solve that returned true. The flag recordsSolved tells them whether B holds one column
 * per input phase or one summed column.
 */
#include "engine/analysis/direct_point.h"

#include <cmath>

#include "engine/analysis/assembly.h"
#include "engine/analysis/sparse_solve.h"

DirectPoint::~DirectPoint() { releaseDirectPoint(*this); }

void releaseDirectPoint(DirectPoint& point) {
  // A refused point has no system, so obtained guards the dereference.
  if (point.obtained) releaseSystem(*point.system);
  point.system.reset();
  point.obtained = false;
  point.refused = false;
  point.solved = false;
  point.pattern = SparsePattern{};
  point.plan = AnalysisPlan{};
}

// Steps: the system obtained once; assembly and the scale-free solve at w;
// the determinant corrected as the samples were (the fractional power of z,
// the analysis' power of two) and put in the store's units.
bool solveDirectAt(DirectPoint& point, const Circuit& circuit, const PolynomialStore& store, Complex w, Real theta,
                   const NumeratorChoice* functionOnly) {
  // Cleared before any test, so that an early return leaves the point marked unsolved although w
  // and denominator keep their old values.
  point.solved = false;
  point.recordsSolved = false;
  const int E = circuit.equationCount;
  const int P = circuit.phaseCount;
  if (store.denominatorScale == 0 || !std::isfinite(store.denominatorScale) || E != store.equations ||
      P != store.phases || E < 1 || point.refused)
    return false;
  // Compared by address: a circuit edited in place keeps its system, and updatePlan below picks up
  // the edit.
  if (point.circuit != &circuit || point.store != &store) {
    releaseDirectPoint(point);
    point.circuit = &circuit;
    point.store = &store;
  }
  if (!point.obtained) {
    point.system = std::make_unique<LinearSystem>(store.numeratorMemory.budget());
    if (!allocateSystem(*point.system, E, P)) {
      releaseSystem(*point.system);
      point.system.reset();
      point.refused = true;
      return false;
    }
    point.obtained = true;
    point.pattern = SparsePattern{};
  }
  for (int i = 0; i < rowPositionSize; ++i) point.rowPosition[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  LinearSystem& s = *point.system;
  // The circuit may have changed since the last solve: its stamps are taken
  // again, the structure only when it moved.
  if (!updatePlan(point.plan, circuit)) point.pattern = SparsePattern{};
  if (!assembleSystem(s, point.pattern, point.plan, circuit, w, store.analysisSensitivityOutput)) return false;
  const bool records = functionOnly == nullptr || functionOnly->adjoint;
  // s.m is lowered to 1 for a summed solve and put back before the result is tested, so a failure
  // does not leave it at 1.
  const std::int16_t columns = s.m;
  if (!records) {
    // The chosen input phases' excitations as one right-hand side: the
    // solution of their sum is the sum of their solutions.
    const int first = functionOnly->partial ? functionOnly->inputPhase : 1;
    const int last = functionOnly->partial ? functionOnly->inputPhase : P;
    // With P = 3 and no partial choice, columns 1 to 3 of a row are added into column 1; with
    // partial and inputPhase 2, column 2 is copied there. The sum is complete before column 1 is
    // overwritten.
    for (int r = 1; r <= E; ++r) {
      Complex sum{0, 0};
      for (int p = first; p <= last; ++p)
        if (p >= 1 && p <= P) sum = {sum.re + s.B.re[r][p], sum.im + s.B.im[r][p]};
      s.B.set(r, 1, sum);
    }
    s.m = 1;
  }
  const bool solved = solveSparseEquilibrated(s, point.pattern, store.analysisThreshold, point.rowPosition);
  s.m = columns;
  if (!solved) return false;
  Complex det = s.determinant;
  // Multiplies the determinant by z^e, where e completes capacitiveRowCount / P to a whole power
  // of z. With 3 capacitive rows and 2 phases, ratio is 1.5 and e is 0.5; length is then |w|^(0.5
  // * 2) = |w| and the angle theta / 2, a factor of w.
  const Real ratio = static_cast<Real>(circuit.capacitiveRowCount) / static_cast<Real>(P);
  const Real fraction = ratio - std::floor(ratio);
  if (fraction != 0) {
    const Real e = 1 - fraction;
    const Real length = std::exp(e * P * std::log(std::hypot(w.re, w.im)));
    det = complexMultiply(det, {length * std::cos(e * theta), length * std::sin(e * theta)});
  }
  // The two powers of two are combined before scaling: exponents 40 and 30 give one factor of
  // 2^10.
  const int exponent = s.determinantExponent - store.sampleExponent;
  point.denominator = {std::ldexp(det.re, exponent) / store.denominatorScale,
                       std::ldexp(det.im, exponent) / store.denominatorScale};
  point.w = w;
  point.solved = true;
  point.recordsSolved = records;
  return true;
}

Complex directRatio(const DirectPoint& point, bool adjoint, int i, int p) {
  const LinearSystem& s = *point.system;
  if (!adjoint) return s.B.at(i, p);
  // The adjoint solution lies in the row order the solve left, so equation i is looked up through
  // rowPosition.
  Complex v = s.C.at(point.rowPosition[static_cast<std::size_t>(i)], p);
  // Only a capacitive row's equation was multiplied by w.
  if (!point.circuit->capacitiveRow[static_cast<std::size_t>(i)]) v = complexDivide(v, point.w);
  return v;
}

Complex directFunctionRatio(const DirectPoint& point, const NumeratorChoice& choice) {
  const Circuit& c = *point.circuit;
  const int P = c.phaseCount;
  if (!point.recordsSolved) {
    // The input phases are summed in the first right-hand side already.
    Complex sum{0, 0};
    if (choice.outputNode < 0 || choice.outputNode > maxSlots) return sum;
    for (int q = choice.partial ? choice.outputPhase : 1; q <= (choice.partial ? choice.outputPhase : P); ++q) {
      if (q < 1 || q > P) continue;
      const int idx = c.ColumnMap[static_cast<std::size_t>(q)][static_cast<std::size_t>(choice.outputNode)];
      // An output phase without an unknown in the system adds nothing to the sum.
      if (idx == 0 || idx > c.equationCount) continue;
      const Complex v = point.system->B.at(idx, 1);
      sum = {sum.re + v.re, sum.im + v.im};
    }
    return sum;
  }
  // A partial choice reads one output and input phase pair; otherwise all pairs are added, four
  // records when P is 2.
  const int firstOut = choice.partial ? choice.outputPhase : 1, lastOut = choice.partial ? choice.outputPhase : P;
  const int firstIn = choice.partial ? choice.inputPhase : 1, lastIn = choice.partial ? choice.inputPhase : P;
  Complex sum{0, 0};
  if (choice.outputNode < 0 || choice.outputNode > maxSlots) return sum;
  // The adjoint network's unknowns belong to the equations of the normal one, hence RowMap.
  const SlotMap& map = choice.adjoint ? c.RowMap : c.ColumnMap;
  for (int q = firstOut; q <= lastOut; ++q) {
    if (q < 1 || q > P) continue;
    const int idx = map[static_cast<std::size_t>(q)][static_cast<std::size_t>(choice.outputNode)];
    if (idx == 0 || idx > c.equationCount) continue;
    for (int p = firstIn; p <= lastIn; ++p) {
      if (p < 1 || p > P) continue;
      const Complex v = directRatio(point, choice.adjoint, idx, p);
      sum = {sum.re + v.re, sum.im + v.im};
    }
  }
  return sum;
}
