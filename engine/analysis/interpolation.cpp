#include "engine/analysis/interpolation.h"

#include "engine/analysis/assembly.h"
#include "engine/analysis/fourier.h"
#include "app/core/log.h"
#include "platform/fpguard.h"
#include "platform/memory.h"

#include <cmath>
#include <cstdio>
#include <vector>

int interpolationCount = 1;
int interpolationLog = 0;
Real interpolationError = 0;

namespace {
// Kept outside the call: its tables are large and live through the analysis.
SamplingContext sampling;

// The accuracy check: the direct samples at one point more, midway between
// the first two of the circle, kept from the sampling to the end of the
// interpolation. The numerators' samples take heap; without it only the
// denominator is checked.
struct AccuracyCheck {
  bool pending = false;
  SamplePoint point;
  Complex denominator{0, 0};
  std::vector<StoredReal> numerators;  // re, im of normal (i, p), then of adjoint (i, p)
  std::int64_t obtainedBytes = 0;
} accuracy;

void releaseAccuracyCheck() {
  if (accuracy.obtainedBytes > 0) memoryRelease(accuracy.obtainedBytes);
  accuracy.obtainedBytes = 0;
  accuracy.numerators.clear();
  accuracy.numerators.shrink_to_fit();
  accuracy.pending = false;
}

Complex storedSampleZero(const Polynomial& p) {
  // Sample 0 mirrors onto itself: its imaginary part was stored negated.
  return {p.coef[0], -p.scratch[0]};
}

// Solves the extra point into slot 0 of every polynomial, keeps those
// samples, then solves point 0 again to put its samples back. A point that
// cannot be solved leaves nothing to check.
void sampleExtraPoint(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store) {
  const int count = sampling.count;
  SamplePoint extra = samplePoint(1, 2 * count, inputs.radius, circuit.phaseCount);
  extra.k = 0;
  if (solveAtPoint(sampling, extra) != PointOutcome::Solved) {
    solveAtPoint(sampling, samplePoint(0, count, inputs.radius, circuit.phaseCount));
    return;
  }
  accuracy.point = extra;
  accuracy.denominator = storedSampleZero(store.denominator);
  const std::size_t polynomials = store.normalNumerators.size() + store.adjointNumerators.size();
  const std::int64_t bytes = static_cast<std::int64_t>(polynomials) * 2 * storedRealBytes;
  if (memoryObtain(bytes)) {
    accuracy.obtainedBytes = bytes;
    accuracy.numerators.reserve(2 * polynomials);
    for (const auto* table : {&store.normalNumerators, &store.adjointNumerators}) {
      for (const Polynomial& p : *table) {
        const Complex v = storedSampleZero(p);
        accuracy.numerators.push_back(static_cast<StoredReal>(v.re));
        accuracy.numerators.push_back(static_cast<StoredReal>(v.im));
      }
    }
  }
  accuracy.pending = true;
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
Real polynomialError(const Polynomial& p, Complex direct, Real scale, const AccuracyCheck& check, Real radius,
                     Real floor) {
  if (p.degree == 0 && p.coef[0] == 0) return 0;
  const Real angle = check.point.theta;
  const Complex z{radius * std::cos(angle), radius * std::sin(angle)};
  Complex value{0, 0};
  for (int i = p.degree; i >= 0; --i) {
    const Real c = Real{p.coef[static_cast<std::size_t>(i)]} * scale;
    value = {value.re * z.re - value.im * z.im + c, value.re * z.im + value.im * z.re};
  }
  const Real size = std::fmax(std::hypot(direct.re, direct.im), floor);
  if (!(size > 0)) return 0;
  return std::hypot(value.re - direct.re, value.im - direct.im) / size;
}

// Writes the warning when the largest error exceeds the tolerance.
void checkAccuracy(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                   const ProgressLog& progress) {
  interpolationError = 0;
  if (!accuracy.pending) return;
  // Masked: a coefficient times the scale of a huge polynomial may leave the
  // range; such a point is no measure (and not a fault).
  FpTrapsMasked quiet;
  const Real scale = store.denominatorScale;
  Real worst = polynomialError(store.denominator, accuracy.denominator, scale, accuracy, inputs.radius,
                               sizeOnCircle(store.denominator, scale, inputs.radius) / inputs.dispersion);
  if (!accuracy.numerators.empty()) {
    std::size_t at = 0;
    for (const auto* table : {&store.normalNumerators, &store.adjointNumerators}) {
      Real largest = 0;
      for (const Polynomial& p : *table) largest = std::fmax(largest, sizeOnCircle(p, scale, inputs.radius));
      for (const Polynomial& p : *table) {
        const Complex direct{accuracy.numerators[at], accuracy.numerators[at + 1]};
        at += 2;
        worst = std::fmax(worst, polynomialError(p, direct, scale, accuracy, inputs.radius, largest / inputs.dispersion));
      }
    }
  }
  (void)circuit;
  interpolationError = std::isfinite(worst) ? worst : std::numeric_limits<Real>::infinity();
  if (interpolationError > interpolationTolerance) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0E", static_cast<double>(interpolationError));
    progress.line(std::string("* Interpolation inaccurate: relative error ") + text + " at order " +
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

AnalysisFailure sampleNetwork(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                              const ProgressLog& progress) {
  releaseAccuracyCheck();
  // 1. The identity order and the phase of every index.
  sampling.circuit = &circuit;
  sampling.store = &store;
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
  progress.line("Interpolation degree (in z): " + intText(count));
  if (count > maxCoefficients) return AnalysisFailure::DegreeTooHigh;
  interpolationCount = count;
  interpolationLog = levels;
  sampling.count = count;
  // 5. The system's matrices, once for all points.
  const std::int32_t freeBefore = memoryTotalFree();
  if (!allocateSystem(circuit.equationCount, circuit.phaseCount)) {
    releaseSystem();
    return AnalysisFailure::NoMemory;
  }
  progress.line("Allocated " + intText(freeBefore - memoryTotalFree()) + " bytes");
  // 6-7. The upper half of the circle; the lower half are the mirrors.
  progress.text("Analyzing...");
  for (int k = 0; k <= count / 2; ++k) {
    progress.text(intText(count / 2 - k) + " ");
    const SamplePoint point = samplePoint(k, count, inputs.radius, circuit.phaseCount);
    const PointOutcome outcome = solveAtPoint(sampling, point);
    if (outcome != PointOutcome::Solved) {
      releaseSystem();
      return outcome == PointOutcome::DeterminantTooSmall ? AnalysisFailure::DeterminantTooSmall
                                                          : AnalysisFailure::UnknownElement;
    }
  }
  // One point more, for the accuracy check after the interpolation.
  releaseAccuracyCheck();
  sampleExtraPoint(circuit, inputs, store);
  // 8.
  progress.text("\r\n");
  releaseSystem();
  return AnalysisFailure::None;
}

void interpolateAll(const Circuit& circuit, const AnalysisInputs& inputs, PolynomialStore& store,
                    const ProgressLog& progress) {
  const int count = interpolationCount;
  const CleanUpLimits limits{count, inputs.radius, inputs.dispersion, inputs.minimumNonZero};
  // 1-2. The denominator first: it sets the scale of every numerator.
  progress.line("Interpolating the denominator");
  fourierTransform(store.denominator.coef, store.denominator.scratch, count);
  cleanUpCoefficients(store.denominator, true, limits, store.denominatorScale);
  // 3-4. One dot per numerator.
  const int E = circuit.equationCount;
  const int P = circuit.phaseCount;
  for (bool adjoint : {false, true}) {
    progress.text("Interpolating the " + intText(E * P) + " numerators of the " + (adjoint ? "adjoint" : "normal") +
             " network");
    for (int i = 1; i <= E; ++i) {
      for (int p = 1; p <= P; ++p) {
        progress.text(".");
        Polynomial& numerator = adjoint ? store.adjoint(i, p) : store.normal(i, p);
        fourierTransform(numerator.coef, numerator.scratch, count);
        cleanUpCoefficients(numerator, false, limits, store.denominatorScale);
      }
    }
    progress.text("\r\n");
  }
  checkAccuracy(circuit, inputs, store, progress);
  releaseAccuracyCheck();
}
