// The output spectrum of whole circuits: the fundamental against the
// frequency response, the images against direct solves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/core/app.h"
#include "app/core/session.h"
#include "engine/analysis/interpolation.h"
#include "engine/analysis/polynomial.h"
#include "analysis_fixture.h"
#include "engine/circuit/circuit.h"
#include "engine/responses/arrays.h"
#include "engine/responses/frequency.h"
#include "engine/responses/spectrum.h"
#include "app/core/log.h"
#include "responses_direct.h"

namespace {

// Runs whole circuits from netlist to spectrum: a fixture file is loaded, sampled and interpolated
// into polynomials, a numerator is assembled, and spectrumComponents then works from the circuit
// and store. That order matters, since each step reads what the one before left in the App. The
// results are held against a frequency sweep over the same store and against solveDirect, which is
// given only the circuit. The callbacks here discard the messages of the analysis.
const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};

void analyze(App& app, int sensitivityOutput) {
  AnalysisInputs inputs;
  inputs.complexityEstimate = app.circuit.complexityOrder;
  inputs.sensitivityOutput = sensitivityOutput;
  // A failed assertion returns from this helper at once, so interpolation does not run on samples
  // that were not completed.
  ASSERT_EQ(sampleNetwork(app.circuit, inputs, app.store, app.programSession.linearSystem, quiet),
            AnalysisFailure::None);
  interpolateAll(app.circuit, inputs, app.store, quiet);
}

// The settings point into the App, which must outlive them. Everything not set here keeps its
// default, including the frequency range that the first test relies on.
SpectrumSettings spectrumFor(App& app, int node) {
  SpectrumSettings s;
  s.outputNode = node;
  s.circuit = &app.circuit;
  s.store = &app.store;
  return s;
}

class Spectrum : public ::testing::Test, public App {};

TEST_F(Spectrum, TheFundamentalIsTheFrequencyResponseAtTheInputFrequency) {
  struct Case {
    const char* file;
    int phases, node;
    bool partial;
  };
  const Case cases[] = {{"analysis_sc_biquad.net", 2, 9, false},
                        {"analysis_sc_biquad.net", 2, 9, true},
                        {"analysis_three_phase.net", 3, 7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(loadAnalysisFixture(c.file, c.phases, *this));
    analyze(*this, c.node);
    ::assembleCurrentNumerator(circuit, NumeratorChoice{c.node, c.partial, 1, c.phases, false}, 1e-10L, store);
    // The default range, 0.2 to 5 rad/s, holds the fundamental alone.
    const std::vector<SpectrumComponent> components = spectrumComponents(spectrumFor(*this, c.node));
    // The clock is 1 Hz, as the images in the next test show, or 6.28 rad/s; the nearest image of
    // an input at 1 rad/s would lie at 5.28, just above the range.
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components[0].i, 0);
    EXPECT_EQ(components[0].s, 1);
    EXPECT_EQ(components[0].frequency, 1);
    // The response at the same frequency: a sweep of one segment from 1.
    SweepSettings sweep;
    sweep.minimumFrequency = 1;
    sweep.maximumFrequency = 2;
    sweep.segments = 1;
    sweep.circuit = &circuit;
    sweep.store = &store;
    deviationsShown = false;
    // The sweep state is started before it is run, as both calls work on the same
    // programSession.sweep.
    startResponseSweep(programSession.sweep, false);
    ASSERT_TRUE(runResponseSweep(sweep, programSession.sweep));
    // Index 0 is the sweep's first point, at frequency 1; the point at 2 is not compared.
    EXPECT_NEAR(static_cast<double>(components[0].gain), gainValues[0], 1e-9);
    EXPECT_NEAR(static_cast<double>(components[0].phase), phaseValues[0], 1e-9);
  }
}

TEST_F(Spectrum, TheImagesOfTheHertzExampleAgainstDirectSolves) {
  ASSERT_TRUE(loadAnalysisFixture("analysis_three_phase.net", 3, *this));
  analyze(*this, 7);
  ::assembleCurrentNumerator(circuit, NumeratorChoice{7, false, 1, 1, false}, 1e-10L, store);
  SpectrumSettings s = spectrumFor(*this, 7);
  s.hertz = true;
  s.inputFrequency = 0.1;
  s.minimumFrequency = 0.01L;
  s.maximumFrequency = 3;
  const std::vector<SpectrumComponent> components = spectrumComponents(s);
  struct Want {
    int i, s;
    double f;
  };
  // Each frequency is i times the clock of 1 Hz plus s times 0.1 Hz, in rising order. The range
  // cuts off both neighbours: -0.1 lies below 0.01 and 3.1 above 3.
  const Want want[] = {{0, 1, 0.1}, {1, -1, 0.9}, {1, 1, 1.1}, {2, -1, 1.9}, {2, 1, 2.1}, {3, -1, 2.9}};
  ASSERT_EQ(components.size(), std::size(want));
  for (std::size_t k = 0; k < components.size(); ++k) {
    const SpectrumComponent& c = components[k];
    EXPECT_EQ(c.i, want[k].i);
    EXPECT_EQ(c.s, want[k].s);
    EXPECT_NEAR(c.frequency, want[k].f, 1e-12);
    // The component: the output of every phase q, turned by -2 pi i (q - 1) / n,
    // for the input at s fin, and held for one phase at fc.
    const long double theta = c.s * 0.1L * 2 * M_PIl;
    const DirectComplex w = std::polar(1.0L, theta / 3);
    const DirectSolution direct = solveDirect(circuit, w, 7);
    DirectComplex sum;
    for (int q = 1; q <= 3; ++q) {
      // Column 0 means the node has no unknown in this phase, so the phase adds nothing.
      const auto r = static_cast<std::size_t>(circuit.ColumnMap[static_cast<std::size_t>(q)][7]);
      DirectComplex phases;
      if (r != 0)
        for (int p = 1; p <= 3; ++p) phases += direct.normal[r][static_cast<std::size_t>(p)];
      // For i = 1 the three phases are turned by 0, -120 and -240 degrees. Components with the
      // same s share one direct solution and differ only by this turn and the hold below.
      sum += phases * std::polar(1.0L, -2 * M_PIl * c.i * (q - 1) / 3);
    }
    const long double x = static_cast<long double>(c.frequency) * 2 * M_PIl / 3;
    // The mean over the phases times the mean of exp(-jxt) for t from 0 to 1, the effect of
    // holding a value for one phase. At 0.1 Hz x is 0.209 and the factor's size 0.998; x must not
    // be zero.
    const DirectComplex t = sum / 3.0L * (1.0L - std::exp(DirectComplex(0, -x))) / DirectComplex(0, x);
    EXPECT_NEAR(static_cast<double>(c.gain), static_cast<double>(20 * std::log10(std::abs(t))), 1e-6) << k;
    EXPECT_NEAR(static_cast<double>(c.phase), static_cast<double>(std::arg(t) * 180 / M_PIl), 1e-5) << k;
  }
  // The gain and phase are put in from the component itself, so this checks only the layout of the
  // line.
  EXPECT_EQ(spectrumLine(components[1], true), "f(1,-1):   0.9000 Hz" + realText(components[1].gain, 10, 4) + " dB" +
                                                   realText(components[1].phase, 10, 4) + " deg");
  EXPECT_EQ(spectrumHeading("N(7)", 0.1, true), "Output spectrum for N(7)\r\nInput frequency:    0.100000000 Hz");
}

TEST_F(Spectrum, ALinearRangeAroundZeroListsTheNegativeComponent) {
  ASSERT_TRUE(loadAnalysisFixture("analysis_sc_biquad.net", 2, *this));
  analyze(*this, 9);
  ::assembleCurrentNumerator(circuit, NumeratorChoice{9, false, 1, 1, false}, 1e-10L, store);
  SpectrumSettings s = spectrumFor(*this, 9);
  s.inputFrequency = 0.5;
  s.minimumFrequency = -2;
  // The range holds both signs of the input, -0.5 and 0.5 rad/s, while the images around 6.28
  // rad/s stay outside.
  s.maximumFrequency = 2;
  const std::vector<SpectrumComponent> components = spectrumComponents(s);
  ASSERT_EQ(components.size(), 2u);
  EXPECT_EQ(components[0].i, 0);
  EXPECT_EQ(components[0].s, -1);
  EXPECT_EQ(components[0].frequency, -0.5);
  EXPECT_EQ(components[1].frequency, 0.5);
  // The first 22 characters end with the unit, which leaves the gain and phase out of the
  // comparison.
  EXPECT_EQ(spectrumLine(components[0], false).substr(0, 22), "f(0,-1):  -0.5000 rd/s");
}

}  // namespace
