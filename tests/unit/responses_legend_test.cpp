// Line looks and the legend box on a headless screen: a look runs on across
// the segments of a curve as if it were one line, and the box fits its
// entries at the top right of the plot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/app.h"
#include "app/core/windows.h"
#include "app/responses/plot_frame_legend.h"
#include "platform/graphics.h"
#include "ui/colours.h"

namespace {

int pixel(int x, int y) {
  const Screen& s = grScreen();
  return s.pixels[static_cast<std::size_t>(y * s.width + x)];
}

std::vector<int> row(int y, int x0, int x1) {
  std::vector<int> r;
  for (int x = x0; x <= x1; ++x) r.push_back(pixel(x, y));
  return r;
}

class LegendDrawing : public ::testing::Test, public App {
 protected:
  void SetUp() override {
    ASSERT_EQ(grInit(0, 0, ""), grOk);
    BuildWindows("", 639, 479);
    plotColours = defaultPlotColours;
  }
  void TearDown() override { grClose(); }
};

// A curve of short segments in a dashed look shows the same dashes as one
// line; the library alone would start every segment with the pattern's
// first bits and draw the curve solid.
TEST_F(LegendDrawing, ALookRunsOnAcrossSegments) {
  for (std::uint16_t pattern : {layerPattern(1), referencePattern(1), referencePattern(2), dottedPattern}) {
    grClearViewport();
    grSetColour(15);
    PatternPen whole{pattern, 0};
    patternLine(whole, 10, 100, 110, 100);
    PatternPen pieces{pattern, 0};
    for (int x = 10; x < 110; x += 7) patternLine(pieces, x, 200, std::min(x + 7, 110), 200);
    EXPECT_EQ(row(200, 10, 110), row(100, 10, 110)) << std::hex << pattern;
    int lit = 0;
    for (int v : row(200, 10, 110)) lit += v == 15;
    EXPECT_LT(lit, 101) << "not drawn solid: " << std::hex << pattern;
  }
}

TEST_F(LegendDrawing, TheBoxFitsItsEntriesAtTheTopRight) {
  const std::vector<LegendEntry> entries{{"N(9) gain", 15, solidPattern, LegendMark::Line},
                                         {"N(9) phase", 14, solidPattern, LegendMark::Line},
                                         {"poles", 15, solidPattern, LegendMark::Cross}};
  const LegendBox box = legendBox(entries, 628);
  EXPECT_EQ(box.x1, 627);
  EXPECT_EQ(box.y0, 38);
  EXPECT_EQ(box.y1 - box.y0, 3 * 10 + 3);
  EXPECT_GE(box.x1 - box.x0, 4 + 20 + 4 + 8 * 10);  // the sample and the longest name
  responseCanvas->background = 0;
  drawLegend(responseCanvas, entries, 628);
  EXPECT_EQ(pixel(box.x0, box.y0), plotColours[0]);  // the outline
  EXPECT_EQ(pixel(box.x0 + 10, box.y0 + 5), 15);     // the first sample
  EXPECT_EQ(pixel(box.x0 + 10, box.y0 + 15), 14);    // the second, in its colour
}

TEST_F(LegendDrawing, TextOnABoxIsDarkOnLightAndLightOnDark) {
  EXPECT_EQ(readableTextColour(7), 0);
  EXPECT_EQ(readableTextColour(15), 0);
  EXPECT_EQ(readableTextColour(8), 15);
  EXPECT_EQ(readableTextColour(0), 15);
}

}  // namespace
