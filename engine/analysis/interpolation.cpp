#include "engine/analysis/interpolation.h"

#include <cmath>

#include "engine/analysis/assembly.h"
#include "engine/analysis/fourier.h"
#include "engine/text/numtext.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/fpguard.h"

namespace {

void releaseAccuracyCheck(PolynomialStore& store) { store.checkPending = false; }

Complex storedSampleZero(const Polynomial& p) {
  // Sample 0 mirrors onto itself: its imaginary part was stored negated.
  return {p.coef[0], -p.scratch[0]};
}

void keepCheckSample(Polynomial& p) {
  const Complex v = storedSampleZero(p);
  p.checkSample = {static_cast<StoredReal>(v.re), static_cast<StoredReal>(v.im)};
}

// Solves the extra point, midway between points 0 and 1, into slot 0 of
// every polynomial, keeps those samples beside each polynomial's own, then
// solves point 0 again to put its samples back. A point that cannot be
// solved leaves nothing to check.
void sampleExtraPoint(SamplingContext& sampling, const Circuit& circuit, const AnalysisInputs& inputs,
                      PolynomialStore& store) {
  const int count = sampling.count;
  SamplePoint extra = samplePoint(1, 2 * count, inputs.radius, circuit.phaseCount);
  extra.k = 0;
  if (solveAtPoint(sampling, extra) == PointOutcome::Solved) {
    store.checkAngle = extra.theta;
    keepCheckSample(store.denominator);
    for (auto* table : {&store.normalNumerators, &store.adjointNumerators})
      for (Polynomial& p : *table) keepCheckSample(p);
    store.checkPending = true;
  }
  solveAtPoint(sampling, samplePoint(0, count, inputs.radius, circuit.phaseCount));
}

// The size of a finished polynomial (times denominatorScale) on the circle:
// the root mean square of its values, sqrt(sum |c_i R^i|^2).
Real sizeOnCircle(const Polynomial& p, Real scale, Real radius) {
  Real squares = 0, power = 1;
  for (int i = 0; i <= p.degree; ++i) {
    const Real c = Real{p.coef[static_cast<std::size_t>(i)]} * scale * power;
    squares += c * c;
    power *= radius;
  }
  return std::sqrt(squares);
}

// The relative error of a finished polynomial at the extra point: |P - S| /
// max(|S|, floor), P its value (times denominatorScale), S the direct
// sample. The floor is 1/F of the largest size on the circle among the
// polynomials of its kind (the denominator, the normal or the adjoint
// numerators): smaller values are what the clean-up calls noise, rounding
// left in functions that are zero. A zero polynomial is the thresholds'
// verdict: 0.
Real polynomialError(const Polynomial& p, Real scale, Complex z, Real floor) {
  if (p.degree == 0 && p.coef[0] == 0) return 0;
  Complex value{0, 0};
  for (int i = p.degree; i >= 0; --i) {
    const Real c = Real{p.coef[static_cast<std::size_t>(i)]} * scale;
    value = {value.re * z.re - value.im * z.im + c, value.re * z.im + value.im * z.re};
  }
  const Complex direct{p.checkSample[0], p.checkSample[1]};
  const Real size = std::fmax(std::hypot(direct.re, direct.im), floor);
  if (!(size > 0)) return 0;
  return std::hypot(value.re - direct.re, value.im - direct.im) / size;
}

// Sets interpolationError and writes the warning when it exceeds the
// tolerance.
void checkAccuracy(const AnalysisInputs& inputs, PolynomialStore& store, const ComputationIo& progress) {
  store.interpolationError = 0;
  if (!store.checkPending) return;
  // Masked: a coefficient times the scale of a huge polynomial may leave the
  // range; such a point is no measure (and not a fault).
  FpTrapsMasked quiet;
  const Real scale = store.denominatorScale;
  const Real r = inputs.radius;
  const Complex z{r * std::cos(store.checkAngle), r * std::sin(store.checkAngle)};
  Real worst = polynomialError(store.denominator, scale, z, sizeOnCircle(store.denominator, scale, r) / inputs.dispersion);
  for (const auto* table : {&store.normalNumerators, &store.adjointNumerators}) {
    Real largest = 0;
    for (const Polynomial& p : *table) largest = std::fmax(largest, sizeOnCircle(p, scale, r));
    for (const Polynomial& p : *table) worst = std::fmax(worst, polynomialError(p, scale, z, largest / inputs.dispersion));
  }
  store.interpolationError = std::isfinite(worst) ? worst : std::numeric_limits<Real>::infinity();
  if (store.interpolationError > interpolationTolerance) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0E", static_cast<double>(store.interpolationError));
    progress.writeLine(std::string("* Interpolation inaccurate: relative error ") + text + " at order " +
                       intText(inputs.complexityEstimate));
  }
}

}  // namespace

std::string failureMessage(AnalysisFailure failure) {
  switch (failure) {
    case AnalysisFailure::DegreeTooHigh:
      return "The maximum degree is " + intText(maxCoefficients - 1);
    case AnalysisFailure::NoMemory:
      return "Not enough memory for the system of equations";
    case AnalysisFailure::DeterminantTooSmall:
      return "System determinant too small";
    case AnalysisFailure::UnknownElement:
      return "Something is wrong";
    case AnalysisFailure::None:
      break;
  }
  return "";
}

std::string determinantHint(const Circuit& circuit, const LinearSystem& system) {
  const int unknown = system.failedColumn;
  // The first phase, and in it the first slot, that the map sends to the index.
  auto slotOf = [&circuit](const SlotMap& map, int index, int lastSlot, int& phase) {
    for (int q = 1; q <= circuit.phaseCount; ++q) {
      for (int s = 1; s <= lastSlot; ++s) {
        if (map[static_cast<std::size_t>(q)][static_cast<std::size_t>(s)] == index) {
          phase = q;
          return s;
        }
      }
    }
    return 0;
  };
  int phase = 0;
  const int node = slotOf(circuit.ColumnMap, unknown, circuit.nodeCount, phase);
  if (node == 0) return "Equation " + intText(unknown) + " has no usable pivot";
  std::string hint = "Equation " + intText(unknown) + " (node " + intText(node) + " in phase " + intText(phase) +
                     ") has no usable pivot: ";
  // Constraints that depend on each other leave a constraint row with nothing in it.
  int rowPhase = 0;
  const int slot = slotOf(circuit.RowMap, system.failedEquation, circuit.slotCount, rowPhase);
  if (!system.failedColumnEmpty && slot > circuit.nodeCount) {
    for (int e = 1; e <= circuit.elementCount; ++e) {
      const Element& x = circuit.elements[static_cast<std::size_t>(e)];
      const bool source = x.kind == ElementKind::VoltageSource || x.kind == ElementKind::Amplifier;
      if (source && x.sourceSlot == slot) {
        return hint + "the constraint of " + x.name +
               " depends on those of other sources and amplifiers (a loop of voltage sources?)";
      }
    }
  }
  hint += "node " + intText(node) + " may have no conductance to the rest of the circuit in that phase";
  // Read with more phases than its switches use, a netlist leaves its nodes apart in the others.
  const int used = circuit.highestSwitchPhase;
  if (used > 0 && phase > used) {
    hint += "; no switch closes after phase " + intText(used) + ": was the netlist written for " + intText(used) +
            (used == 1 ? " phase?" : " phases?");
  }
  return hint;
}

// Steps: the identity order and the phase of every index; the number of
// points N; the system's matrices, once for all points; the upper half of
// the circle solved (the lower half are the mirrors); one point more for the
// accuracy check; the matrices given back.
AnalysisFailure sampleNetwork(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                              LinearSystem& system, const ComputationIo& progress) {
  releaseAccuracyCheck(store);
  SamplingContext sampling;
  sampling.circuit = &circuit;
  sampling.store = &store;
  sampling.system = &system;
  sampling.radius = inputs.radius;
  sampling.threshold = inputs.minimumNonZero;
  sampling.sensitivityOutput = inputs.sensitivityOutput;
  prepareSampling(sampling);
  int count = 1, levels = 0;
  while (count <= inputs.complexityEstimate) {
    count *= 2;
    ++levels;
  }
  progress.writeLine("Interpolation degree (in z): " + intText(count));
  if (count > maxCoefficients) return AnalysisFailure::DegreeTooHigh;
  store.interpolationCount = count;
  store.interpolationLog = levels;
  sampling.count = count;
  const MemoryBudget& memory = system.memory.budget();
  const std::int32_t freeBefore = memory.totalFree();
  if (!allocateSystem(system, circuit.equationCount, circuit.phaseCount)) {
    releaseSystem(system);
    return AnalysisFailure::NoMemory;
  }
  progress.writeLine("Allocated " + intText(freeBefore - memory.totalFree()) + " bytes");
  progress.writeText("Analyzing...");
  for (int k = 0; k <= count / 2; ++k) {
    progress.writeText(intText(count / 2 - k) + " ");
    const SamplePoint point = samplePoint(k, count, inputs.radius, circuit.phaseCount);
    const PointOutcome outcome = solveAtPoint(sampling, point);
    if (outcome != PointOutcome::Solved) {
      releaseSystem(system);
      return outcome == PointOutcome::DeterminantTooSmall ? AnalysisFailure::DeterminantTooSmall
                                                          : AnalysisFailure::UnknownElement;
    }
  }
  // One point more, for the accuracy check after the interpolation.
  sampleExtraPoint(sampling, circuit, inputs, store);
  progress.writeText("\r\n");
  releaseSystem(system);
  return AnalysisFailure::None;
}

// Steps: the denominator first, which sets the scale of every numerator;
// then the numerators of the normal and of the adjoint network, one dot each.
void interpolateAll(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                    const ComputationIo& progress) {
  const int count = store.interpolationCount;
  const CleanUpLimits limits{count, inputs.radius, inputs.dispersion, inputs.minimumNonZero};
  const InterpolationTables tables = makeInterpolationTables(count, inputs.radius);
  progress.writeLine("Interpolating the denominator");
  fourierTransform(store.denominator.coef, store.denominator.scratch, tables);
  cleanUpCoefficients(store.denominator, true, limits, store.denominatorScale, tables);
  const int E = circuit.equationCount;
  const int P = circuit.phaseCount;
  for (bool adjoint : {false, true}) {
    progress.writeText("Interpolating the " + intText(E * P) + " numerators of the " + (adjoint ? "adjoint" : "normal") +
             " network");
    for (int i = 1; i <= E; ++i) {
      for (int p = 1; p <= P; ++p) {
        progress.writeText(".");
        Polynomial& numerator = adjoint ? store.adjoint(i, p) : store.normal(i, p);
        fourierTransform(numerator.coef, numerator.scratch, tables);
        const Real unitSize =
            adjoint ? std::ldexp(Real{1}, store.equationExponent[static_cast<std::size_t>(i)]) : Real{1};
        cleanUpCoefficients(numerator, false, limits, store.denominatorScale, tables, unitSize);
      }
    }
    progress.writeText("\r\n");
  }
  checkAccuracy(inputs, store, progress);
  releaseAccuracyCheck(store);
}
