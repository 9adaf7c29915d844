// The direct solve of the store's circuit at one point, for every record
// and for one function alone, against an independent solve of the
// equations of all phases.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/app.h"
#include "app/core/session.h"
#include "engine/analysis/direct_point.h"
#include "engine/analysis/interpolation.h"
#include "analysis_fixture.h"
#include "responses_direct.h"

namespace {

struct Fixture {
  const char* file;
  int phases;
  int output;
};

const Fixture fixtures[] = {
    {"analysis_si_integrator.net", 2, 1},
    {"analysis_sc_biquad.net", 2, 9},
    {"analysis_three_phase.net", 3, 7},
};

void analyzeFixture(App& app, int output) {
  const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};
  AnalysisInputs inputs;
  inputs.complexityEstimate = app.circuit.complexityOrder;
  inputs.sensitivityOutput = output;
  ASSERT_EQ(sampleNetwork(app.circuit, inputs, app.store, app.programSession.linearSystem, quiet),
            AnalysisFailure::None);
  interpolateAll(app.circuit, inputs, app.store, quiet);
}

class DirectSolveAtPoint : public ::testing::Test, public App {};

// A function solved alone (its input phases' excitations as one right-hand
// side) is the function of the whole solve, and both are the independent
// solve's n T; a partial one is the whole solve's column itself, bit for
// bit, and an adjoint one gets the whole solve. The determinant does not
// depend on what is solved for.
TEST_F(DirectSolveAtPoint, AFunctionSolvedAloneEqualsTheWholeSolveAndAnIndependentOne) {
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.file);
    ASSERT_TRUE(loadAnalysisFixture(f.file, f.phases, *this));
    analyzeFixture(*this, f.output);
    const int P = f.phases;
    std::vector<NumeratorChoice> choices = {{f.output, false, 1, 1, false}, {f.output, false, 1, 1, true}};
    for (int pin = 1; pin <= P; ++pin)
      for (int pout = 1; pout <= P; ++pout) choices.push_back({f.output, true, pin, pout, false});
    for (Real theta : {0.002L, 0.7L, 2.9L}) {
      const Complex w{std::cos(theta / P), std::sin(theta / P)};
      const DirectComplex wd = std::polar(1.0L, static_cast<long double>(theta) / P);
      const DirectSolution independent = solveDirect(circuit, wd, f.output);
      DirectPoint whole, alone;
      ASSERT_TRUE(solveDirectAt(whole, circuit, store, w, theta));
      EXPECT_TRUE(whole.recordsSolved);
      for (const NumeratorChoice& choice : choices) {
        const std::string where = std::string(choice.adjoint ? "adjoint " : "") + (choice.partial ? "partial " : "global ") +
                                  std::to_string(choice.inputPhase) + "," + std::to_string(choice.outputPhase) +
                                  " at " + std::to_string(static_cast<double>(theta));
        ASSERT_TRUE(solveDirectAt(alone, circuit, store, w, theta, &choice)) << where;
        EXPECT_EQ(alone.recordsSolved, choice.adjoint) << where;
        EXPECT_EQ(alone.denominator.re, whole.denominator.re) << where;
        EXPECT_EQ(alone.denominator.im, whole.denominator.im) << where;
        const Complex a = directFunctionRatio(alone, choice);
        const Complex b = directFunctionRatio(whole, choice);
        const DirectComplex t = static_cast<long double>(P) *
                                directResponse(circuit, independent, wd, choice.outputNode, choice.partial,
                                               choice.inputPhase, choice.outputPhase, choice.adjoint);
        const long double size = std::max(std::abs(t), 1e-300L);
        EXPECT_LT(std::abs(DirectComplex(a.re, a.im) - t) / size, 1e-12L) << where;
        EXPECT_LT(std::abs(DirectComplex(a.re, a.im) - DirectComplex(b.re, b.im)) / size, 1e-15L) << where;
        if (choice.partial || choice.adjoint) {
          EXPECT_EQ(a.re, b.re) << where;
          EXPECT_EQ(a.im, b.im) << where;
        }
      }
    }
  }
}

}  // namespace
