#include "engine/responses/sensitivity.h"

#include <array>
#include <cmath>
#include <string>

#include "engine/text/numtext.h"
#include "engine/responses/frequency.h"

namespace {

Complex add(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex sub(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
Complex scale(Real x, Complex a) { return {x * a.re, x * a.im}; }

struct Rules {
  const SensitivityPoint& point;
  const Circuit& c;
  PolynomialStore& s;

  std::int16_t column(int phase, int slot) const {
    return c.ColumnMap[static_cast<std::size_t>(phase)][static_cast<std::size_t>(slot)];
  }
  std::int16_t row(int phase, int slot) const {
    return c.RowMap[static_cast<std::size_t>(phase)][static_cast<std::size_t>(slot)];
  }
  // V(r, p) and A(r, q): 0 for r = 0.
  Complex V(int r, int p) const { return r == 0 ? Complex{} : EvaluateRecord(s.normal(r, p), point.at); }
  Complex A(int r, int q, bool capacitiveOnly) const {
    if (r == 0) return {};
    if (capacitiveOnly && !c.capacitiveRow[static_cast<std::size_t>(r)]) return {};
    return EvaluateRecord(s.adjoint(r, q), point.at);
  }
  Complex dV(int a, int b, int k, int p) const { return sub(V(column(k, a), p), V(column(k, b), p)); }
  Complex dA(int a, int b, int k, int q, bool capacitiveOnly = false) const {
    return sub(A(row(k, a), q, capacitiveOnly), A(row(k, b), q, capacitiveOnly));
  }

  Complex ConductancePart(int a, int b, int cp, int dm) const {
    Complex sum;
    for (int q = s.firstOutputPhase; q <= s.lastOutputPhase; ++q)
      for (int p = s.firstInputPhase; p <= s.lastInputPhase; ++p)
        for (int k = 1; k <= point.phases; ++k) sum = add(sum, complexMultiply(dV(cp, dm, k, p), dA(a, b, k, q)));
    return sum;
  }
  Complex ChargePart(int a, int b) const {
    Complex sum;
    for (int q = s.firstOutputPhase; q <= s.lastOutputPhase; ++q)
      for (int p = s.firstInputPhase; p <= s.lastInputPhase; ++p)
        for (int k = 1; k <= point.phases; ++k) {
          const int before = k == 1 ? point.phases : k - 1;
          const Complex adjoint = dA(a, b, k, q, true);
          const Complex now = complexMultiply(dV(a, b, k, p), adjoint);
          const Complex earlier = complexDivide(complexMultiply(dV(a, b, before, p), adjoint), point.at.w);
          sum = add(sum, sub(now, earlier));
        }
    return sum;
  }
  Complex SourcePart(int a, int b) const {
    Complex sum;
    for (int q = s.firstOutputPhase; q <= s.lastOutputPhase; ++q)
      for (int p = s.firstInputPhase; p <= s.lastInputPhase; ++p) sum = add(sum, dA(a, b, p, q));
    return sum;
  }
};

}  // namespace

Complex SensitivityOf(const SensitivityPoint& point, const Element& e) {
  if (point.N.re == 0 && point.N.im == 0) return {};
  const Rules rules{point, *point.circuit, *point.store};
  Complex sum;
  Real x = e.value;
  bool overD = true;
  switch (e.kind) {
    case ElementKind::Resistor:
      if (e.value == 0) return {};
      x = -1 / e.value;
      sum = rules.ConductancePart(e.node1, e.node2, e.node1, e.node2);
      break;
    case ElementKind::Transconductor:
      sum = rules.ConductancePart(e.node1, e.node2, e.controlPlus, e.controlMinus);
      break;
    case ElementKind::Amplifier:
      sum = rules.ConductancePart(e.sourceSlot, 0, e.inputPlus, e.inputMinus);
      break;
    case ElementKind::Capacitor:
      sum = rules.ChargePart(e.node1, e.node2);
      break;
    case ElementKind::CurrentSource:
      sum = rules.SourcePart(e.node1, e.node2);
      overD = false;
      break;
    case ElementKind::VoltageSource:
      sum = rules.SourcePart(e.sourceSlot, 0);
      overD = false;
      break;
    default:
      return {};
  }
  if (overD) sum = guardedDivide(sum, point.D);
  return scale(x, guardedDivide(sum, point.N));
}

PointDeviations deviationsAtPoint(const SensitivityPoint& point, bool statistical, bool listOnly,
                                  const ComputationIo& io) {
  const Circuit& c = *point.circuit;
  PolynomialStore& s = *point.store;
  // 1.
  std::array<Complex, 26> groupSum{};
  std::array<bool, 26> groupUsed{};
  Real sumRe = 0, sumIm = 0;
  // 2. A new point: every record is evaluated again.
  for (int i = 1; i <= c.equationCount && i <= s.equations; ++i)
    for (int p = 1; p <= point.phases && p <= s.phases; ++p) {
      clearRecordCache(s.normal(i, p));
      clearRecordCache(s.adjoint(i, p));
    }
  clearRecordCache(s.denominator);
  // 3.
  for (int i = 1; i <= c.elementCount; ++i) {
    const Element& e = c.elements[static_cast<std::size_t>(i)];
    if (!e.selected) continue;
    const Complex S = SensitivityOf(point, e);
    if (listOnly) {
      const int width = 18 - static_cast<int>(e.name.size());
      io.writeLine(e.name + ":" + realText(S.re, width, 6) + " " + realText(S.im, 9, 6) + "j");
    }
    if (!statistical) {
      sumRe += S.re;
      sumIm += S.im;
    } else if (e.group >= 'a' && e.group <= 'z') {
      const auto g = static_cast<std::size_t>(e.group - 'a');
      groupSum[g] = add(groupSum[g], S);
      groupUsed[g] = true;
    } else {
      sumRe += S.re * S.re;
      sumIm += S.im * S.im;
    }
  }
  // 4.
  if (statistical) {
    for (std::size_t g = 0; g < groupSum.size(); ++g) {
      if (!groupUsed[g]) continue;
      const Complex G = groupSum[g];
      sumRe += G.re * G.re;
      sumIm += G.im * G.im;
      if (listOnly) {
        io.writeLine(std::string("Group ") + static_cast<char>('a' + g) + ":  " + realText(G.re, 9, 6) + " " +
                     realText(G.im, 9, 6) + "j");
      }
    }
    sumRe = std::sqrt(sumRe);
    sumIm = std::sqrt(sumIm);
  }
  // 5.
  const Real gainFactor = 8.685889638L;  // 20 / ln 10, ten digits
  const Real phaseFactor = 57.29577951L; // 180 / pi, ten digits
  return {gainFactor * sumRe, phaseFactor * sumIm};
}
