#include "engine/analysis/interpolation.h"

#include <cmath>

#include "engine/analysis/assembly.h"
#include "engine/analysis/fourier.h"
#include "engine/text/numtext.h"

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

AnalysisFailure sampleNetwork(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                              LinearSystem& system, MemoryBudget& memory, const ComputationIo& progress) {
  // 1. The identity order and the phase of every index.
  SamplingContext sampling;
  sampling.circuit = &circuit;
  sampling.store = &store;
  sampling.system = &system;
  sampling.radius = inputs.radius;
  sampling.threshold = inputs.minimumNonZero;
  sampling.sensitivityOutput = inputs.sensitivityOutput;
  prepareSampling(sampling);
  // 2-4. The number of points.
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
  // 5. The system's matrices, once for all points.
  const std::int32_t freeBefore = memory.totalFree();
  if (!allocateSystem(system, circuit.equationCount, circuit.phaseCount, memory)) {
    releaseSystem(system);
    return AnalysisFailure::NoMemory;
  }
  progress.writeLine("Allocated " + intText(freeBefore - memory.totalFree()) + " bytes");
  // 6-7. The upper half of the circle; the lower half are the mirrors.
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
  // 8.
  progress.writeText("\r\n");
  releaseSystem(system);
  return AnalysisFailure::None;
}

void interpolateAll(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                    const ComputationIo& progress) {
  const int count = store.interpolationCount;
  const CleanUpLimits limits{count, inputs.radius, inputs.dispersion, inputs.minimumNonZero};
  // 1-2. The denominator first: it sets the scale of every numerator.
  progress.writeLine("Interpolating the denominator");
  fourierTransform(store.denominator.coef, store.denominator.scratch, count);
  cleanUpCoefficients(store.denominator, true, limits, store.denominatorScale);
  // 3-4. One dot per numerator.
  const int E = circuit.equationCount;
  const int P = circuit.phaseCount;
  for (bool adjoint : {false, true}) {
    progress.writeText("Interpolating the " + intText(E * P) + " numerators of the " + (adjoint ? "adjoint" : "normal") +
             " network");
    for (int i = 1; i <= E; ++i) {
      for (int p = 1; p <= P; ++p) {
        progress.writeText(".");
        Polynomial& numerator = adjoint ? store.adjoint(i, p) : store.normal(i, p);
        fourierTransform(numerator.coef, numerator.scratch, count);
        const Real unitSize =
            adjoint ? std::ldexp(Real{1}, store.equationExponent[static_cast<std::size_t>(i)]) : Real{1};
        cleanUpCoefficients(numerator, false, limits, store.denominatorScale, unitSize);
      }
    }
    progress.writeText("\r\n");
  }
}
