#include "engine/responses/measure.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/fpguard.h"
#include "engine/roots/rootfinder.h"
#include "engine/text/numtext.h"

namespace {

constexpr Real halfPowerDb = 3.010299956639811952137388947244930L;  // 10 log10 2
constexpr Real pi = twoPi / 2;
constexpr int gridPoints = 2048;

struct ValueAndSlope {
  Complex value;  // P(x)
  Complex slope;  // x P'(x) / P(x); 0 where P(x) is 0
};

// P and x P'(x) / P(x) by Horner's scheme.
template <typename Coefficients>
ValueAndSlope hornerWithSlope(const Coefficients& coef, int degree, Complex x) {
  Complex p, d;
  for (int k = degree; k >= 0; --k) {
    d = complexMultiply(d, x);
    d = {d.re + p.re, d.im + p.im};
    p = complexMultiply(p, x);
    p = {p.re + coef[static_cast<std::size_t>(k)], p.im};
  }
  ValueAndSlope r;
  r.value = p;
  if (!isExactZero(p)) r.slope = complexDivide(complexMultiply(x, d), p);
  return r;
}

// The function at an angle, and d ln T / d theta.
struct PointOfT {
  Real gain = 0;    // dB
  Real logSlope = 0;    // d ln |T| / d theta
  Real phaseSlope = 0;  // d arg T / d theta, radians per radian
};

class Evaluator {
 public:
  explicit Evaluator(const MeasureSettings& s) : s_(s) {}

  PointOfT at(Real theta) const {
    FpTrapsMasked quiet;
    const int n = s_.phases;
    const Real x = theta / n;
    const Complex w{std::cos(x), std::sin(x)};
    const Complex z{std::cos(theta), std::sin(theta)};
    const ValueAndSlope N = hornerWithSlope(s_.numerator.coef, s_.numerator.degree, w);
    const ValueAndSlope D = hornerWithSlope(s_.denominator->coef, s_.denominator->degree, z);
    Complex T = guardedDivide(N.value, D.value);
    T = {T.re / n, T.im / n};
    // d ln T / d theta = j (w N'/N) / n - j (z D'/D) (+ the hold's).
    PointOfT p;
    p.logSlope = -N.slope.im / n + D.slope.im;
    p.phaseSlope = N.slope.re / n - D.slope.re;
    if (s_.sampleAndHold) {
      T = complexMultiply(T, HoldFactor(x));
      // ln |sin(x/2) / (x/2)|' = cot(x/2) / 2 - 1/x; its phase is -x/2.
      const Real slope = std::fabs(x) < 1e-4L ? -x / 12 : 1 / (2 * std::tan(x / 2)) - 1 / x;
      p.logSlope += slope / n;
      p.phaseSlope -= Real(0.5) / n;
    }
    if (T.re == 0) {
      if (T.im == 0) T.im = 1e-11L;
      T.re = 1e-11L * T.im;
    }
    p.gain = ToGainPhase(T.re, T.im).gain;
    return p;
  }

 private:
  const MeasureSettings& s_;
};

// Bisection of a sign change of f between a and b (f(a) and f(b) of
// opposite signs or zero) down to adjacent numbers.
template <typename F>
Real bisect(F f, Real a, Real b) {
  const bool rising = f(a) < 0;
  for (int i = 0; i < 200; ++i) {
    const Real m = (a + b) / 2;
    if (m <= a || m >= b) break;
    if ((f(m) < 0) == rising)
      a = m;
    else
      b = m;
  }
  return (a + b) / 2;
}

// Angles of a grid over [low, high] with the angles of the poles inside it,
// so that a narrow peak is never between two points without one at it.
std::vector<Real> searchGrid(Real low, Real high, const RootSet& poles, bool withPoles) {
  std::vector<Real> grid;
  for (int k = 0; k <= gridPoints; ++k) grid.push_back(low + (high - low) * k / gridPoints);
  if (withPoles) {
    for (int i = 1; i <= poles.count; ++i) {
      const Complex r = poles.root[static_cast<std::size_t>(i)];
      const Real a = std::fabs(std::atan2(r.im, r.re));
      if (a > low && a < high) grid.push_back(a);
    }
  }
  std::sort(grid.begin(), grid.end());
  grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
  return grid;
}

struct Extremes {
  Real minimum, maximum, maximumAt;
};
// The smallest and largest gain over [low, high]: the ends and every
// stationary point, where the slope of ln |T| changes sign.
Extremes extremesOver(const Evaluator& e, Real low, Real high, const RootSet& poles, bool withPoles) {
  const std::vector<Real> grid = searchGrid(low, high, poles, withPoles);
  Extremes x{e.at(low).gain, e.at(low).gain, low};
  // A stationary point must rise above the maximum so far by more than
  // rounding, or a flat end (a low-pass at 0) would move by noise.
  auto consider = [&](Real theta) {
    const Real g = e.at(theta).gain;
    const Real noise = 64 * std::numeric_limits<Real>::epsilon() * std::max<Real>(1, std::fabs(x.maximum));
    if (g > x.maximum + noise) x.maximum = g, x.maximumAt = theta;
    x.minimum = std::min(x.minimum, g);
  };
  consider(high);
  auto slope = [&](Real theta) { return e.at(theta).logSlope; };
  for (std::size_t k = 0; k + 1 < grid.size(); ++k) {
    consider(grid[k]);
    const Real a = slope(grid[k]), b = slope(grid[k + 1]);
    if ((a < 0) != (b < 0)) consider(bisect(slope, grid[k], grid[k + 1]));
  }
  return x;
}

Real angleOf(const MeasureSettings& s, Real f) { return f / s.samplingFrequency * (s.hertz ? twoPi : 1); }
Real frequencyOf(const MeasureSettings& s, Real theta) {
  return theta * s.samplingFrequency / (s.hertz ? twoPi : 1);
}

}  // namespace

MeasureOutcome measureFunction(const MeasureSettings& s) {
  // Comparisons of a gain that overflowed to nan decide nothing, quietly.
  FpTrapsMasked quiet;
  MeasureOutcome out;
  Measurements& m = out.values;
  if (!(s.samplingFrequency > 0) || !std::isfinite(s.samplingFrequency)) {
    out.refusal = "* Invalid sampling frequency";
    return out;
  }
  const Real nyquist = frequencyOf(s, pi);
  if (s.bandLow || s.bandHigh) {
    const Real low = s.bandLow.value_or(0), high = s.bandHigh.value_or(nyquist);
    if (!(low >= 0 && low < high && high <= nyquist)) {
      out.refusal = "* Invalid ripple band";
      return out;
    }
    m.rippleMeasured = true;
    m.bandLow = low;
    m.bandHigh = high;
  }
  if (s.delayFrequency) {
    if (!(*s.delayFrequency >= 0 && *s.delayFrequency <= nyquist)) {
      out.refusal = "* Invalid group delay frequency";
      return out;
    }
    m.delayMeasured = true;
    m.delayFrequency = *s.delayFrequency;
  }

  // The poles in z (phases 1: no conversion into w).
  RootSet poles;
  const Polynomial& d = *s.denominator;
  const RootProblem problem{d.coef, d.degree, 0, 1, true, false};
  m.polesFound = d.degree == 0 || findRootsOf(problem, RootParameters{}, poles, ComputationIo{}) == RootOutcome::Found;
  if (!m.polesFound) poles.count = 0;

  const Evaluator e(s);
  m.dcGain = e.at(0).gain;
  const Extremes whole = extremesOver(e, 0, pi, poles, true);
  m.peakGain = whole.maximum;
  m.peakFrequency = frequencyOf(s, whole.maximumAt);

  // Half-power crossings: sign changes of gain - (peak - 3.01 dB).
  const Real level = m.peakGain - halfPowerDb;
  auto above = [&](Real theta) { return e.at(theta).gain - level; };
  const std::vector<Real> grid = searchGrid(0, pi, poles, true);
  for (std::size_t k = 0; k + 1 < grid.size(); ++k) {
    const Real a = above(grid[k]), b = above(grid[k + 1]);
    if (a == 0) m.halfPowerFrequencies.push_back(frequencyOf(s, grid[k]));
    else if ((a < 0) != (b < 0) && b != 0) m.halfPowerFrequencies.push_back(frequencyOf(s, bisect(above, grid[k], grid[k + 1])));
  }

  if (m.rippleMeasured) {
    const Extremes band = extremesOver(e, angleOf(s, m.bandLow), angleOf(s, m.bandHigh), poles, true);
    m.rippleMinimum = band.minimum;
    m.rippleMaximum = band.maximum;
  }
  if (m.delayMeasured) {
    // tau = -d arg T / d omega, omega = theta fs.
    m.groupDelay = -e.at(angleOf(s, m.delayFrequency)).phaseSlope / s.samplingFrequency;
  }

  for (int i = 1; i <= poles.count; ++i) {
    const Complex r = poles.root[static_cast<std::size_t>(i)];
    // One of each conjugate pair: the one above the real axis.
    if (!(r.im > RootParameters{}.errorTolerance)) continue;
    const Real re = s.samplingFrequency * std::log(std::hypot(r.re, r.im));
    const Real im = s.samplingFrequency * std::atan2(r.im, r.re);
    const Real size = std::hypot(re, im);
    PolePair pair;
    pair.naturalFrequency = s.hertz ? size / twoPi : size;
    pair.q = re == 0 ? std::numeric_limits<Real>::infinity() : size / (-2 * re);
    m.polePairs.push_back(pair);
  }
  std::sort(m.polePairs.begin(), m.polePairs.end(),
            [](const PolePair& a, const PolePair& b) { return a.naturalFrequency < b.naturalFrequency; });
  return out;
}

std::vector<std::string> measurementLines(const Measurements& m, const std::string& label, bool hertz) {
  const std::string unit = " " + unitText(hertz);
  auto gain = [](Real g) { return realText(g, 12, 6) + " dB"; };
  auto frequency = [&](Real f) { return realText(f, 14, 6) + unit; };
  std::vector<std::string> lines;
  lines.push_back("Measurements of " + label + ":");
  lines.push_back("DC gain:             " + gain(m.dcGain));
  lines.push_back("Peak gain:           " + gain(m.peakGain) + " at" + frequency(m.peakFrequency));
  if (m.halfPowerFrequencies.empty()) {
    lines.push_back("-3 dB frequencies:   none");
  } else {
    for (std::size_t i = 0; i < m.halfPowerFrequencies.size(); ++i)
      lines.push_back((i == 0 ? "-3 dB frequencies:  " : "                    ") + frequency(m.halfPowerFrequencies[i]));
  }
  if (m.rippleMeasured)
    lines.push_back("Ripple" + frequency(m.bandLow) + " to" + frequency(m.bandHigh) + ":" +
                    gain(m.rippleMaximum - m.rippleMinimum) + " (" + fixedText(m.rippleMinimum, 6) + " to " +
                    fixedText(m.rippleMaximum, 6) + " dB)");
  if (m.delayMeasured)
    lines.push_back("Group delay at" + frequency(m.delayFrequency) + ": " + realText(m.groupDelay, 14, -1) + " s");
  if (!m.polesFound) lines.push_back("* No convergence: the search is stopped");
  if (m.polesFound && m.polePairs.empty()) lines.push_back("Pole pairs:          none");
  for (std::size_t i = 0; i < m.polePairs.size(); ++i)
    lines.push_back("Pole pair " + intText(static_cast<int>(i) + 1) + ": f0" + frequency(m.polePairs[i].naturalFrequency) +
                    ", Q " + realText(m.polePairs[i].q, 12, 6));
  return lines;
}
