#include "engine/responses/frequency.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/analysis/parallel.h"
#include "engine/text/numtext.h"
#include "engine/responses/sensitivity.h"

namespace {

Complex add(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }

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

Complex EvaluateRecord(const Polynomial& record, const EvaluationPoint& at) {
  Complex value;
  for (int i = record.degree; i >= 0; --i)
    value = add(complexMultiply(value, at.z), Complex{record.coef[static_cast<std::size_t>(i)], 0});
  for (int s = 0; s < record.shift; ++s) value = complexMultiply(value, at.w);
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

// A point's value (and deviations) computed ahead of the point loop, by
// another thread: the same arithmetic as the loop's own.
struct ComputedPoint {
  bool ready = false;
  ResponsePointValue value;
  PointDeviations deviations;
};

// Where the sensitivities of a point's value are taken, from a direct solve
// (`direct`) when the value came from one.
SensitivityPoint sensitivityPointOf(const SweepSettings& settings, const ResponsePointValue& value, int n,
                                    const DirectPoint* direct) {
  EvaluationPoint at;
  at.z = value.z;
  at.w = value.w;
  SensitivityPoint point{settings.circuit, settings.store, n, value.N, value.D, at};
  if (value.direct) point.direct = direct;
  return point;
}

// Steps: the value at z = e^(j theta), w = e^(j theta / n) (responseAt, or
// the ready one computed ahead); gain, phase, error and frequency stored;
// the deviations of the selected elements (listed instead with listOnly);
// the segment up to the point handed on.
Real responsePointOf(const SweepSettings& settings, FrequencySweep& sweep, const ResponseFunction& function,
                     ResponseArray& gains, ResponseArray& phases, int reference, bool sampleAndHold,
                     bool withDeviations, bool listOnly, const ComputedPoint* ahead) {
  const int pointIndex = sweep.pointIndex;
  Real error = 0;
  if (pointIndex > sweep.computedCount || listOnly) {
    const int n = function.phases;
    const Real theta = pointAngle(settings, sweep.pointFrequency);
    const bool computed = ahead != nullptr && ahead->ready && !listOnly;
    const ResponsePointValue value = computed ? ahead->value : responseAt(function, theta, sampleAndHold, theta / n);
    error = value.error;
    const Complex T = value.T;
    const auto index = static_cast<std::size_t>(pointIndex);
    if (!listOnly) {
      const GainPhase gp = ToGainPhase(T.re, T.im);
      gains[index] = static_cast<StoredReal>(gp.gain);
      phases[index] = static_cast<StoredReal>(gp.phase);
      sweep.frequencyValues[index] = static_cast<StoredReal>(sweep.pointFrequency);
    }
    if (withDeviations) {
      const PointDeviations deviations =
          computed ? ahead->deviations
                   : deviationsAtPoint(sensitivityPointOf(settings, value, n, function.direct), settings.statistical,
                                       listOnly, settings.io);
      if (!listOnly) {
        sweep.gainDeviations[index] = static_cast<StoredReal>(deviations.gain);
        sweep.phaseDeviations[index] = static_cast<StoredReal>(deviations.phase);
      }
    }
  }
  if (!listOnly && pointIndex >= 1 && settings.segmentDone)
    settings.segmentDone(Segment{pointIndex, &gains, &phases, reference, withDeviations});
  return error;
}


// The current curve's points firstNew to `segments` computed side by side
// by the store's threads, when it has any (kolp after an analysis on
// several): a point the coefficients cannot give, which the loop solves
// directly with the sweep's one solver, is left to the loop. Empty without
// threads or points to compute.
std::vector<ComputedPoint> computeAhead(const SweepSettings& settings, const ResponseFunction& current,
                                        const FrequencyGrid& grid, int segments, int firstNew, bool withDeviations) {
  std::vector<ComputedPoint> ahead;
  WorkerPool* pool = settings.store->workers.get();
  if (pool == nullptr || pool->threads() < 2 || firstNew > segments) return ahead;
  std::vector<Real> frequencies(static_cast<std::size_t>(segments) + 1);
  Real frequency = settings.minimumFrequency;
  for (int i = 0; i <= segments; ++i) {
    frequencies[static_cast<std::size_t>(i)] = frequency;
    frequency = grid.next(frequency);
  }
  ahead.resize(static_cast<std::size_t>(segments) + 1);
  ResponseFunction alone = current;
  alone.direct = nullptr;
  const int n = current.phases;
  shareRanges(pool, segments + 1 - firstNew, 8, [&](int begin, int end, int) {
    for (int i = firstNew + begin; i < firstNew + end; ++i) {
      ComputedPoint& point = ahead[static_cast<std::size_t>(i)];
      const Real theta = pointAngle(settings, frequencies[static_cast<std::size_t>(i)]);
      point.value = responseAt(alone, theta, settings.sampleAndHold, theta / n);
      if (!(point.value.error <= directSolveTolerance) && current.direct != nullptr) continue;
      if (withDeviations)
        point.deviations = deviationsAtPoint(sensitivityPointOf(settings, point.value, n, nullptr),
                                             settings.statistical, false, settings.io);
      point.ready = true;
    }
  });
  return ahead;
}

}  // namespace

Real ResponsePoint(const SweepSettings& settings, FrequencySweep& sweep, const ResponseFunction& function,
                   ResponseArray& gains, ResponseArray& phases, int reference, bool sampleAndHold,
                   bool withDeviations, bool listOnly) {
  return responsePointOf(settings, sweep, function, gains, phases, reference, sampleAndHold, withDeviations, listOnly,
                         nullptr);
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
  // The system of a direct solve is obtained for the sweep only.
  DirectPoint direct;
  ResponseFunction current = currentFunction(*settings.circuit, s, &direct);
  current.functionOnly = !sweep.deviationsShown;
  std::vector<ResponseFunction> references;
  for (const FrequencyReference& reference : settings.references) {
    ResponseFunction f;
    f.numerator = reference.numerator;
    f.numeratorDegree = reference.numeratorDegree;
    f.denominator = &reference.denominator;
    f.phases = reference.phases;
    f.radius = s.analysisRadius;
    references.push_back(withNoise(f));
  }
  if (computedCount < 0) sweep.worstError = 0;
  const int firstNew = computedCount + 1;
  std::vector<ResponseArray> referenceErrors(settings.references.size());
  // Once the sweep ends: the points computed in it whose value (of any
  // curve) is beyond the tolerance, other than the zeros of the curve,
  // and the log line that says so.
  bool suspect = false;  // some value beyond the tolerance, zero or not
  auto report = [&]() {
    if (!suspect) return;
    int flagged = 0;
    const Real peak = peakGain(sweep.gainValues, pointIndex);
    std::vector<Real> referencePeaks;
    for (const FrequencyReference& reference : settings.references)
      referencePeaks.push_back(peakGain(reference.gain, pointIndex));
    for (int i = firstNew; i <= pointIndex; ++i) {
      const auto at = static_cast<std::size_t>(i);
      bool any = false;
      auto judge = [&](Real error, const ResponseArray& gains, Real curvePeak) {
        const Real e = flaggedError(error, gains[at], curvePeak);
        if (e > 0) {
          any = true;
          sweep.worstError = std::fmax(sweep.worstError, e);
        }
      };
      judge(sweep.errorValues[at], sweep.gainValues, peak);
      for (std::size_t k = 0; k < referenceErrors.size(); ++k)
        judge(referenceErrors[k][at], settings.references[k].gain, referencePeaks[k]);
      if (any) ++flagged;
    }
    if (flagged == 0) return;
    char text[32];
    std::snprintf(text, sizeof text, "%.0E", static_cast<double>(std::fmin(sweep.worstError, 1e99L)));
    settings.io.writeLine(std::string("* Response inaccurate: relative error ") + text + " at " + intText(flagged) +
                          " of " + intText(pointIndex - firstNew + 1) + " points");
  };
  sweep.pointFrequency = settings.minimumFrequency;
  pointIndex = 0;
  const std::vector<ComputedPoint> ahead =
      computeAhead(settings, current, grid, segments, firstNew, sweep.deviationsShown);
  while (true) {
    for (std::size_t k = 0; k < settings.references.size(); ++k) {
      FrequencyReference& reference = settings.references[k];
      const Real error = ResponsePoint(settings, sweep, references[k], reference.gain, reference.phase,
                                       static_cast<int>(k) + 1, reference.sampleAndHold, false, false);
      referenceErrors[k][static_cast<std::size_t>(pointIndex)] = static_cast<StoredReal>(error);
      if (!(error <= responseTolerance)) suspect = true;
    }
    const auto at = static_cast<std::size_t>(pointIndex);
    const Real error = responsePointOf(settings, sweep, current, sweep.gainValues, sweep.phaseValues, 0,
                                       settings.sampleAndHold, sweep.deviationsShown, false,
                                       at < ahead.size() ? &ahead[at] : nullptr);
    if (pointIndex >= firstNew) sweep.errorValues[static_cast<std::size_t>(pointIndex)] = static_cast<StoredReal>(error);
    if (!(error <= responseTolerance)) suspect = true;
    if (settings.io.keyIsWaiting()) {
      if (pointIndex > computedCount) computedCount = pointIndex;
      report();
      return false;
    }
    // No frequency beyond the last point: near the largest reals it would
    // overflow.
    if (pointIndex + 1 > segments) {
      report();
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
  DirectPoint direct;
  ResponsePoint(settings, sweep, currentFunction(*settings.circuit, *settings.store, &direct), sweep.gainValues,
                sweep.phaseValues, 0, settings.sampleAndHold, true, true);
}
