// Oversampled and many-phase circuits as designers write them (N-path
// combs, cascades of damped SC integrators at oversampling ratios 10 to
// 10,000, long cascades): the responses the sweep lists, with and without
// the hold, and the spectrum's fundamental equal an independent direct
// solve and the closed forms; where the polynomials themselves cannot
// carry the function, the analysis says so with an error estimate of the
// right size.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/analysis/interpolation.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "engine/responses/frequency.h"
#include "engine/responses/response_point.h"
#include "engine/responses/spectrum.h"
#include "engine/session.h"
#include "responses_direct.h"

namespace {

const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};

struct Family {
  const char* file;
  int phases;
  int output;
  // Closed form of |T| at the angle theta of z: the comb's
  // b / |1 - a e^(-j theta)| (its period of N samples is one of z), the
  // cascade's prod (1 - a) / |1 - a e^(-j theta)| times cos(theta / 4),
  // the average of an output held over the two phases, |1 + e^(-j theta/2)| / 2.
  int stages;
  double pole;
  // Whether the polynomials can carry the function (no accuracy warning),
  // in the extended builds; the single-precision one's carry less.
  bool sound;
};

const double combPole = 10.0 / 11.0;
const Family families[] = {
    {"comb8.net", 8, 3, 1, combPole, true},
    {"comb10.net", 10, 3, 1, combPole, false},
    {"comb12.net", 12, 3, 1, combPole, false},
    {"comb14.net", 14, 3, 1, combPole, false},
    {"comb16.net", 16, 3, 1, combPole, false},
    {"lowpass5_osr10.net", 2, 29, 5, 1 / (1 + 2 * M_PI / 10), true},
    {"lowpass5_osr100.net", 2, 29, 5, 1 / (1 + 2 * M_PI / 100), true},
    {"lowpass5_osr1000.net", 2, 29, 5, 1 / (1 + 2 * M_PI / 1000), false},
    {"lowpass5_osr10000.net", 2, 29, 5, 1 / (1 + 2 * M_PI / 10000), false},
    {"cascade8.net", 2, 47, 8, 0.95, false},
    {"cascade16.net", 2, 95, 16, 0.95, false},
    {"cascade24.net", 2, 143, 24, 0.95, false},
    {"cascade30.net", 2, 179, 30, 0.95, false},
};

std::string familyText(const char* file) {
  std::ifstream in(std::string(KOLP_SOURCE_DIR) + "/tests/families/" + file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

long double closedForm(const Family& f, long double theta) {
  const std::complex<long double> e = std::polar(1.0L, -theta);
  const long double a = f.pole;
  const long double held = f.phases == 2 ? std::fabs(std::cos(theta / 4)) : 1;
  return held * std::pow((1 - a) / std::abs(1.0L - a * e), static_cast<long double>(f.stages));
}

struct Analysed {
  CountedMemory memory;
  std::unique_ptr<Session> session = std::make_unique<Session>(memory);
  std::vector<std::string> log;
};

// Reads and analyses a family circuit with the default parameters.
void analyse(const Family& f, Analysed& a) {
  Session& s = *a.session;
  NetlistReading reading = readNetlistText(familyText(f.file), f.phases, MosfetOptions{});
  ASSERT_EQ(reading.end, ReadingEnd::Complete) << f.file;
  s.circuit = reading.circuit;
  ASSERT_EQ(obtainNumeratorStorage(s.store, s.circuit.equationCount, f.phases),
            NumeratorStorageResult::Obtained);
  AnalysisInputs inputs;
  inputs.complexityEstimate = s.circuit.complexityOrder;
  inputs.sensitivityOutput = f.output;
  const ComputationIo log{[&a](std::string_view line) { a.log.emplace_back(line); }, [](std::string_view) {}};
  ASSERT_EQ(sampleNetwork(s.circuit, inputs, s.store, s.linearSystem, log), AnalysisFailure::None);
  interpolateAll(s.circuit, inputs, s.store, log);
  assembleCurrentNumerator(s.circuit, NumeratorChoice{f.output, false, 1, 1, false}, inputs.minimumNonZero, s.store);
}

const std::vector<long double> angles = {0, 2 * M_PIl * 1e-5L, 2 * M_PIl * 1e-4L, 2 * M_PIl * 1e-3L,
                                         0.02L, 0.1L, 0.3L, 1, 2.5L, 3.1L};

TEST(AccuracyFamilies, SweepEqualsDirectSolveAndClosedForm) {
  for (const Family& f : families) {
    SCOPED_TRACE(f.file);
    Analysed a;
    analyse(f, a);
    Session& s = *a.session;
    for (bool hold : {false, true}) {
      for (long double theta : angles) {
        // One point of a sweep in rd/s at fs = 1: theta itself.
        SweepSettings settings;
        settings.samplingFrequency = 1;
        settings.minimumFrequency = settings.maximumFrequency = static_cast<Real>(theta);
        settings.logScale = false;
        settings.segments = 1;
        settings.sampleAndHold = hold;
        settings.circuit = &s.circuit;
        settings.store = &s.store;
        std::vector<std::string> lines;
        settings.io = ComputationIo{[&lines](std::string_view line) { lines.emplace_back(line); }, [](std::string_view) {}};
        startResponseSweep(s.sweep, false);
        runResponseSweep(settings, s.sweep);
        EXPECT_TRUE(lines.empty()) << lines.front();
        const DirectComplex w = std::polar(1.0L, theta / f.phases);
        const DirectSolution direct = solveDirect(s.circuit, w, f.output);
        DirectComplex t = directResponse(s.circuit, direct, w, f.output, false, 1, 1, false);
        const long double x = theta / f.phases;
        if (hold && x != 0) t *= DirectComplex(std::sin(x) / x, (std::cos(x) - 1) / x);
        const long double want = 20 * std::log10(std::abs(t));
        // 1E-6 relative is 8.7E-6 dB. Far below the curve's 0 dB a value is
        // a zero of the function: the single-precision build's solves
        // resolve no more than that.
        if (want < -zeroDepth && buildVariant == Variant::Kolps) {
          EXPECT_LT(s.sweep.gainValues[0], -zeroDepth + 20) << "theta " << static_cast<double>(theta);
        } else {
          EXPECT_NEAR(s.sweep.gainValues[0], static_cast<double>(want), 1e-5) << "theta " << static_cast<double>(theta);
        }
        if (!hold) {
          EXPECT_NEAR(static_cast<double>(std::abs(t) / closedForm(f, theta)), 1, 1e-9) << "theta " << static_cast<double>(theta);
        }
      }
    }
  }
}

// The spectrum's components come from the same point: the fundamental
// equals the direct solve (an image only differs by its phase turns and
// hold).
TEST(AccuracyFamilies, SpectrumFundamentalEqualsDirectSolve) {
  for (const Family& f : {families[4], families[8], families[12]}) {
    SCOPED_TRACE(f.file);
    Analysed a;
    analyse(f, a);
    Session& s = *a.session;
    SpectrumSettings settings;
    settings.inputFrequency = 0.001;
    settings.samplingFrequency = 1;
    settings.hertz = true;
    settings.sampleAndHold = false;
    settings.minimumFrequency = 0.0005L;
    settings.maximumFrequency = 0.002L;
    settings.outputNode = f.output;
    settings.circuit = &s.circuit;
    settings.store = &s.store;
    const std::vector<SpectrumComponent> components = spectrumComponents(settings);
    ASSERT_EQ(components.size(), 1u);
    const DirectComplex w = std::polar(1.0L, 2 * M_PIl * 0.001L / f.phases);
    const DirectSolution direct = solveDirect(s.circuit, w, f.output);
    const DirectComplex t = directResponse(s.circuit, direct, w, f.output, false, 1, 1, false);
    EXPECT_NEAR(components[0].gain, static_cast<double>(20 * std::log10(std::abs(t))), 1e-5);
    EXPECT_EQ(components[0].error, 0);
  }
}

// The accuracy warning comes exactly where the coefficients cannot carry
// the output's function on the unit circle, and its estimate is within a
// factor of 10 of the error they really have there.
TEST(AccuracyFamilies, TheWarningTellsWhereTheCoefficientsFail) {
  for (const Family& f : families) {
    SCOPED_TRACE(f.file);
    Analysed a;
    analyse(f, a);
    Session& s = *a.session;
    const bool warned = !a.log.empty() && a.log.back().rfind("* Interpolation inaccurate: relative error ", 0) == 0;
    const bool sound = f.sound && (buildVariant != Variant::Kolps || std::string(f.file) != "comb8.net");
    EXPECT_EQ(warned, !sound) << static_cast<double>(s.store.interpolationError);
    // The error of N / (n D) from the coefficients, in the extended
    // arithmetic, against the direct solve, on a fine grid.
    long double worst = 0;
    for (int k = 0; k <= 60; ++k) {
      const long double theta = k == 0 ? 0 : 2 * M_PIl * std::pow(10.0L, -5 + 5.0L * k / 60) / 2;
      const std::complex<long double> w = std::polar(1.0L, theta / f.phases), z = std::pow(w, f.phases);
      std::complex<long double> N = 0, D = 0;
      for (int j = s.store.currentNumeratorDegree; j >= 0; --j) N = N * w + static_cast<long double>(s.store.currentNumerator[static_cast<std::size_t>(j)]);
      for (int j = s.store.denominator.degree; j >= 0; --j) D = D * z + static_cast<long double>(s.store.denominator.coef[static_cast<std::size_t>(j)]);
      const DirectSolution direct = solveDirect(s.circuit, w, f.output);
      const DirectComplex t = directResponse(s.circuit, direct, w, f.output, false, 1, 1, false);
      worst = std::fmax(worst, std::abs(N / D / static_cast<long double>(f.phases) - t) / std::abs(t));
    }
    if (warned) {
      EXPECT_LT(worst, 10 * s.store.interpolationError);
      EXPECT_GT(worst, s.store.interpolationError / 10);
    } else {
      EXPECT_LT(worst, 1e-6L);
    }
  }
}

}  // namespace
