// Number texts of the plots: axis limits that keep their values, the
// engineering notation behind them, and the spectrum labels' placement.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/responses/frequency_plot.h"
#include "app/responses/plot_frame_text.h"
#include "engine/build.h"

namespace {

// The ticks of an axis: 4 to 10 lines at steps of 1, 2 or 5 times a power
// of ten, each labelled with the digits that tell it from its neighbours;
// decades of a log axis labelled, all decades alone over a wide range.
TEST(AxisTicks, StepsLabelsAndDecades) {
  struct Case {
    Real low, high;
    bool logarithmic;
    std::string labels;  // the labelled ticks, blank-separated
  };
  const Case cases[] = {
      {-80, 30, false, "-80 -60 -40 -20 0 20"},
      {-80, 10, false, "-80 -70 -60 -50 -40 -30 -20 -10 0 10"},
      {0, 1.5e-3L, false, "0 200u 400u 600u 800u 1m 1.2m 1.4m"},
      {995e-6L, 1.5e-3L, false, "1m 1.1m 1.2m 1.3m 1.4m 1.5m"},
      {-0.5L, 3, false, "-500m 0 500m 1 1.5 2 2.5 3"},
      {1e6L, 1.0001e6L, false, "1M 1.00001M 1.00002M 1.00003M 1.00004M 1.00005M 1.00006M 1.00007M 1.00008M 1.00009M 1.0001M"},
      {10, 50000, true, "10 100 1k 10k"},
      {0.2L, 5, true, "200m 500m 1 2 5"},  // under a decade and a half: 2 and 5 too
      {1000, 1500, true, "1k 1.05k 1.1k 1.15k 1.2k 1.25k 1.3k 1.35k 1.4k 1.45k 1.5k"},  // under a decade
      {1e-3L, 1e9L, true, "10m 1 100 10k 1M 100M"},  // every second decade
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<double>(c.low) << ".." << static_cast<double>(c.high));
    const std::vector<AxisTick> ticks = axisTicks(c.low, c.high, c.logarithmic);
    std::string labels;
    int lines = 0;
    for (const AxisTick& t : ticks) {
      if (t.value > c.low && t.value < c.high) ++lines;
      if (!t.label.empty()) labels += (labels.empty() ? "" : " ") + t.label;
    }
    EXPECT_EQ(labels, c.labels);
    if (!c.logarithmic) {
      EXPECT_GE(lines + 2, 4);
      EXPECT_LE(lines, 10);
    }
  }
  // Decades in their own kind; nine lines a decade over a few decades.
  const std::vector<AxisTick> log = axisTicks(Real(0.1), 1000, true);
  EXPECT_EQ(log.size(), 37u);  // 0.1 .. 0.9, 1 .. 9, 10 .. 90, 100 .. 900, 1000
  EXPECT_TRUE(log[9].decade);
  EXPECT_FALSE(log[10].decade);
  // Nothing for limits no axis can take.
  EXPECT_TRUE(axisTicks(5, 5, false).empty());
  EXPECT_TRUE(axisTicks(-1, 10, true).empty());
  EXPECT_TRUE(axisTicks(0, std::numeric_limits<Real>::infinity(), false).empty());
}

TEST(PlotText, SignificantDigitsAndZoomValues) {
  EXPECT_EQ(significantText(0.0015L, 4), "1.500m");
  EXPECT_EQ(significantText(-7e-3L, 3), "-7.00m");
  EXPECT_EQ(significantText(999.996L, 5), "1.0000k");
  EXPECT_EQ(significantText(123.456L, 4), "123.5");
  EXPECT_EQ(significantText(0, 4), "0");
  // A zoom's limits keep a few digits: what a tenth of a pixel tells.
  const struct {
    Real v, resolution, want;
  } zooms[] = {{-0.99453551912568L, 0.0022L, -0.995L}, {26265.278L, 2.6L, 26265}, {1.23456789e-7L, 1e-10L, 1.235e-7L}};
  for (const auto& z : zooms) EXPECT_NEAR(static_cast<double>(zoomValue(z.v, z.resolution) / z.want), 1, 1e-15);
  EXPECT_EQ(zoomValue(0, 1), 0);
  EXPECT_EQ(zoomValue(3, 0), 3);
}

TEST(PlotText, EngineeringNotationInTheRoomGiven) {
  struct Case {
    Real v;
    int width;
    std::string text;
  };
  const Case cases[] = {
      {0, 5, "0"},
      {500000, 8, "500.000k"},
      {5000000, 8, "5.000M"},
      {-3.3e-6L, 5, "-3.3u"},
      {3.95e-5L, 8, "39.500u"},
      {999.9996L, 8, "1.000k"},  // the carry moves the prefix up
      {1.5e-15L, 8, "1.50E-15"},
      {1.6e-15L, 6, "2E-15"},  // the shortest form, as near as it gets
      {2.5e12L, 8, "2.500E12"},
      {0.25L, 5, "250m"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engineeringText(c.v, c.width), c.text) << static_cast<double>(c.v) << " in " << c.width;
}

TEST(PlotText, LimitLabelsKeepTheirValues) {
  struct Case {
    Real low, high;
    int width, decimals;
    std::string lowText, highText;
  };
  const Case cases[] = {
      // Fixed texts that read well stay as they always were.
      {-80, 10, 5, 1, "-80.0", " 10.0"},
      {Real(0.2), 5, 8, 3, "   0.200", "   5.000"},
      {0, Real(39.5), 8, 3, "   0.000", "  39.500"},
      // Too long for the label: 500000.000 and 5000000.000.
      {0, 500000, 8, 3, "       0", "    500k"},
      {10, 5000000, 8, 3, "      10", "      5M"},
      // Reading 0.000 for a value that is not 0: the transient's time axis at 1 MHz.
      {0, Real(3.95e-5L), 8, 3, "       0", "   39.5u"},
      {Real(1e-6L), Real(2e-6L), 5, 1, "   1u", "   2u"},
      // Two limits the fixed text cannot tell apart.
      {Real(0.01L), Real(0.04L), 5, 1, "  10m", "  40m"},
      {Real(1e6L), Real(1.0001e6L), 8, 3, "      1M", " 1.0001M"},
      {Real(1.00001e6L), Real(1.00002e6L), 8, 3, "1.00001M", "1.00002M"},
      {Real(1.000001e6L), Real(1.000002e6L), 8, 3, "  1.000M", "  1.000M"},  // closer than 8 characters tell
  };
  for (const Case& c : cases) {
    const LimitTexts t = limitTexts(c.low, c.high, c.width, c.decimals);
    EXPECT_EQ(t.low, c.lowText) << static_cast<double>(c.low);
    EXPECT_EQ(t.high, c.highText) << static_cast<double>(c.high);
  }
}

TEST(PlotText, ReadoutValuesLeaveFixedTextOnlyWhenItLosesTheValue) {
  EXPECT_EQ(valueText(Real(0.4706), 10, 4), "    0.4706");
  EXPECT_EQ(valueText(Real(123.456), 8, 5), "123.45600");  // a little wider, as ever
  EXPECT_EQ(valueText(Real(2.5e-6L), 9, 5), "   2.500u");
  EXPECT_EQ(valueText(Real(1e30L), 8, 4), "1.000E30");
  EXPECT_EQ(valueText(0, 8, 5), " 0.00000");
  EXPECT_EQ(valueText(Real(0.002088L), 8, 4), "  2.088m");  // not 0.0021
  EXPECT_EQ(valueText(Real(0.0120L), 8, 4), "  0.0120");
}

TEST(PlotText, RangesAPlotCanBeDrawnOver) {
  EXPECT_TRUE(plotRangeUsable(-80, 10));
  EXPECT_FALSE(plotRangeUsable(10, -80));
  EXPECT_FALSE(plotRangeUsable(3, 3));
  EXPECT_FALSE(plotRangeUsable(0, std::numeric_limits<Real>::infinity()));
  EXPECT_FALSE(plotRangeUsable(std::numeric_limits<Real>::quiet_NaN(), 1));
}

TEST(PlotText, FittedTextTakesTheFirstThatFits) {
  const std::vector<std::string> choices{"KOLP - biquad N(9)", "biquad N(9)", "N(9)"};
  EXPECT_EQ(fittedText(choices, 300), "KOLP - biquad N(9)");
  EXPECT_EQ(fittedText(choices, 100), "biquad N(9)");
  EXPECT_EQ(fittedText(choices, 40), "N(9)");
  EXPECT_EQ(fittedText(choices, 24), "N(9");
}

// Labels beside their lines, clear of each other and of the texts taken.
TEST(PlotText, ValueBoxesFindTheNearestFreePlace) {
  const LegendBox area{41, 18, 600, 400};
  std::vector<LegendBox> taken;
  auto place = [&](int column, int row) {
    const std::optional<LegendBox> b = placeValueBox(column, row, 55, 21, area, taken);
    if (b) taken.push_back(*b);
    return b;
  };
  EXPECT_EQ(place(100, 200), (LegendBox{101, 200, 155, 220}));
  // A neighbour: moved down just below the first (the nearer side at the same distance).
  EXPECT_EQ(place(110, 200), (LegendBox{111, 221, 165, 241}));
  // At the right edge the box goes left of the line.
  EXPECT_EQ(place(590, 100), (LegendBox{535, 100, 589, 120}));
  // Near the bottom it rises so as not to cover the axis labels below.
  EXPECT_EQ(place(300, 395), (LegendBox{301, 380, 355, 400}));
  // No room at all: no label.
  EXPECT_FALSE(placeValueBox(300, 100, 55, 21, {41, 18, 60, 30}, {}).has_value());
  for (std::size_t i = 0; i < taken.size(); ++i)
    for (std::size_t j = i + 1; j < taken.size(); ++j) {
      const LegendBox& a = taken[i];
      const LegendBox& b = taken[j];
      EXPECT_TRUE(a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0) << i << " and " << j;
    }
}

}  // namespace
