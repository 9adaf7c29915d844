// The frequency response, the references and the sensitivities of whole
// circuits against direct solves of their equations on the unit circle.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>
#include <vector>

#include "app/core/app.h"
#include "app/core/session.h"
#include "engine/analysis/interpolation.h"
#include "engine/analysis/polynomial.h"
#include "analysis_fixture.h"
#include "engine/circuit/circuit.h"
#include "engine/fpguard.h"
#include "engine/responses/arrays.h"
#include "engine/responses/frequency.h"
#include "engine/responses/sensitivity.h"
#include "app/core/log.h"
#include "responses_direct.h"
#include "store_point.h"

namespace {

// Both callbacks drop their text, so the many analyses below print nothing.
const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};

// The phase count is handed to the loader and also sets how many partial numerators are tried: 2
// phases give 4 pairs, 3 phases give 9.
struct Fixture {
  const char* file;
  int phases;
  int output;  // output node, and the sensitivity output
};

const Fixture fixtures[] = {
    {"analysis_si_integrator.net", 2, 1},
    {"analysis_sc_integrator.net", 2, 5},
    {"analysis_sc_biquad.net", 2, 9},
    {"analysis_three_phase.net", 3, 7},
};

// Samples the network and interpolates the polynomials into app.store. It has to run before a
// numerator is assembled, and again after an element value changes. The function returns void
// because ASSERT_EQ leaves it with a plain return; that ends this helper, not the calling test.
void analyze(App& app, int sensitivityOutput) {
  AnalysisInputs inputs;
  inputs.complexityEstimate = app.circuit.complexityOrder;
  inputs.sensitivityOutput = sensitivityOutput;
  inputs.dispersion = 1e15L;  // keep every coefficient: the check is against exact solves
  ASSERT_EQ(sampleNetwork(app.circuit, inputs, app.store, app.programSession.linearSystem, quiet),
            AnalysisFailure::None);
  interpolateAll(app.circuit, inputs, app.store, quiet);
}

// The settings point into app, so they must not outlive it. With hertz left alone the frequency
// counts as radians per sample at a sampling frequency of 1, so the upper limit of 3 stays just
// below pi.
SweepSettings settingsFor(App& app, int segments, bool sampleAndHold) {
  SweepSettings s;
  s.samplingFrequency = 1;
  s.minimumFrequency = 0.01L;
  s.maximumFrequency = 3;
  s.logScale = true;
  s.segments = segments;
  s.sampleAndHold = sampleAndHold;
  s.circuit = &app.circuit;
  s.store = &app.store;
  return s;
}

// Compares angles on the circle: 179 and -179 differ by 358, which becomes -2. Without this, two
// nearly equal phases on either side of the cut at 180 degrees would look a full turn apart.
long double phaseDifference(long double a, long double b) {
  long double d = std::fmod(a - b, 360.0L);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

// w is the root of z = e^(j theta) belonging to one phase, so w to the power of phases gives z. In
// hertz with a sampling frequency of 2, a frequency of 0.5 gives theta = pi/2, and with 3 phases w
// lies at 30 degrees.
DirectComplex wAt(Real frequency, const SweepSettings& s, int phases) {
  const long double theta = static_cast<long double>(frequency / s.samplingFrequency) * (s.hertz ? 2 * M_PIl : 1);
  return std::polar(1.0L, theta / phases);
}

// The gain is compared in decibels and the phase in degrees through phaseDifference, so 180 and
// -180 count as equal.
void expectGainPhase(DirectComplex t, StoredReal gain, StoredReal phase, const std::string& where) {
  const long double wantGain = 20 * std::log10(std::abs(t));
  const long double wantPhase = std::arg(t) * 180 / M_PIl;
  EXPECT_NEAR(gain, static_cast<double>(wantGain), 1e-6) << where;
  EXPECT_NEAR(static_cast<double>(phaseDifference(phase, wantPhase)), 0, 1e-5) << where;
}

// The two phases matter to directResponse only when partial is true; the global choices carry 1, 1
// as fillers.
struct Choice {
  bool partial;
  int inputPhase, outputPhase;
  bool adjoint;
};

// Deriving from App lets a test body use circuit, store and the response arrays by their plain
// names and pass *this where an App is wanted. GoogleTest builds a new object for each test, so
// App's own members start afresh.
class FrequencyResponse : public ::testing::Test, public App {};

TEST_F(FrequencyResponse, GainAndPhaseEqualDirectSolvesOnTheUnitCircle) {
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.file);
    ASSERT_TRUE(loadAnalysisFixture(f.file, f.phases, *this));
    analyze(*this, f.output);
    // The global function is checked by both routes, normal and adjoint; the partial ones by the
    // normal route. That makes 6 choices for two phases and 11 for three.
    std::vector<Choice> choices = {{false, 1, 1, false}, {false, 1, 1, true}};
    for (int pin = 1; pin <= f.phases; ++pin)
      for (int pout = 1; pout <= f.phases; ++pout) choices.push_back({true, pin, pout, false});
    for (const Choice& choice : choices) {
      const NumeratorChoice numerator{f.output, choice.partial, choice.inputPhase, choice.outputPhase, choice.adjoint};
      ::assembleCurrentNumerator(circuit, numerator, 1e-10L, store);
      // A numerator that vanishes is about -220 dB: nothing to compare.
      bool zero = true;
      for (int j = 0; j <= store.currentNumeratorDegree; ++j)
        zero = zero && store.currentNumerator[static_cast<std::size_t>(j)] == 0;
      if (zero) continue;
      // No hold factor here, because directResponse does not contain one.
      SweepSettings s = settingsFor(*this, 60, false);
      deviationsShown = false;
      startResponseSweep(programSession.sweep, false);
      ASSERT_TRUE(runResponseSweep(s, programSession.sweep));
      // computedCount is the index of the last point, not the number of points: 60 segments have
      // 61 points, 0 to 60.
      ASSERT_EQ(computedCount, 60);
      for (int i = 0; i <= 60; ++i) {
        const Real fr = frequencyValues[static_cast<std::size_t>(i)];
        const DirectComplex w = wAt(fr, s, f.phases);
        // The equations depend on w, so each grid point needs a solve of its own. The frequency is
        // read back from the sweep's array, which puts both sides at exactly the same point.
        const DirectSolution direct = solveDirect(circuit, w, f.output);
        const DirectComplex t = directResponse(circuit, direct, w, f.output, choice.partial, choice.inputPhase,
                                               choice.outputPhase, choice.adjoint);
        expectGainPhase(t, gainValues[static_cast<std::size_t>(i)], phaseValues[static_cast<std::size_t>(i)],
                        std::string(choice.adjoint ? "adjoint " : "") + (choice.partial ? "partial " : "global ") +
                            std::to_string(choice.inputPhase) + "," + std::to_string(choice.outputPhase) +
                            " point " + std::to_string(i));
      }
    }
  }
}

TEST_F(FrequencyResponse, TheGridAndTheHoldFactor) {
  // The S/H factor is (1 - e^(-jx)) / (jx), exactly 1 at x = 0.
  for (Real x : {Real{0}, Real{0.3L}, Real{-1.2L}, Real{3.1L}}) {
    // The formula is 0/0 at x = 0, so the expected value takes the limit 1 there. The negative x
    // checks that the sign of the imaginary part follows x.
    const Complex h = HoldFactor(x);
    const std::complex<long double> want =
        x == 0 ? 1.0L : (1.0L - std::exp(std::complex<long double>(0, -static_cast<long double>(x)))) /
                            std::complex<long double>(0, static_cast<long double>(x));
    EXPECT_NEAR(static_cast<double>(h.re), static_cast<double>(want.real()), 1e-15) << x;
    EXPECT_NEAR(static_cast<double>(h.im), static_cast<double>(want.imag()), 1e-15) << x;
  }
  EXPECT_EQ(HoldFactor(0).re, 1);
  EXPECT_EQ(HoldFactor(0).im, 0);

  // One segment gives two points; a logarithmic grid multiplies, a linear one adds.
  const FrequencyGrid logGrid = makeGrid(0.2L, 5, true, 1);
  // The only step covers the whole range as a factor: 5 / 0.2 = 25, and 0.2 * 25 = 5.
  EXPECT_NEAR(static_cast<double>(logGrid.next(0.2L)), 5, 1e-12);
  // A logarithmic scale is asked for, but a range that starts at -2 cannot have one, so the grid
  // turns linear. Its step is (2 - (-2)) / 4 = 1, which takes -2 to -1.
  const FrequencyGrid linear = makeGrid(-2, 2, true, 4);
  EXPECT_FALSE(linear.logScale);
  EXPECT_EQ(linear.next(-2), -1);
  EXPECT_FALSE(logScaleUsable(0, 5));
  // Limits of equal sign are not enough: a range wholly below zero is refused as well.
  EXPECT_FALSE(logScaleUsable(-5, -0.2L));
  EXPECT_TRUE(logScaleUsable(0.2L, 5));

  const GainPhase left = ToGainPhase(-1, 0);
  EXPECT_NEAR(static_cast<double>(left.phase), -180, 1e-12);  // [-180, 180)
  // A tiny positive imaginary part moves the point to the upper side of the cut, where the phase
  // is near +180 instead of -180. Code that compares phases has to allow for this jump.
  const GainPhase up = ToGainPhase(-1, 1e-30L);
  EXPECT_NEAR(static_cast<double>(up.phase), 180, 1e-12);
  EXPECT_NEAR(static_cast<double>(ToGainPhase(0.1L, 0).gain), -20, 1e-8);

  // Parts whose squares leave the reals, and limits near their ends, give
  // finite values without a floating-point fault.
  const FpTrapsEnabled traps;
  // The square of 1e-200 is 1e-400, below the range of a double, while the gain itself is an
  // ordinary number: 20 * -200 = -4000. The traps object lives to the end of the test, so the
  // checks below run under it too.
  EXPECT_NEAR(static_cast<double>(ToGainPhase(1e-200L, 0).gain), -4000, 1e-6);
  EXPECT_NEAR(static_cast<double>(ToGainPhase(0, 1e200L).gain), 4000, 1e-6);
  // The point lies in the third quadrant, practically on the negative imaginary axis. The quotient
  // of its parts is 1e400, so the sign of the quotient alone would suggest +90.
  const GainPhase steep = ToGainPhase(-1e-200L, -1e200L);
  EXPECT_NEAR(static_cast<double>(steep.phase), -90, 1e-9);  // the quotient is positive
  // The quotient of the limits is 1e598, too large for a double, but the step over two segments is
  // its square root, 1e299, which fits.
  const FrequencyGrid wide = makeGrid(1e-299L, 1e299L, true, 2);
  EXPECT_NEAR(static_cast<double>(std::log10(wide.step)), 299, 1e-6);
}

TEST_F(FrequencyResponse, SampleAndHoldAtThePhaseLengthAndTheHertzUnit) {
  ASSERT_TRUE(loadAnalysisFixture("analysis_three_phase.net", 3, *this));
  analyze(*this, 7);
  ::assembleCurrentNumerator(circuit, NumeratorChoice{7, false, 1, 1, false}, 1e-10L, store);
  // Hertz and a sampling frequency other than 1 are used together, so a lost factor of 2 pi or a
  // missing division by the sampling frequency shows up.
  SweepSettings s = settingsFor(*this, 20, true);
  s.hertz = true;
  s.samplingFrequency = 2;
  // Starting above zero keeps x away from 0, so the hold formula below can divide by it directly.
  s.minimumFrequency = 0.001L;
  s.maximumFrequency = 0.999L;  // up to just below fs/2
  deviationsShown = false;
  startResponseSweep(programSession.sweep, false);
  ASSERT_TRUE(runResponseSweep(s, programSession.sweep));
  for (int i = 0; i <= 20; ++i) {
    const Real fr = frequencyValues[static_cast<std::size_t>(i)];
    const DirectComplex w = wAt(fr, s, 3);
    const DirectSolution direct = solveDirect(circuit, w, 7);
    // The hold lasts one phase, a third of the period, hence the division by 3. At the top
    // frequency 0.999 the angle per period is 0.999 pi and x is about 1.046.
    const long double x = static_cast<long double>(fr / 2) * 2 * M_PIl / 3;
    const DirectComplex hold = (1.0L - std::exp(DirectComplex(0, -x))) / DirectComplex(0, x);
    // The factor is applied to the complex response, before gain and phase are taken, because it
    // changes both.
    expectGainPhase(directResponse(circuit, direct, w, 7, false, 1, 1, false) * hold,
                    gainValues[static_cast<std::size_t>(i)], phaseValues[static_cast<std::size_t>(i)],
                    "point " + std::to_string(i));
  }
}

TEST_F(FrequencyResponse, AReferenceIsEvaluatedOnTheSameGrid) {
  ASSERT_TRUE(loadAnalysisFixture("analysis_sc_biquad.net", 2, *this));
  analyze(*this, 9);
  // The reference: the partial numerator N(5,1,2) with its own S/H choice.
  ::assembleCurrentNumerator(circuit, NumeratorChoice{5, true, 1, 2, false}, 1e-10L, store);
  std::vector<FrequencyReference> references(1);
  // Numerator and degree belong together and are taken now, before the next assembly puts another
  // numerator into the store.
  references[0].numerator = store.currentNumerator;
  references[0].numeratorDegree = store.currentNumeratorDegree;
  references[0].denominator = store.denominator;
  references[0].phases = 2;
  // The reference has its own hold setting, opposite to that of the sweep, so a mix-up of the two
  // would show in the gains.
  references[0].sampleAndHold = true;
  // The current function: the global N(9) without S/H.
  ::assembleCurrentNumerator(circuit, NumeratorChoice{9, false, 1, 1, false}, 1e-10L, store);
  SweepSettings s = settingsFor(*this, 30, false);
  // The curve computed for the reference is read back further down from this vector's gain and
  // phase, so the vector has to live as long as the sweep uses it.
  s.references = references;
  std::vector<int> drawn;
  // A segment with reference 1 belongs to the first reference, one with 0 to the current function.
  // When the callback runs, pointIndex must already stand at the end of the segment just done.
  s.segmentDone = [&](const Segment& segment) {
    drawn.push_back(segment.reference);
    EXPECT_EQ(segment.index, pointIndex);
  };
  deviationsShown = false;
  startResponseSweep(programSession.sweep, false);
  ASSERT_TRUE(runResponseSweep(s, programSession.sweep));
  ASSERT_EQ(drawn.size(), 60u);  // 30 segments of each curve, reference first
  EXPECT_EQ(drawn[0], 1);
  EXPECT_EQ(drawn[1], 0);
  for (int i = 0; i <= 30; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const DirectComplex w = wAt(frequencyValues[at], s, 2);
    // One solve serves both curves: the normal solution holds the unknowns of nodes 5 and 9 for
    // both input phases.
    const DirectSolution direct = solveDirect(circuit, w, 9);
    const long double x = static_cast<long double>(frequencyValues[at]) / 2;
    const DirectComplex hold = (1.0L - std::exp(DirectComplex(0, -x))) / DirectComplex(0, x);
    expectGainPhase(directResponse(circuit, direct, w, 5, true, 1, 2, false) * hold, references[0].gain[at],
                    references[0].phase[at], "reference point " + std::to_string(i));
    expectGainPhase(directResponse(circuit, direct, w, 9, false, 1, 1, false), gainValues[at], phaseValues[at],
                    "point " + std::to_string(i));
  }
}

TEST_F(FrequencyResponse, AKeyStopsTheSweepAndTheNextOneResumes) {
  ASSERT_TRUE(loadAnalysisFixture("analysis_si_integrator.net", 2, *this));
  analyze(*this, 1);
  ::assembleCurrentNumerator(circuit, NumeratorChoice{1, false, 1, 1, false}, 1e-10L, store);
  SweepSettings s = settingsFor(*this, 79, false);
  deviationsShown = false;
  startResponseSweep(programSession.sweep, false);
  ASSERT_TRUE(runResponseSweep(s, programSession.sweep));
  // Copies of an uninterrupted sweep, against which the interrupted and resumed one is compared
  // below.
  const ResponseArray fullGain = gainValues, fullPhase = phaseValues;

  int polls = 0;
  bool keyDown = true;
  // The first 37 polls find no key and the 38th does, which is expected to stop the sweep with
  // point 37 as the last one computed. The increment stands first, so polls are counted whether or
  // not the key is down.
  s.io.keyWaiting = [&] { return ++polls > 37 && keyDown; };
  std::vector<int> drawn;
  s.segmentDone = [&](const Segment& segment) { drawn.push_back(segment.index); };
  // With false the sweep starts from the beginning, although the arrays are still full from the
  // run before.
  startResponseSweep(programSession.sweep, false);
  EXPECT_FALSE(runResponseSweep(s, programSession.sweep));
  EXPECT_EQ(computedCount, 37);
  EXPECT_EQ(pointIndex, 37);

  // The points up to 37 are not computed again: a value planted there stays.
  gainValues[10] = 1234;
  // polls is already past 37, so from here keyDown alone decides; left true, it would stop the
  // resumed sweep at once.
  keyDown = false;
  drawn.clear();
  startResponseSweep(programSession.sweep, true);
  EXPECT_TRUE(runResponseSweep(s, programSession.sweep));
  EXPECT_EQ(computedCount, 79);
  EXPECT_EQ(gainValues[10], 1234);
  // The planted value is taken out first, so that whole arrays can be compared. The comparison is
  // exact: a resumed sweep must continue on the same frequencies to the last bit.
  gainValues[10] = fullGain[10];
  EXPECT_EQ(gainValues, fullGain);
  EXPECT_EQ(phaseValues, fullPhase);
  ASSERT_EQ(drawn.size(), 79u);  // every segment drawn again, from the arrays or new
  EXPECT_EQ(drawn.front(), 1);
  EXPECT_EQ(drawn.back(), 79);
}

TEST_F(FrequencyResponse, AZeroNumeratorIsAbout220DecibelsDown) {
  ASSERT_TRUE(loadAnalysisFixture("analysis_si_integrator.net", 2, *this));
  analyze(*this, 1);
  // The zero numerator is written straight into the store, while the denominator stays the one
  // just analysed.
  store.currentNumerator.fill(0);
  store.currentNumeratorDegree = 0;
  SweepSettings s = settingsFor(*this, 3, true);
  deviationsShown = false;
  startResponseSweep(programSession.sweep, false);
  ASSERT_TRUE(runResponseSweep(s, programSession.sweep));
  for (int i = 0; i <= 3; ++i) {
    // These are the values of a point with real part 1e-22 and imaginary part 1e-11: the squares
    // add up to 1e-22 (1 + 1e-22) and the quotient is 1e11, giving about -220 dB and 90 degrees.
    // The factors are rounded to ten digits on purpose of the tolerance: exact ones would shift
    // the results by more than 1e-9. The hold is on, yet the same values are expected at each
    // point.
    EXPECT_NEAR(gainValues[static_cast<std::size_t>(i)], 4.342944819 * std::log(1e-22 * (1 + 1e-22)), 1e-9);
    EXPECT_NEAR(phaseValues[static_cast<std::size_t>(i)], 57.29577951 * std::atan(1e11), 1e-9);
  }
}

// The sensitivity of the chosen function at one frequency, by the adjoint
// rules, with N and D as the response point computes them.
Complex adjointSensitivity(App& app, const Element& e, Real frequency) {
  // The point is built from what the store holds, so the analysis and the assembly of the wanted
  // numerator have to come first.
  const SensitivityPoint point = storePointAt(app, frequency);
  return SensitivityOf(point, e);
}

// T at the frequency from a new analysis of the circuit as it is now.
DirectComplex analysedResponse(App& app, const NumeratorChoice& choice, int sensitivityOutput, Real frequency) {
  // This overwrites the polynomials in app.store, so afterwards the store belongs to the element
  // values of this call.
  analyze(app, sensitivityOutput);
  ::assembleCurrentNumerator(app.circuit, choice, 1e-10L, app.store);
  const int n = app.circuit.phaseCount;
  const DirectComplex w = std::polar(1.0L, static_cast<long double>(frequency) / n);
  // The numerator is a polynomial in w, one phase, and the denominator in z, the whole period,
  // hence two variables.
  const DirectComplex z = std::pow(w, n);
  DirectComplex N, D;
  // Horner's rule from the highest coefficient down: for degree 2 this is (c2 w + c1) w + c0.
  for (int k = app.store.currentNumeratorDegree; k >= 0; --k)
    N = N * w + static_cast<long double>(app.store.currentNumerator[static_cast<std::size_t>(k)]);
  for (int k = app.store.denominator.degree; k >= 0; --k)
    D = D * z + static_cast<long double>(app.store.denominator.coef[static_cast<std::size_t>(k)]);
  return N / (D * static_cast<long double>(n));
}

class Sensitivity : public ::testing::Test, public App {};

TEST_F(Sensitivity, AdjointRulesEqualFiniteDifferencesOfNewAnalyses) {
  const Real frequencies[] = {0.05L, 0.7L, 2.3L};
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.file);
    ASSERT_TRUE(loadAnalysisFixture(f.file, f.phases, *this));
    std::vector<Choice> choices = {{false, 1, 1, false}, {true, 1, f.phases, false}};
    for (const Choice& choice : choices) {
      const NumeratorChoice numerator{f.output, choice.partial, choice.inputPhase, choice.outputPhase, false};
      for (Real frequency : frequencies) {
        for (int i = 1; i <= circuit.elementCount; ++i) {
          Element& e = circuit.elements[static_cast<std::size_t>(i)];
          // A relative step leaves a value of 0 unchanged, so there would be no difference to
          // measure.
          if (e.value == 0) continue;
          // Needed for each element: the previous round left the store with the analysis of its
          // lowered value.
          analyze(*this, f.output);
          ::assembleCurrentNumerator(circuit, numerator, 1e-10L, store);
          const Complex S = adjointSensitivity(*this, e, frequency);
          const Real nominal = e.value;
          const Real h = 1e-6L;
          // The response at the nominal value, by which the difference is divided to make it
          // relative.
          const DirectComplex t0 = analysedResponse(*this, numerator, f.output, frequency);
          e.value = nominal * (1 + h);
          const DirectComplex up = analysedResponse(*this, numerator, f.output, frequency);
          e.value = nominal * (1 - h);
          const DirectComplex down = analysedResponse(*this, numerator, f.output, frequency);
          // The element is part of the circuit itself, so it must be put back before the next one
          // is varied.
          e.value = nominal;
          // The central difference approximates S = (x / T) dT/dx. If T is proportional to x, the
          // two responses are 1.000001 T and 0.999999 T, and 2e-6 / 2e-6 gives S = 1. Errors of
          // first order in h cancel between the two sides.
          const DirectComplex fd = (up - down) / (2 * static_cast<long double>(h) * t0);
          // The tolerance is relative, 5e-5 for a sensitivity of 0.5, but not below 1e-7, so that
          // sensitivities near zero are not held to the rounding noise of the difference.
          const long double scale = std::max(std::abs(fd), 1e-3L);
          EXPECT_NEAR(static_cast<double>(S.re), static_cast<double>(fd.real()), static_cast<double>(1e-4L * scale))
              << e.name << (choice.partial ? " partial" : " global") << " at " << static_cast<double>(frequency);
          EXPECT_NEAR(static_cast<double>(S.im), static_cast<double>(fd.imag()), static_cast<double>(1e-4L * scale))
              << e.name << (choice.partial ? " partial" : " global") << " at " << static_cast<double>(frequency);
        }
      }
    }
  }
}


TEST_F(Sensitivity, GroupsAndModesCombineTheSelectedElements) {
  ASSERT_TRUE(loadAnalysisFixture("analysis_three_phase.net", 3, *this));
  analyze(*this, 7);
  ::assembleCurrentNumerator(circuit, NumeratorChoice{7, false, 1, 1, false}, 1e-10L, store);
  const SensitivityPoint point = storePointAt(*this, 0.4L);
  // The first two elements in the table with a sensitivity of their own.
  std::vector<int> chosen;
  for (int i = 1; i <= circuit.elementCount && chosen.size() < 2; ++i) {
    const Complex S = SensitivityOf(point, circuit.elements[static_cast<std::size_t>(i)]);
    // Both parts must be clearly nonzero, or a plain sum and a root of squares would come out
    // alike and the cases below would prove little.
    if (std::fabs(S.re) > 1e-3L && std::fabs(S.im) > 1e-3L) chosen.push_back(i);
  }
  ASSERT_EQ(chosen.size(), 2u);
  Element& a = circuit.elements[static_cast<std::size_t>(chosen[0])];
  Element& b = circuit.elements[static_cast<std::size_t>(chosen[1])];
  const Complex Sa = SensitivityOf(point, a), Sb = SensitivityOf(point, b);
  // S is a change of ln T: its real part becomes decibels with 20 / ln 10 and its imaginary part
  // degrees with 180 / pi.
  const long double g = 8.685889638L, p = 57.29577951L;
  // Selections are cleared throughout the table so that only the elements chosen here contribute.
  for (int i = 1; i <= circuit.elementCount; ++i) circuit.elements[static_cast<std::size_t>(i)].selected = false;

  std::vector<std::string> lines;
  ComputationIo io;
  io.line = [&](std::string_view t) { lines.emplace_back(t); };

  // Nothing selected: no deviation.
  PointDeviations d = deviationsAtPoint(point, true, false, io);
  EXPECT_EQ(d.gain, 0);
  EXPECT_EQ(d.phase, 0);

  a.selected = b.selected = true;
  a.group = b.group = '*';
  struct Case {
    char groupA, groupB;
    bool statistical;
    long double gain, phase;
  };
  // In statistical mode, elements of one group vary together and add with their signs before the
  // magnitude is taken, while different groups and '*' elements are independent and combine as a
  // root of squares. With parts 3 and 4, one shared group gives 7 and separate ones give 5; with 3
  // and -4 the shared group gives 1.
  const Case cases[] = {
      {'*', '*', true, g * std::hypot(Sa.re, Sb.re), p * std::hypot(Sa.im, Sb.im)},
      {'a', 'a', true, g * std::fabs(Sa.re + Sb.re), p * std::fabs(Sa.im + Sb.im)},
      {'a', 'b', true, g * std::hypot(Sa.re, Sb.re), p * std::hypot(Sa.im, Sb.im)},
      {'a', '*', true, g * std::hypot(Sa.re, Sb.re), p * std::hypot(Sa.im, Sb.im)},
      {'a', 'a', false, g * (Sa.re + Sb.re), p * (Sa.im + Sb.im)},  // groups play no part, signs stay
      {'*', '*', false, g * (Sa.re + Sb.re), p * (Sa.im + Sb.im)},
  };
  for (const Case& c : cases) {
    a.group = c.groupA;
    b.group = c.groupB;
    d = deviationsAtPoint(point, c.statistical, false, io);
    EXPECT_NEAR(static_cast<double>(d.gain), static_cast<double>(c.gain), 1e-12)
        << c.groupA << c.groupB << c.statistical;
    EXPECT_NEAR(static_cast<double>(d.phase), static_cast<double>(c.phase), 1e-10)
        << c.groupA << c.groupB << c.statistical;
  }

  // The listing: each element, then each used group.
  a.group = b.group = 'c';
  lines.clear();
  deviationsAtPoint(point, true, true, io);
  ASSERT_EQ(lines.size(), 3u);
  // Name and number share 18 places: a name of two letters leaves a width of 16. With the colon,
  // the real part ends in column 19.
  EXPECT_EQ(lines[0], a.name + ":" + realText(Sa.re, 18 - static_cast<int>(a.name.size()), 6) + " " +
                          realText(Sa.im, 9, 6) + "j");
  EXPECT_EQ(lines[0].size(), 1u + 18 + 1 + 9 + 1);  // the numbers of all elements end in one column
  // The group line ends in the same columns, since its heading of 10 characters and a width of 9
  // make 19. The sums keep their signs here.
  EXPECT_EQ(lines[2], "Group c:  " + realText(Sa.re + Sb.re, 9, 6) + " " + realText(Sa.im + Sb.im, 9, 6) + "j");

  // A single source: T is proportional to it, S = 1, 8.685889638 dB per unit.
  for (int i = 1; i <= circuit.elementCount; ++i) {
    Element& e = circuit.elements[static_cast<std::size_t>(i)];
    e.selected = e.kind == ElementKind::CurrentSource;
    // Clears the group 'c' set above, so that a source counts as an element of its own.
    e.group = '*';
  }
  d = deviationsAtPoint(point, true, false, io);
  EXPECT_NEAR(static_cast<double>(d.gain), 8.685889638, 1e-9);
  EXPECT_NEAR(static_cast<double>(d.phase), 0, 1e-9);

  // Where N is exactly zero every sensitivity is 0; so for a resistor of 0.
  SensitivityPoint flat = point;
  // Changed in a copy, because the original point is used again for the resistor below.
  flat.N = {0, 0};
  EXPECT_EQ(SensitivityOf(flat, a).re, 0);
  EXPECT_EQ(SensitivityOf(flat, a).im, 0);
  Element shorted;
  shorted.kind = ElementKind::Resistor;
  shorted.node1 = 1;
  // The conductance 1 / value does not exist at 0, so the expected result is a plain 0 instead of
  // a division.
  shorted.value = 0;
  EXPECT_EQ(SensitivityOf(point, shorted).re, 0);
  EXPECT_EQ(SensitivityOf(point, shorted).im, 0);
}

}  // namespace
