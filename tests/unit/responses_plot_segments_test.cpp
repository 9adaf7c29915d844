// Segments of the frequency response as drawn on a headless screen: a
// phase that wraps is broken at the edges instead of crossing the plot, the
// deviations lie beneath the nominal curve in a colour of their own, and a
// gain beyond the range is marked by arrow heads at the border.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/app.h"
#include "app/core/session.h"
#include "app/core/windows.h"
#include "app/responses/frequency_plot.h"
#include "app/responses/plot_frame_legend.h"
#include "engine/responses/arrays.h"
#include "platform/graphics.h"
#include "ui/colours.h"

namespace {

constexpr int bottom = 400, right = 600;

int pixel(int x, int y) {
  const Screen& s = grScreen();
  return s.pixels[static_cast<std::size_t>(y * s.width + x)];
}

class Segments : public ::testing::Test, public App {
 protected:
  void SetUp() override {
    ASSERT_EQ(grInit(0, 0, ""), grOk);
    BuildWindows("", 639, 479);
    plotColours = defaultPlotColours;
    phaseShown = true;
    // Gains -80..10 dB and phases -180..180 over rows 18..400; 100 columns a point.
    FrequencyPlotScales& s = frequencyScales;
    s = FrequencyPlotScales{};
    s.bottom = bottom;
    s.right = right;
    s.pointStep = 100;
    s.kg = static_cast<float>((bottom - 18) / -90.0);
    s.cg = static_cast<float>(bottom + 80 * static_cast<double>(s.kg));
    s.kp = static_cast<float>((bottom - 18) / -360.0);
    s.cp = static_cast<float>(bottom + 180 * static_cast<double>(s.kp));
    gains.fill(0);
    phases.fill(0);
  }
  void TearDown() override { grClose(); }
  void draw(bool withDeviations = false) { drawFrequencySegment(Segment{1, &gains, &phases, 0, withDeviations}); }
  // Pixels of a colour in the rectangle.
  static int count(int colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += pixel(x, y) == colour;
    return n;
  }
  ResponseArray gains{}, phases{};
};

TEST_F(Segments, APhaseWrapIsBrokenAtTheEdges) {
  gains[0] = gains[1] = -200;  // out of the way, on the bottom border
  const struct {
    double from, to;
  } wraps[] = {{170, -170}, {-175, 178}};
  for (const auto& w : wraps) {
    grClearViewport();
    phases[0] = w.from;
    phases[1] = w.to;
    draw();
    const int colour = plotColours[1];
    // Nothing of the phase crosses the middle of the plot ...
    EXPECT_EQ(count(colour, 40, 60, 140, bottom - 40), 0) << w.from << " to " << w.to;
    // ... both pieces reach their edge.
    EXPECT_GT(count(colour, 40, 18, 140, 25), 0);
    EXPECT_GT(count(colour, 40, bottom - 7, 140, bottom - 1), 0);
  }
  // Unwrapped (key U), the phase runs on past the edge instead: 170 to 190,
  // leaving at the top and never coming back at the bottom.
  grClearViewport();
  frequencyScales.phaseUnwrapped = true;
  phases[0] = 170;
  phases[1] = -170;
  draw();
  frequencyScales.phaseUnwrapped = false;
  EXPECT_GT(count(plotColours[1], 40, 18, 140, 25), 0);
  EXPECT_EQ(count(plotColours[1], 40, 60, 140, bottom - 1), 0);
  // A step under 180 degrees is an ordinary line through the middle.
  grClearViewport();
  phases[0] = 90;
  phases[1] = -90;
  draw();
  EXPECT_GT(count(plotColours[1], 40, 150, 140, 250), 0);
}

TEST_F(Segments, DeviationsLieBeneathTheNominalCurveInTheirOwnColour) {
  // Zero deviations coincide with the curves: the nominal ones stay on top.
  gains[0] = -30;
  gains[1] = -40;
  phases[0] = 10;
  phases[1] = 20;
  std::fill(gainDeviations.begin(), gainDeviations.end(), 0);
  std::fill(phaseDeviations.begin(), phaseDeviations.end(), 0);
  draw(true);
  const int deviation = deviationStyle().gainColour;
  EXPECT_EQ(count(deviation, 40, 18, 140, bottom), 0);
  EXPECT_GT(count(plotColours[0], 40, 18, 140, bottom), 50);
  // Apart, the deviations show in their colour, which is neither the
  // grid's nor a live curve's.
  grClearViewport();
  gainDeviations[0] = gainDeviations[1] = 3;
  draw(true);
  EXPECT_GT(count(deviation, 40, 18, 140, bottom), 20);
  for (std::size_t other : {0u, 1u, 2u}) EXPECT_NE(deviation, plotColours[other]);
}

TEST_F(Segments, AGainBeyondTheRangeIsMarkedAtTheBorder) {
  gains[0] = gains[1] = -220;
  phases[0] = phases[1] = 0;
  draw();
  EXPECT_TRUE(frequencyScales.gainBelow);
  EXPECT_FALSE(frequencyScales.gainAbove);
  // The arrow heads above the bottom border at both points, pointing down.
  for (int c : {40, 140}) {
    EXPECT_EQ(pixel(c, bottom - 1), plotColours[0]) << c;
    EXPECT_EQ(pixel(c + 2, bottom - 3), plotColours[0]) << c;
  }
  // Within the range nothing is marked.
  grClearViewport();
  frequencyScales.gainBelow = false;
  gains[0] = gains[1] = -20;
  draw();
  EXPECT_FALSE(frequencyScales.gainBelow || frequencyScales.gainAbove);
  EXPECT_EQ(pixel(42, bottom - 3), 0);
}

}  // namespace
