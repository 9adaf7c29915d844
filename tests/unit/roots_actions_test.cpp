// The root and response actions as the user starts them: a key that
// arrives during the computation stops it, is left waiting, and leaves the
// flags as they were.
#include <gtest/gtest.h>

#include <string>

#include "app/core/app.h"
#include "app/core/session.h"
#include "engine/analysis/interpolation.h"
#include "engine/analysis/polynomial.h"
#include "analysis_fixture.h"
#include "engine/circuit/circuit.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/windows.h"
#include "platform/input.h"
#include "app/responses/actions.h"
#include "engine/responses/frequency.h"
#include "app/roots/actions.h"
#include "engine/roots/rootfinder.h"

namespace {

class Interrupted : public ::testing::Test, public App {
 protected:
  std::string text;
  void SetUp() override {
    BuildWindows("", 639, 479);
    flags = ValidityFlags{};
    keyClear();
    setLogObserver([this](std::string_view t) { text += t; });
    // The keyboard's own query: true while a key is in the buffer, which it leaves there.
    setProgramKeyQuery([] { return keyPressed(); });
    ASSERT_TRUE(loadAnalysisFixture("analysis_sc_biquad.net", 2, *this));
    flags.netlistRead = true;
    sensitivityOutputField->intValue = 9;
    outputNodeField->intValue = 9;
    // The analysis itself (its action ends in the main menu, which waits for the user).
    AnalysisInputs inputs;
    inputs.complexityEstimate = circuit.complexityOrder;
    inputs.sensitivityOutput = 9;
    const ComputationIo quiet{[](std::string_view) {}, [](std::string_view) {}};
    ASSERT_EQ(sampleNetwork(circuit, inputs, store, programSession.linearSystem, quiet), AnalysisFailure::None);
    interpolateAll(circuit, inputs, store, quiet);
    flags.analysisMade = true;
    text.clear();
  }
  void TearDown() override {
    setProgramKeyQuery(nullptr);
    setLogObserver(nullptr);
    keyClear();
  }
};

TEST_F(Interrupted, RootsLeaveTheFlagsFalseAndTheKeyWaiting) {
  keyPushAfterPolls(Key{'q', 16}, 3);
  listRootsAction(rootsListButton);
  EXPECT_FALSE(flags.polesComputed);
  EXPECT_FALSE(flags.zerosComputed);
  EXPECT_NE(text.find("Computing roots of Denominator\r\nComputing..."), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n* Interrupted\r\n"), std::string::npos);
  EXPECT_EQ(text.find("roots in the z^(1/"), std::string::npos);  // nothing listed
  ASSERT_TRUE(keyPressed());
  EXPECT_EQ(keyRead().ch, 'q');

  // Without a key both sets are found and listed.
  text.clear();
  listRootsAction(rootsListButton);
  EXPECT_TRUE(flags.polesComputed);
  EXPECT_TRUE(flags.zerosComputed);
  EXPECT_NE(text.find("Denominator roots in the z^(1/2) domain:"), std::string::npos);
  EXPECT_NE(text.find("N(9) roots in the z^(1/2) domain:"), std::string::npos);
}

TEST_F(Interrupted, ASweepStoppedByAKeyIsValidUpToItsLastPoint) {
  keyPushAfterPolls(Key{'q', 16}, 38);  // seen by the 38th poll, after point 37
  plotFrequencyAction(frequencyPlotButton);
  EXPECT_TRUE(flags.frequencyResponseValid);
  EXPECT_EQ(computedCount, 37);
  ASSERT_TRUE(keyPressed());
  keyRead();
  PaintFrequencyResponse(responseCanvas);
  EXPECT_EQ(computedCount, segmentsParameter());
}

TEST_F(Interrupted, RefusalsOfTheSweep) {
  samplingFrequencyField->realValue = 0;
  plotFrequencyAction(frequencyPlotButton);
  EXPECT_EQ(text, "* Invalid sampling frequency\r\n");
  EXPECT_FALSE(flags.frequencyResponseValid);
  samplingFrequencyField->realValue = 1;
  minFrequencyField->realValue = -1;
  text.clear();
  plotFrequencyAction(frequencyPlotButton);
  EXPECT_TRUE(flags.frequencyResponseValid);
  EXPECT_FALSE(logarithmicScale());
  flags.analysisMade = false;
  PaintFrequencyResponse(responseCanvas);  // its own repaint: silent
  EXPECT_EQ(text, "");
  plotFrequencyAction(frequencyPlotButton);
  EXPECT_EQ(text, "* No analysis made\r\n");
}

}  // namespace
