#include "engine/responses/frequency.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/text/numtext.h"
#include "engine/responses/sensitivity.h"

namespace {

Complex add(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }

// The record's cache: its value as two Real, then a flag, in scratch (free
// once the coefficients are interpolated).
constexpr std::size_t cacheRe = 0;
constexpr std::size_t cacheIm = 2;
constexpr std::size_t cacheFlag = 4;
static_assert(sizeof(Real) <= 2 * sizeof(StoredReal));

}  // namespace

GainPhase ToGainPhase(Real re, Real im) {
  GainPhase result;
  // Parts far from 1 would underflow or overflow when squared (a log of 0
  // or a fault): they are taken apart by the larger modulus.
  const Real m = std::max(std::fabs(re), std::fabs(im));
  if (m > Real(1e-150) && m < Real(1e150)) {
    result.gain = 4.342944819L * std::log(re * re + im * im);
  } else {
    const Real a = re / m, b = im / m;
    result.gain = 4.342944819L * (2 * std::log(m) + std::log(a * a + b * b));
  }
  // A quotient beyond the reals is a phase of +-90 degrees.
  const bool steep = std::fabs(re) < 1 && std::fabs(im) > std::fabs(re) * Real(1e300);
  result.phase = steep ? ((im > 0) == (re > 0) ? Real(90) : Real(-90)) : 57.29577951L * std::atan(im / re);
  if (re < 0) result.phase += im > 0 ? 180 : -180;
  return result;
}

Complex HoldFactor(Real x) {
  if (x == 0) return {1, 0};
  return {std::sin(x) / x, (std::cos(x) - 1) / x};
}

Complex guardedDivide(Complex x, Complex y) {
  if (y.re == 0 || y.im == 0) {
    Real m = y.re * y.re + y.im * y.im;
    if (m == 0) m = 1e-20L;
    return {(x.re * y.re + x.im * y.im) / m, (x.im * y.re - x.re * y.im) / m};
  }
  const Real L = y.re / y.im + y.im / y.re;
  return {(x.re / y.im + x.im / y.re) / L, (x.im / y.im - x.re / y.re) / L};
}

void clearRecordCache(Polynomial& record) { record.scratch[cacheFlag] = 0; }

Complex EvaluateRecord(Polynomial& record, const EvaluationPoint& at) {
  Complex value;
  if (record.scratch[cacheFlag] != 0) {
    std::memcpy(&value.re, &record.scratch[cacheRe], sizeof(Real));
    std::memcpy(&value.im, &record.scratch[cacheIm], sizeof(Real));
    return value;
  }
  for (int i = record.degree; i >= 0; --i)
    value = add(complexMultiply(value, at.z), Complex{record.coef[static_cast<std::size_t>(i)], 0});
  for (int s = 0; s < record.shift; ++s) value = complexMultiply(value, at.w);
  std::memcpy(&record.scratch[cacheRe], &value.re, sizeof(Real));
  std::memcpy(&record.scratch[cacheIm], &value.im, sizeof(Real));
  record.scratch[cacheFlag] = 1;
  return value;
}

bool logScaleUsable(Real fmin, Real fmax) { return fmin > 0 && fmax > 0; }

FrequencyGrid makeGrid(Real fmin, Real fmax, bool logScale, int segments) {
  FrequencyGrid grid;
  grid.logScale = logScale && logScaleUsable(fmin, fmax);
  if (segments < 1) segments = 1;
  if (!grid.logScale) {
    grid.step = (fmax - fmin) / segments;
  } else {
    // fmax / fmin of limits far apart overflows: their logarithms apart.
    const Real span = std::log(fmax) - std::log(fmin);
    grid.step = std::exp((std::fabs(span) < 690 ? std::log(fmax / fmin) : span) / segments);
  }
  return grid;
}

std::string unitText(bool hertz) { return hertz ? "Hz" : "rd/s"; }

namespace {

// The point of a sweep: theta = 2 pi f / fs in Hz, f / fs in rd/s.
Real pointAngle(const SweepSettings& settings, Real frequency) {
  Real theta = frequency / settings.samplingFrequency;
  if (settings.hertz) theta *= twoPi;
  return theta;
}

// The value of a polynomial of the given degree at x, by Horner's rule.
template <typename Coefficients>
Complex hornerValue(const Coefficients& coef, int degree, Complex x) {
  Complex value;
  for (int k = degree; k >= 0; --k) value = add(complexMultiply(value, x), Complex{coef[static_cast<std::size_t>(k)], 0});
  return value;
}

// T = N / (n D), corrected by the hold of one phase when the output is
// sampled and held. A zero response is kept off zero, so that it shows as
// about -220 dB.
Complex responseValue(Complex N, Complex D, int n, Real theta, bool sampleAndHold) {
  Complex T = guardedDivide(N, D);
  T = {T.re / n, T.im / n};
  if (sampleAndHold) T = complexMultiply(T, HoldFactor(theta / n));
  if (T.re == 0) {
    if (T.im == 0) T.im = 1e-11L;
    T.re = 1e-11L * T.im;
  }
  return T;
}

}  // namespace

// Steps: the evaluation point z = e^(j theta), w = e^(j theta / n); the
// numerator at w and the denominator at z; the response value; gain, phase
// and frequency stored; the deviations of the selected elements (listed
// instead with listOnly); the segment up to the point handed on.
void ResponsePoint(const SweepSettings& settings, FrequencySweep& sweep, int phaseCount, NumeratorValues numerator,
                   Polynomial& denominator, ResponseArray& gains, ResponseArray& phases, int reference,
                   bool sampleAndHold, bool withDeviations, bool listOnly) {
  const int pointIndex = sweep.pointIndex;
  if (pointIndex > sweep.computedCount || listOnly) {
    const int n = phaseCount;
    const Real theta = pointAngle(settings, sweep.pointFrequency);
    EvaluationPoint at;
    at.w = {std::cos(theta / n), std::sin(theta / n)};
    const Complex N = hornerValue(numerator.coef, numerator.degree, at.w);
    at.z = {std::cos(theta), std::sin(theta)};
    const Complex D = hornerValue(denominator.coef, denominator.degree, at.z);
    const Complex T = responseValue(N, D, n, theta, sampleAndHold);
    const auto index = static_cast<std::size_t>(pointIndex);
    if (!listOnly) {
      const GainPhase gp = ToGainPhase(T.re, T.im);
      gains[index] = static_cast<StoredReal>(gp.gain);
      phases[index] = static_cast<StoredReal>(gp.phase);
      sweep.frequencyValues[index] = static_cast<StoredReal>(sweep.pointFrequency);
    }
    if (withDeviations) {
      SensitivityPoint point{settings.circuit, settings.store, n, N, D, at};
      const PointDeviations deviations = deviationsAtPoint(point, settings.statistical, listOnly, settings.io);
      if (!listOnly) {
        sweep.gainDeviations[index] = static_cast<StoredReal>(deviations.gain);
        sweep.phaseDeviations[index] = static_cast<StoredReal>(deviations.phase);
      }
    }
  }
  if (!listOnly && pointIndex >= 1 && settings.segmentDone)
    settings.segmentDone(Segment{pointIndex, &gains, &phases, reference, withDeviations});
}

void startResponseSweep(FrequencySweep& sweep, bool frequencyResponseValid) {
  if (!frequencyResponseValid) sweep.computedCount = -1;
}

// Steps, from fmin on, at every point: the references' curves, each with its
// own phase count and output sampling; the current curve; the key query,
// which stops the sweep with the points so far current; the next point.
bool runResponseSweep(const SweepSettings& settings, FrequencySweep& sweep) {
  int& pointIndex = sweep.pointIndex;
  int& computedCount = sweep.computedCount;
  // The field keeps "Segments" within 1..400; the arrays hold 401 points.
  const int segments = std::clamp(settings.segments, 1, responsePoints - 1);
  const FrequencyGrid grid = makeGrid(settings.minimumFrequency, settings.maximumFrequency, settings.logScale, segments);
  PolynomialStore& s = *settings.store;
  const NumeratorValues current{s.currentNumerator, s.currentNumeratorDegree};
  sweep.pointFrequency = settings.minimumFrequency;
  pointIndex = 0;
  while (true) {
    for (std::size_t k = 0; k < settings.references.size(); ++k) {
      FrequencyReference& reference = settings.references[k];
      ResponsePoint(settings, sweep, reference.phases, NumeratorValues{reference.numerator, reference.numeratorDegree},
                    reference.denominator, reference.gain, reference.phase, static_cast<int>(k) + 1,
                    reference.sampleAndHold, false, false);
    }
    ResponsePoint(settings, sweep, settings.circuit->phaseCount, current, s.denominator, sweep.gainValues,
                  sweep.phaseValues, 0, settings.sampleAndHold, sweep.deviationsShown,
                  false);
    if (settings.io.keyIsWaiting()) {
      if (pointIndex > computedCount) computedCount = pointIndex;
      return false;
    }
    // No frequency beyond the last point: near the largest reals it would
    // overflow.
    if (pointIndex + 1 > segments) {
      pointIndex = computedCount = segments;
      return true;
    }
    sweep.pointFrequency = grid.next(sweep.pointFrequency);
    ++pointIndex;
  }
}

void listSensitivitiesAt(const SweepSettings& settings, FrequencySweep& sweep, Real frequency) {
  sweep.pointFrequency = frequency;
  settings.io.writeLine("Selected sensitivities dLnT(jw)/dLn(x):\r\nFrequency:" +
                        realText(sweep.pointFrequency, 13, 6) + " " + unitText(settings.hertz));
  PolynomialStore& s = *settings.store;
  ResponsePoint(settings, sweep, settings.circuit->phaseCount,
                NumeratorValues{s.currentNumerator, s.currentNumeratorDegree}, s.denominator, sweep.gainValues,
                sweep.phaseValues, 0, settings.sampleAndHold, true, true);
}
