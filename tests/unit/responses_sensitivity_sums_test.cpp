// The sensitivity rules as computed (phase sums per index, tabulated powers)
// against their literal triple sums over output phase, input phase and
// phase k, with Horner's rule for every record: equal to rounding, for
// every element kind, partial and global numerators, several phase counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/app.h"
#include "analysis_fixture.h"
#include "app/core/session.h"
#include "bench/ladder.h"
#include "engine/analysis/interpolation.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "engine/responses/frequency.h"
#include "engine/responses/sensitivity.h"
#include "store_point.h"

namespace {

// Recomputes the sensitivity of every element slowly and directly, and holds SensitivityOf to the
// result. For each circuit the analysis runs once; each numerator choice is then assembled into
// the store, and only afterwards is a point taken from it. LiteralRules works on that same point,
// circuit and store, so both calculations start from the same polynomials and differ in how they
// sum them. Its of() picks a sum by element kind and scales it to a relative sensitivity.
Complex add(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex sub(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }

// The rules term by term, each record by EvaluateRecord.
struct LiteralRules {
  // Held by reference: the point, circuit and store must outlive this object, and compareAll
  // builds a new one for each point.
  const SensitivityPoint& point;
  const Circuit& c;
  PolynomialStore& s;

  // Row 0 stands for a value of zero and is not looked up in the store.
  Complex V(int r, int p) const { return r == 0 ? Complex{} : EvaluateRecord(s.normal(r, p), point.at); }
  Complex A(int r, int q, bool capacitiveOnly) const {
    // With capacitiveOnly set, a row not marked in capacitiveRow counts as zero too; only charge()
    // asks for this.
    if (r == 0 || (capacitiveOnly && !c.capacitiveRow[static_cast<std::size_t>(r)])) return {};
    return EvaluateRecord(s.adjoint(r, q), point.at);
  }
  // The difference between a and b in phase k. The maps differ per phase, so the same node can
  // lead to another row in each k; solutions go through ColumnMap, adjoints through RowMap.
  Complex dV(int a, int b, int k, int p) const { return sub(V(c.ColumnMap[k][a], p), V(c.ColumnMap[k][b], p)); }
  Complex dA(int a, int b, int k, int q, bool capacitiveOnly = false) const {
    return sub(A(c.RowMap[k][a], q, capacitiveOnly), A(c.RowMap[k][b], q, capacitiveOnly));
  }
  // The controlling pair cp, dm picks the solution and the pair a, b the adjoint. A resistor
  // passes the same pair twice, a transconductor two different ones.
  Complex conductance(int a, int b, int cp, int dm) const {
    Complex sum;
    for (int q = s.firstOutputPhase; q <= s.lastOutputPhase; ++q)
      for (int p = s.firstInputPhase; p <= s.lastInputPhase; ++p)
        for (int k = 1; k <= point.phases; ++k) sum = add(sum, complexMultiply(dV(cp, dm, k, p), dA(a, b, k, q)));
    return sum;
  }
  Complex charge(int a, int b) const {
    Complex sum;
    for (int q = s.firstOutputPhase; q <= s.lastOutputPhase; ++q)
      for (int p = s.firstInputPhase; p <= s.lastInputPhase; ++p)
        for (int k = 1; k <= point.phases; ++k) {
          // Phases are cyclic: with three phases, k = 1 looks back to phase 3 and k = 2 to phase
          // 1.
          const int before = k == 1 ? point.phases : k - 1;
          const Complex adjoint = dA(a, b, k, q, true);
          // The charge left from the phase before enters with a delay of one phase, which is the
          // division by w. It is subtracted because only the change of charge counts.
          const Complex earlier = complexDivide(complexMultiply(dV(a, b, before, p), adjoint), point.at.w);
          sum = add(sum, sub(complexMultiply(dV(a, b, k, p), adjoint), earlier));
        }
    return sum;
  }
  // A source has no controlling voltage, so no solution is multiplied in and there is no sum over
  // k: the input phase p itself selects the adjoint.
  Complex source(int a, int b) const {
    Complex sum;
    for (int q = s.firstOutputPhase; q <= s.lastOutputPhase; ++q)
      for (int p = s.firstInputPhase; p <= s.lastInputPhase; ++p) sum = add(sum, dA(a, b, p, q));
    return sum;
  }
  Complex of(const Element& e) const {
    // A relative sensitivity divides by N, so a numerator of exactly zero gives zero for every
    // element.
    if (point.N.re == 0 && point.N.im == 0) return {};
    Complex sum;
    Real x = e.value;
    bool overD = true;
    switch (e.kind) {
      case ElementKind::Resistor:
        if (e.value == 0) return {};
        // The sum is taken for the conductance 1/R, and R times the derivative of 1/R is -1/R: a
        // resistor of 2 gives the factor -0.5. A value of 0 has already returned above.
        x = -1 / e.value;
        sum = conductance(e.node1, e.node2, e.node1, e.node2);
        break;
      case ElementKind::Transconductor: sum = conductance(e.node1, e.node2, e.controlPlus, e.controlMinus); break;
      case ElementKind::Amplifier: sum = conductance(e.sourceSlot, 0, e.inputPlus, e.inputMinus); break;
      case ElementKind::Capacitor: sum = charge(e.node1, e.node2); break;
      case ElementKind::CurrentSource:
        sum = source(e.node1, e.node2);
        overD = false;
        break;
      case ElementKind::VoltageSource:
        sum = source(e.sourceSlot, 0);
        overD = false;
        break;
      default: return {};
    }
    // Conductance and charge sums multiply two solutions and so carry one factor D more than N
    // does; source sums hold a single adjoint and skip this division.
    if (overD) sum = guardedDivide(sum, point.D);
    const Complex t = guardedDivide(sum, point.N);
    return {x * t.re, x * t.im};
  }
};

// Every element of the circuit read now, at a few frequencies, for a
// global numerator and for partial ones of the first and the last phase.
void compareAll(App& app, int output) {
  analyzeQuietly(app, output);
  const int P = app.circuit.phaseCount;
  // The partial choices pair phases 1 and P in both orders, so the input and output phases differ
  // and a mix-up of the two would show.
  const std::vector<NumeratorChoice> choices = {
      {output, false, 1, 1, false}, {output, true, 1, P, false}, {output, true, P, 1, false}};
  for (const NumeratorChoice& choice : choices) {
    ::assembleCurrentNumerator(app.circuit, choice, 1e-10L, app.store);
    for (Real theta : {0.05L, 0.9L, 2.7L}) {
      const SensitivityPoint point = storePointAt(app, theta);
      const LiteralRules literal{point, app.circuit, app.store};
      // A sensitivity that is 0 but for rounding is compared at the scale of the largest.
      std::vector<Complex> wanted;
      Real largest = 0;
      for (int i = 1; i <= app.circuit.elementCount; ++i) {
        // Elements count from 1 but this vector from 0, so element i is found again at i - 1
        // below.
        wanted.push_back(literal.of(app.circuit.elements[static_cast<std::size_t>(i)]));
        largest = std::max(largest, std::hypot(wanted.back().re, wanted.back().im));
      }
      for (int i = 1; i <= app.circuit.elementCount; ++i) {
        const Element& e = app.circuit.elements[static_cast<std::size_t>(i)];
        const Complex want = wanted[static_cast<std::size_t>(i - 1)];
        const Complex got = SensitivityOf(point, e);
        // With a largest value of 10, an element wanted at 1e-12 is measured against 1e-5 instead
        // of its own size. The floor of 1e-300 keeps the division defined when every sensitivity
        // is zero.
        const Real size = std::max({std::hypot(want.re, want.im), Real(1e-6) * largest, Real(1e-300)});
        const Real tolerance = buildVariant == Variant::Kolps ? 1e-9 : 1e-12;
        EXPECT_LE(std::hypot(got.re - want.re, got.im - want.im) / size, tolerance)
            << e.name << (choice.partial ? " partial " : " global ") << choice.inputPhase << "," << choice.outputPhase
            << " at " << static_cast<double>(theta);
      }
    }
  }
}

// The fixture is itself the App, so its circuit and store are members here and *this can be passed
// to the helpers.
class SensitivitySums : public ::testing::Test, public App {};

TEST_F(SensitivitySums, EqualTheLiteralTripleSumsOfTheRules) {
  const struct {
    const char* file;
    int phases, output;
  } fixtures[] = {{"analysis_si_integrator.net", 2, 1},
                  {"analysis_sc_biquad.net", 2, 9},
                  {"analysis_three_phase.net", 3, 7}};
  for (const auto& f : fixtures) {
    SCOPED_TRACE(f.file);
    ASSERT_TRUE(loadAnalysisFixture(f.file, f.phases, *this));
    compareAll(*this, f.output);
  }
  // A ladder of eight phases, where every sum has many terms.
  SCOPED_TRACE("ladder of 200 equations in 8 phases");
  NetlistReading reading = readNetlistText(siLadderNetlist(200, 8), 8, MosfetOptions{});
  ASSERT_EQ(reading.end, ReadingEnd::Complete);
  circuit = reading.circuit;
  // The ladder comes from generated text, so the storage is obtained here, sized by the equations
  // just read and 8 phases. It must exist before compareAll fills it, and it is released after the
  // last comparison.
  ASSERT_EQ(obtainNumeratorStorage(store, circuit.equationCount, 8), NumeratorStorageResult::Obtained);
  compareAll(*this, siLadderShape(200, 8).output());
  releaseNumeratorStorage(store);
}

}  // namespace
