#include "engine/responses/sensitivity.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/text/numtext.h"
#include "engine/responses/frequency.h"

namespace {

Complex add(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex sub(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
Complex scale(Real x, Complex a) { return {x * a.re, x * a.im}; }

// The records of one index summed over the phases of the current
// numerator, SV(r) = sum over p of V(r, p) and SA(r) = sum over q of A(r, q):
// the triple sums of the rules factor into sums over k of products of
// differences of these, so an element costs O(n) at a point. Each sum is
// formed when first needed.
// A record's value is taken as sum c_i z^i times w^shift with the powers of
// the point tabulated once: independent products instead of Horner's chain
// (the same value to within rounding).
struct PhaseSums {
  std::vector<Complex> normal, adjoint;
  std::vector<std::uint8_t> normalDone, adjointDone;
  std::array<Complex, maxCoefficients> zPower{};
  std::array<Complex, maxPhases> wPower{};
  PhaseSums(int equations, Complex z, Complex w)
      : normal(static_cast<std::size_t>(equations) + 1),
        adjoint(static_cast<std::size_t>(equations) + 1),
        normalDone(static_cast<std::size_t>(equations) + 1),
        adjointDone(static_cast<std::size_t>(equations) + 1) {
    zPower[0] = wPower[0] = {1, 0};
    for (std::size_t i = 1; i < zPower.size(); ++i) zPower[i] = complexMultiply(zPower[i - 1], z);
    for (std::size_t s = 1; s < wPower.size(); ++s) wPower[s] = complexMultiply(wPower[s - 1], w);
  }
  Complex value(const Polynomial& record) const {
    Real re = 0, im = 0;
    for (int i = 0; i <= record.degree; ++i) {
      const Real c = record.coef[static_cast<std::size_t>(i)];
      re += c * zPower[static_cast<std::size_t>(i)].re;
      im += c * zPower[static_cast<std::size_t>(i)].im;
    }
    return shifted({re, im}, record.shift);
  }
  Complex shifted(Complex v, int shift) const {
    if (shift >= 0 && shift < maxPhases) return complexMultiply(v, wPower[static_cast<std::size_t>(shift)]);
    for (int s = 0; s < shift; ++s) v = complexMultiply(v, wPower[1]);
    return v;
  }
  // The sum of records[0..count), added in their order.
  Complex sumOf(const Polynomial* records, int count) const {
    Complex sum;
    for (int p = 0; p < count; ++p) {
      // The next record's coefficients fetched while this one is summed.
      if (p + 1 < count) prefetchBytes(records[p + 1].coef.data(), sizeof(Polynomial::coef));
      sum = add(sum, value(records[p]));
    }
    return sum;
  }
};

struct Rules {
  const SensitivityPoint& point;
  const Circuit& c;
  const PolynomialStore& s;
  PhaseSums& sums;

  std::int16_t column(int phase, int slot) const {
    return c.ColumnMap[static_cast<std::size_t>(phase)][static_cast<std::size_t>(slot)];
  }
  std::int16_t row(int phase, int slot) const {
    return c.RowMap[static_cast<std::size_t>(phase)][static_cast<std::size_t>(slot)];
  }
  // A record's value at the point: from a direct solve when N and D are.
  Complex recordValue(bool adjoint, int r, int p) const {
    if (point.direct != nullptr) return complexMultiply(directRatio(*point.direct, adjoint, r, p), point.D);
    return sums.value(adjoint ? s.adjoint(r, p) : s.normal(r, p));
  }
  // SV(r) and SA(r): 0 for r = 0; SA* is 0 for a row without the capacitive mark.
  Complex SV(int r) const {
    if (r == 0) return {};
    const auto i = static_cast<std::size_t>(r);
    if (!sums.normalDone[i]) {
      Complex sum;
      if (point.direct != nullptr) {
        for (int p = s.firstInputPhase; p <= s.lastInputPhase; ++p) sum = add(sum, recordValue(false, r, p));
      } else if (s.firstInputPhase <= s.lastInputPhase) {
        sum = sums.sumOf(&s.normal(r, s.firstInputPhase), s.lastInputPhase - s.firstInputPhase + 1);
      }
      sums.normal[i] = sum;
      sums.normalDone[i] = 1;
    }
    return sums.normal[i];
  }
  Complex SA(int r, bool capacitiveOnly) const {
    if (r == 0) return {};
    if (capacitiveOnly && !c.capacitiveRow[static_cast<std::size_t>(r)]) return {};
    const auto i = static_cast<std::size_t>(r);
    if (!sums.adjointDone[i]) {
      Complex sum;
      if (point.direct != nullptr) {
        for (int q = s.firstOutputPhase; q <= s.lastOutputPhase; ++q) sum = add(sum, recordValue(true, r, q));
      } else if (s.firstOutputPhase <= s.lastOutputPhase) {
        sum = sums.sumOf(&s.adjoint(r, s.firstOutputPhase), s.lastOutputPhase - s.firstOutputPhase + 1);
      }
      sums.adjoint[i] = sum;
      sums.adjointDone[i] = 1;
    }
    return sums.adjoint[i];
  }
  // Sum over p of dV(a, b, k, p), and over q of dA(a, b, k, q).
  Complex dV(int a, int b, int k) const { return sub(SV(column(k, a)), SV(column(k, b))); }
  Complex dA(int a, int b, int k, bool capacitiveOnly = false) const {
    return sub(SA(row(k, a), capacitiveOnly), SA(row(k, b), capacitiveOnly));
  }

  Complex ConductancePart(int a, int b, int cp, int dm) const {
    Complex sum;
    for (int k = 1; k <= point.phases; ++k) sum = add(sum, complexMultiply(dV(cp, dm, k), dA(a, b, k)));
    return sum;
  }
  Complex ChargePart(int a, int b) const {
    Complex sum;
    for (int k = 1; k <= point.phases; ++k) {
      const int before = k == 1 ? point.phases : k - 1;
      const Complex adjoint = dA(a, b, k, true);
      const Complex now = complexMultiply(dV(a, b, k), adjoint);
      const Complex earlier = complexDivide(complexMultiply(dV(a, b, before), adjoint), point.at.w);
      sum = add(sum, sub(now, earlier));
    }
    return sum;
  }
  // The maps at the input phase p, the records summed over the output phases.
  Complex SourcePart(int a, int b) const {
    Complex sum;
    for (int p = s.firstInputPhase; p <= s.lastInputPhase; ++p) sum = add(sum, dA(a, b, p));
    return sum;
  }
};

Complex sensitivityWith(const SensitivityPoint& point, const Element& e, PhaseSums& sums) {
  if (point.N.re == 0 && point.N.im == 0) return {};
  const Rules rules{point, *point.circuit, *point.store, sums};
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

}  // namespace

Complex SensitivityOf(const SensitivityPoint& point, const Element& e) {
  PhaseSums sums(point.circuit->equationCount, point.at.z, point.at.w);
  return sensitivityWith(point, e, sums);
}

// Steps: the sums of the new point; each selected element's sensitivity,
// listed with listOnly and summed (squared unless deterministic, by group
// where it has one); the groups' squares added and listed, and the root
// taken when statistical; the sums in dB and degrees.
PointDeviations deviationsAtPoint(const SensitivityPoint& point, bool statistical, bool listOnly,
                                  const ComputationIo& io) {
  const Circuit& c = *point.circuit;
  std::array<Complex, 26> groupSum{};
  std::array<bool, 26> groupUsed{};
  Real sumRe = 0, sumIm = 0;
  PhaseSums sums(c.equationCount, point.at.z, point.at.w);
  for (int i = 1; i <= c.elementCount; ++i) {
    const Element& e = c.elements[static_cast<std::size_t>(i)];
    if (!e.selected) continue;
    const Complex S = sensitivityWith(point, e, sums);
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
  const Real gainFactor = 8.685889638L;  // 20 / ln 10, ten digits
  const Real phaseFactor = 57.29577951L; // 180 / pi, ten digits
  return {gainFactor * sumRe, phaseFactor * sumIm};
}
