// The plot frame read back from a headless screen: grid lines where the
// limits put them, in the colours of their kind, and degenerate limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <string>
#include <vector>

#include "app/core/app.h"
#include "app/core/session.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/fpguard.h"
#include "engine/build.h"
#include "app/core/windows.h"
#include "platform/graphics.h"
#include "app/responses/plot_frame.h"
#include "ui/colours.h"
#include "ui/startup.h"

namespace {

constexpr int right = 600, bottom = 400;

int pixel(int x, int y) {
  const Screen& s = grScreen();
  return s.pixels[static_cast<std::size_t>(y * s.width + x)];
}

class PlotFrame : public ::testing::Test, public App {
 protected:
  void SetUp() override {
    ASSERT_EQ(grInit(0, 0, ""), grOk);
    BuildWindows("", 639, 479);
    plotColours = defaultPlotColours;
    gridOn = true;
  }
  void TearDown() override {
    grClose();
    gridOn = true;
  }
  // Columns of the plot area (41 .. right) holding a grid colour in the row
  // just below the top of the area, which only vertical lines cross.
  std::vector<std::pair<int, int>> verticalLines() {
    std::vector<std::pair<int, int>> lines;
    for (int x = 41; x <= right; ++x) {
      int c = -1;
      for (int y = 19; y < 40 && c < 0; ++y)
        if (pixel(x, y) == plotColours[1] || pixel(x, y) == plotColours[2]) c = pixel(x, y);
      if (c >= 0) lines.push_back({x, c});
    }
    return lines;
  }
  // Rows of the area (18 .. bottom) holding a grid colour near its left edge.
  std::vector<int> horizontalRows() {
    std::vector<int> rows;
    for (int y = 18; y <= bottom; ++y) {
      bool found = false;
      for (int x = 100; x < 110 && !found; ++x) found = pixel(x, y) == plotColours[2];
      if (found) rows.push_back(y);
    }
    return rows;
  }
};

long columnOfLog(Real v, Real lo, Real hi) {
  const Real kx = (right - 40) / std::log(hi / lo);
  return roundToPixel(std::log(v) * kx + 40 - std::log(lo) * kx);
}

TEST_F(PlotFrame, LogarithmicAxisHasNineLinesADecadeAndDecadesInTheirColour) {
  DrawPlotFrame(nullptr, Real(0.1), 1000, -80, 10, right, bottom, true);
  std::vector<std::pair<int, int>> want;
  for (Real s : {Real(0.1), Real(1), Real(10), Real(100)})
    for (int k = (s == Real(0.1) ? 2 : 1); k <= 9; ++k)
      want.push_back({static_cast<int>(columnOfLog(s * k, Real(0.1), 1000)),
                      k == 1 ? plotColours[1] : plotColours[2]});
  EXPECT_EQ(verticalLines(), want);
}

TEST_F(PlotFrame, HorizontalLinesAtTheStepOfTheRange) {
  struct Case {
    Real yMin, yMax;
    std::vector<Real> lines;
  };
  // Steps of 1, 2 or 5 times a power of ten giving 4 to 10 lines, in
  // every build; lines at the limits lie on the frame and are not drawn.
  const Case cases[] = {
      {-80, 10, {-70, -60, -50, -40, -30, -20, -10, 0}},
      {-5, 5, {-4, -3, -2, -1, 0, 1, 2, 3, 4}},
      {-80, 30, {-60, -40, -20, 0, 20}},
      {-1, 1e-3L, {-0.8L, -0.6L, -0.4L, -0.2L, 0}},
      {0.001L, 0.0042L, {0.0015L, 0.002L, 0.0025L, 0.003L, 0.0035L, 0.004L}},
  };
  for (const Case& c : cases) {
    gridOn = true;
    DrawPlotFrame(nullptr, 0, 1, c.yMin, c.yMax, right, bottom, false);
    const Real ky = Real(bottom - 18) / (c.yMin - c.yMax);
    std::vector<int> want;
    for (Real v : c.lines) {
      const int row = static_cast<int>(roundToPixel(v * ky + bottom - c.yMin * ky));
      if (row != bottom) want.push_back(row);  // the bottom axis covers the line at yMin
    }
    std::sort(want.begin(), want.end());
    std::vector<int> got = horizontalRows();
    EXPECT_EQ(got, want) << "y from " << static_cast<double>(c.yMin);
  }
}

TEST_F(PlotFrame, LinearAxisAroundZeroHasALineAtEachUnit) {
  DrawPlotFrame(nullptr, -5, 5, -80, 10, right, bottom, false);
  std::vector<std::pair<int, int>> want;
  for (int v = -4; v <= 4; ++v)
    want.push_back({static_cast<int>(roundToPixel((v + 5) * Real(right - 40) / 10 + 40)), plotColours[2]});
  EXPECT_EQ(verticalLines(), want);
}

TEST_F(PlotFrame, AxesLabelsAndTitleInTheFirstColour) {
  DrawPlotFrame(nullptr, Real(0.2), 5, -80, 10, right, bottom, true);
  EXPECT_EQ(pixel(0, bottom), plotColours[0]);
  EXPECT_EQ(pixel(right, bottom), plotColours[0]);
  EXPECT_EQ(pixel(right + 1, bottom), 0);
  EXPECT_EQ(pixel(40, 18), plotColours[0]);
  EXPECT_EQ(pixel(40, grMaxY()), plotColours[0]);
  EXPECT_EQ(pixel(40, 17), 0);
  int titlePixels = 0;
  for (int x = 1; x < 57; ++x)
    for (int y = 1; y < 9; ++y) titlePixels += pixel(x, y) == plotColours[0];
  EXPECT_GT(titlePixels, 20);  // "KOLP - "
  EXPECT_EQ(grGetX(), 1 + 8 * static_cast<int>(("KOLP - " + circuit.netlistBaseName + " " + numeratorLabel()).size()));
}

// Every label and unit lies outside the plot area, where no curve runs:
// the area holds only the grid.
TEST_F(PlotFrame, LabelsAndUnitsLieOutsideThePlotArea) {
  DrawPlotFrame(nullptr, Real(0.2), 5, -80, 30, right, bottom, true, 0, "Hz", "dB");
  int inside = 0, margins = 0;
  for (int y = 0; y <= bottom + 10; ++y)
    for (int x = 0; x <= right; ++x) {
      const bool area = x > 40 && x < right && y > 18 && y < bottom;
      if (pixel(x, y) == plotColours[0]) (area ? inside : margins) += 1;
    }
  EXPECT_EQ(inside, 0);
  EXPECT_GT(margins, 500);  // the axes, the title, "-80" ... "20", "dB", "1", "Hz"
}

// An empty or reversed range gets no grid, but leaves gridOn to the user:
// the next frame with limits it can scale has its grid again.
TEST_F(PlotFrame, EmptyOrReversedRangeLeavesTheGridForTheNextFrame) {
  const Real ranges[][2] = {{3, 3}, {10, -80}};
  for (const auto& range : ranges) {
    DrawPlotFrame(nullptr, 0, 1, range[0], range[1], right, bottom, false);
    EXPECT_TRUE(gridOn);
    EXPECT_TRUE(horizontalRows().empty());
    DrawPlotFrame(nullptr, 0, 1, -80, 10, right, bottom, false);
    EXPECT_FALSE(horizontalRows().empty());
  }
}

TEST_F(PlotFrame, DegenerateLimitsDrawAFrameWithoutFaulting) {
  const FpTrapsEnabled traps;
  struct Case {
    Real xMin, xMax;
    bool logarithmic;
  };
  const Case cases[] = {
      {2, 2, false}, {2, 2, true}, {-1, 10, true}, {0, 10, true},
      {-10, -1, true}, {5, 1, true}, {1e-300L, 1e300L, false}, {1e15L, 1e15L + 1, false},
  };
  for (const Case& c : cases) {
    gridOn = true;
    DrawPlotFrame(nullptr, c.xMin, c.xMax, -80, 10, right, bottom, c.logarithmic);
    EXPECT_TRUE(gridOn);
    EXPECT_EQ(pixel(40, bottom), plotColours[0]);
    // A logarithmic axis without a usable scale gets no grid at all in this frame.
    if (c.logarithmic && c.xMin <= 0) {
      EXPECT_TRUE(verticalLines().empty());
      EXPECT_TRUE(horizontalRows().empty());
    }
  }
}

}  // namespace

namespace {

// The cursor line over a dotted grid line, in each colour mode: every
// pixel of it differs from the background and from the grid (two pixels
// wide in the 2-colour mode, where one colour cannot), and drawing it
// again gives back the picture under it.
class CursorLine : public ::testing::Test, public App {};

TEST_F(CursorLine, StaysVisibleOverTheGridInEveryMode) {
  const struct {
    int driver, mode;
  } modes[] = {{0, 0}, {1, 0}, {2, 5}};
  for (const auto& m : modes) {
    SCOPED_TRACE(::testing::Message() << "driver " << m.driver << " mode " << m.mode);
    ASSERT_EQ(grInit(m.driver, m.mode, ""), grOk);
    SetColourRolesForMode(grMaxColour());
    ChoosePlotColours(m.driver, grMaxColour());
    const int column = 100, bottom = 150;
    grSetLineStyle(grDottedLine, 0, grNormalWidth);
    grSetColour(plotColours[2]);
    grLine(column, 18, column, bottom);
    grSetLineStyle(grSolidLine, 0, grNormalWidth);
    std::vector<int> before;
    for (int y = 18; y <= bottom; ++y) before.push_back(pixel(column, y));
    drawCursorLine(nullptr, column, bottom);
    const int shown = grMaxColour() == 1 ? column + 1 : column;
    for (int y = 18; y <= bottom; ++y) {
      EXPECT_NE(pixel(shown, y), 0) << "row " << y;
      if (grMaxColour() > 1) {
        EXPECT_NE(pixel(shown, y), plotColours[2]) << "row " << y;
      }
    }
    drawCursorLine(nullptr, column, bottom);
    for (int y = 18; y <= bottom; ++y) EXPECT_EQ(pixel(column, y), before[static_cast<std::size_t>(y - 18)]);
    grClose();
  }
  SetColourRolesForMode(15);
  plotColours = defaultPlotColours;
}

}  // namespace
