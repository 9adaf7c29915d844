// Measurements of a function against an independent evaluation: the same
// rational function written out with std::complex, searched by brute force
// on a fine grid and differentiated numerically, and the natural frequency
// and Q of poles placed by hand.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "engine/responses/measure.h"

namespace {

using C = std::complex<long double>;
constexpr long double pi = 3.141592653589793238462643383279502884L;

// H(z) = N(w) / (n D(z)), w = z^(1/n), with the hold of one phase.
struct Function {
  int n = 1;
  std::vector<long double> num;  // powers of w
  std::vector<long double> den;  // powers of z
  bool hold = false;

  C at(long double theta) const {
    const C w = std::polar(1.0L, theta / n), z = std::polar(1.0L, theta);
    C N = 0, D = 0;
    for (std::size_t k = num.size(); k-- > 0;) N = N * w + num[k];
    for (std::size_t k = den.size(); k-- > 0;) D = D * z + den[k];
    C T = N / D / static_cast<long double>(n);
    const long double x = theta / n;
    if (hold && x != 0) T *= (1.0L - std::polar(1.0L, -x)) / C(0, x);
    return T;
  }
  // The program's gain: 4.342944819 ln |T|^2 (its constant has ten digits).
  long double gain(long double theta) const { return 4.342944819L * std::log(std::norm(at(theta))); }
};

struct MeasuredFunction {
  std::array<StoredReal, 8> num{};
  Polynomial den;
  MeasureSettings settings;
};

void prepare(const Function& f, long double fs, MeasuredFunction& s) {
  for (std::size_t k = 0; k < f.num.size(); ++k) s.num[k] = static_cast<StoredReal>(f.num[k]);
  for (std::size_t k = 0; k < f.den.size(); ++k) s.den.coef[k] = static_cast<StoredReal>(f.den[k]);
  s.den.degree = static_cast<std::int16_t>(f.den.size() - 1);
  s.settings.samplingFrequency = fs;
  s.settings.hertz = true;
  s.settings.sampleAndHold = f.hold;
  s.settings.phases = f.n;
  s.settings.numerator = {s.num, static_cast<int>(f.num.size()) - 1};
  s.settings.denominator = &s.den;
}

// A resonator with poles r e^(+-j phi) and a zero pair at z = -1, with and
// without the hold; and the same over w with two phases.
std::vector<Function> functions() {
  const long double r = 0.95L, phi = 0.3L;
  // Coefficients as the store holds them (doubles), so both sides compute
  // with the same function.
  const std::vector<long double> den = {static_cast<double>(r * r), static_cast<double>(-2 * r * std::cos(phi)), 1};
  std::vector<Function> fs;
  fs.push_back({1, {1, 2, 1}, den, false});
  fs.push_back({1, {1, 2, 1}, den, true});
  // N(w) = 1 + w^2 + 0.5 w^3 over two phases: a numerator of odd powers too.
  fs.push_back({2, {1, 0, 1, 0.5L}, den, true});
  return fs;
}

}  // namespace

TEST(Measure, GainsPeakAndHalfPowerFrequenciesMatchABruteForceSearch) {
  const long double fs = 48000;
  for (const Function& f : functions()) {
    SCOPED_TRACE(f.n * 10 + f.hold);
    MeasuredFunction s;
    prepare(f, fs, s);
    const MeasureOutcome out = measureFunction(s.settings);
    ASSERT_EQ(out.refusal, "");
    const Measurements& m = out.values;
    EXPECT_NEAR(m.dcGain, f.gain(0), 1e-12L);
    // Brute force: a grid of 2^18 points.
    const int points = 1 << 18;
    long double best = -1e300L, bestAt = 0;
    for (int k = 0; k <= points; ++k) {
      const long double theta = pi * k / points;
      if (f.gain(theta) > best) best = f.gain(theta), bestAt = theta;
    }
    // The peak is at least the grid's best, is the gain at its frequency,
    // and is above its neighbours.
    const long double peakAngle = m.peakFrequency * 2 * pi / fs;
    EXPECT_GE(m.peakGain, best - 1e-12L);
    EXPECT_NEAR(m.peakGain, f.gain(peakAngle), 1e-12L);
    EXPECT_LE(f.gain(peakAngle + 1e-6L), m.peakGain);
    EXPECT_LE(f.gain(peakAngle - 1e-6L), m.peakGain);
    EXPECT_NEAR(m.peakFrequency, bestAt * fs / (2 * pi), fs / points);
    // Every crossing of half the peak power, from the grid's sign changes.
    const long double level = m.peakGain - 10 * std::log10(2.0L);
    std::vector<long double> crossings;
    for (int k = 0; k < points; ++k) {
      const long double a = pi * k / points, b = pi * (k + 1) / points;
      if ((f.gain(a) > level) != (f.gain(b) > level)) crossings.push_back((a + b) / 2 * fs / (2 * pi));
    }
    ASSERT_EQ(m.halfPowerFrequencies.size(), crossings.size());
    for (std::size_t i = 0; i < crossings.size(); ++i) {
      EXPECT_NEAR(m.halfPowerFrequencies[i], crossings[i], fs / points);
      // At the crossing itself the gain is the level to the arithmetic's precision.
      EXPECT_NEAR(f.gain(m.halfPowerFrequencies[i] * 2 * pi / fs), level, 1e-9L);
    }
  }
}

TEST(Measure, RippleGroupDelayAndPolePairs) {
  const long double fs = 1000;
  const long double r = 0.95L, phi = 0.3L;
  for (const Function& f : functions()) {
    SCOPED_TRACE(f.n * 10 + f.hold);
    MeasuredFunction s;
    prepare(f, fs, s);
    s.settings.bandLow = 10;
    s.settings.bandHigh = 60;
    s.settings.delayFrequency = 40;
    const MeasureOutcome out = measureFunction(s.settings);
    ASSERT_EQ(out.refusal, "");
    const Measurements& m = out.values;
    long double low = 1e300L, high = -1e300L;
    for (int k = 0; k <= 200000; ++k) {
      const long double g = f.gain(2 * pi * (10 + 50.0L * k / 200000) / fs);
      low = std::min(low, g), high = std::max(high, g);
    }
    EXPECT_NEAR(m.rippleMinimum, low, 1e-8L);
    EXPECT_NEAR(m.rippleMaximum, high, 1e-8L);
    // tau = -d arg T / d omega by a central difference.
    const long double w0 = 2 * pi * 40, h = 1e-3L;
    const long double delay = -std::arg(f.at((w0 + h) / fs) / f.at((w0 - h) / fs)) / (2 * h);
    EXPECT_NEAR(m.groupDelay, delay, 1e-9L * std::fabs(delay));
    // s = fs ln z of the pole r e^(j phi).
    ASSERT_EQ(m.polePairs.size(), 1u);
    const long double sr = fs * std::log(r), si = fs * phi, size = std::hypot(sr, si);
    EXPECT_NEAR(m.polePairs[0].naturalFrequency, size / (2 * pi), 1e-9L * size);
    EXPECT_NEAR(m.polePairs[0].q, size / (-2 * sr), 1e-9L * size / (-2 * sr));
  }
}

TEST(Measure, RefusalsAndTheLog) {
  MeasuredFunction s;
  prepare(functions()[0], 1000, s);
  s.settings.bandLow = 100;
  s.settings.bandHigh = 50;
  EXPECT_EQ(measureFunction(s.settings).refusal, "* Invalid ripple band");
  s.settings.bandHigh = 600;  // beyond fs / 2
  EXPECT_EQ(measureFunction(s.settings).refusal, "* Invalid ripple band");
  s.settings.bandLow.reset();
  s.settings.bandHigh.reset();
  s.settings.delayFrequency = -1;
  EXPECT_EQ(measureFunction(s.settings).refusal, "* Invalid group delay frequency");
  s.settings.delayFrequency.reset();
  s.settings.samplingFrequency = 0;
  EXPECT_EQ(measureFunction(s.settings).refusal, "* Invalid sampling frequency");
  s.settings.samplingFrequency = 1000;
  const MeasureOutcome out = measureFunction(s.settings);
  const std::vector<std::string> lines = measurementLines(out.values, "N(3)", true);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Measurements of N(3):");
  EXPECT_EQ(lines[1].rfind("DC gain:", 0), 0u);
  EXPECT_NE(lines[2].find(" Hz"), std::string::npos);
  EXPECT_EQ(lines.back().rfind("Pole pair 1: f0", 0), 0u);
}
