// The transient plot's scales, cursor and readout, its canvas keys as the
// event loop delivers them, and the group canvas's selection rules, on the
// headless screen.
#include <gtest/gtest.h>

#include "app/core/app.h"
#include "small_store.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/core/session.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/windows.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "engine/reports/references.h"
#include "app/responses/actions.h"
#include "engine/responses/arrays.h"
#include "app/responses/groups_canvas.h"
#include "app/responses/plot_frame.h"
#include "app/responses/program.h"
#include "engine/responses/transient.h"
#include "app/responses/transient_actions.h"
#include "app/responses/transient_plot.h"
#include "ui/colours.h"
#include "ui/events.h"
#include "ui/pointer.h"
#include "ui/startup.h"
#include "ui/windows.h"

namespace {

// The canvas of the "Transient Response" window: 309 x 212.
constexpr int canvasWidth = 309, canvasHeight = 212;

class TransientScales : public ::testing::Test, public App {};

TEST_F(TransientScales, RowsAndColumns) {
  struct Case {
    Real vmin, vmax;
    int steps;
    std::vector<std::pair<Real, int>> rows;     // voltage, row
    std::vector<std::pair<int, int>> columns;   // sample, column
  };
  // Halves: 200.5 goes to even in kolp and kolpx, away from zero in kolps.
  const int half = halvesAwayFromZero ? 201 : 200;
  const Case cases[] = {
      // The defaults: 183 rows for 4 V, 0 V at row 155.25.
      {-1, 3, 79, {{3, 18}, {-1, 201}, {0, 155}, {0.5L, 132}, {10, 18}, {-5, 201}}, {{0, 40}, {1, 43}, {79, 307}}},
      // An inverted range turns the plot upside down.
      {3, -1, 79, {{3, 201}, {-1, 18}, {0, 64}}, {{40, 175}}},
      {0, 183, 400, {{0.5L, half}, {1.5L, 200}, {183, 18}}, {{1, 41}, {2, 41}, {3, 42}, {400, 307}}},
      // Far beyond the range, even at the stored type's limit, the rows stay on the plot.
      {-1, 1, 1, {{std::numeric_limits<StoredReal>::max(), 18}, {-std::numeric_limits<StoredReal>::max(), 201}},
       {{1, 307}}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(computeTransientScales(canvasWidth, canvasHeight, c.vmin, c.vmax, c.steps, transientPlot.scales))
        << c.vmin << " " << c.vmax;
    EXPECT_EQ(transientPlot.scales.plotRight, 307);
    EXPECT_EQ(transientPlot.scales.plotBottom, 201);
    for (auto [v, row] : c.rows) EXPECT_EQ(VoltToRow(v), row) << c.vmin << ".." << c.vmax << " at " << v;
    for (auto [k, column] : c.columns) EXPECT_EQ(SampleColumn(k), column) << c.steps << " steps, sample " << k;
  }
}

// Ranges that give no 32-bit scale are refused, with the traps of the
// program enabled, and leave the scales in force as they were.
TEST_F(TransientScales, UnusableRangesAreRefused) {
  const Real largest = std::numeric_limits<Real>::max();
  const Real cases[][2] = {{1, 1}, {0, 1e-40L}, {-1e50L, 1e50L}, {-largest, largest}, {largest, largest / 2}};
  ASSERT_TRUE(computeTransientScales(canvasWidth, canvasHeight, -1, 3, 79, transientPlot.scales));
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
  for (const auto& c : cases) {
    EXPECT_FALSE(computeTransientScales(canvasWidth, canvasHeight, c[0], c[1], 79, transientPlot.scales)) << c[0];
  }
  Real dt = 0, end = 0;
  const Real frequencies[] = {0, 1e305L, std::numeric_limits<Real>::denorm_min()};
  for (Real fs : frequencies) EXPECT_FALSE(computeTransientTime(fs, 2, 400, dt, end)) << fs;
  fedisableexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(VoltToRow(0), 155);
  ASSERT_TRUE(computeTransientTime(1, 2, 79, dt, end));
  EXPECT_EQ(dt, 0.5L);
  EXPECT_EQ(end, 39.5L);
  ASSERT_TRUE(computeTransientTime(-4, 1, 10, dt, end));
  EXPECT_EQ(end, -2.5L);
}

class TransientCursor : public ::testing::Test, public App {};

TEST_F(TransientCursor, ColumnToSampleAndReadout) {
  ASSERT_TRUE(computeTransientScales(canvasWidth, canvasHeight, -1, 3, 79, transientPlot.scales));
  const int cases[][3] = {{40, 79, 0}, {0, 79, 0}, {74, 79, 10}, {50, 79, 3}, {307, 79, 79}, {1000, 79, 79},
                          {300, 30, 30}};
  for (const auto& c : cases) EXPECT_EQ(SampleAtColumn(c[0], c[1]), c[2]) << "column " << c[0];
  // A canvas too narrow for a plot area: no division by its zero scale.
  ASSERT_TRUE(computeTransientScales(42, canvasHeight, -1, 3, 79, transientPlot.scales));
  EXPECT_EQ(SampleAtColumn(100, 79), 0);

  struct Reading {
    int index, phases;
    double t, vo, vi;
    const char* text;
  };
  const Reading readings[] = {
      // Units on every value, prefixes where they fit, five digits.
      {3, 2, 1.5, -0.007, -0.7, "t:1.5000 s  phase:2  Vo:-7.0000m V  Vi:-700.00m V"},
      {4, 3, 2, 123.456, 1, "t:2.0000 s  phase:2  Vo:123.46 V  Vi:1.0000 V"},
      {0, 1, 0, 0, 0, "t:0 s  phase:1  Vo:0 V  Vi:0 V"},
      {5, 2, 200e-6, 999.996, 1e-9, "t:200.00u s  phase:2  Vo:1.0000k V  Vi:1.0000n V"},
  };
  for (const Reading& r : readings) {
    timeSamples[r.index] = r.t;
    outputSamples[r.index] = r.vo;
    inputSamples[r.index] = r.vi;
    EXPECT_EQ(transientReadout(r.index, r.phases), r.text);
  }
}

TEST(GroupCells, PlacesAndPointerRule) {
  EXPECT_EQ(groupColumnsFor(309), 5);
  EXPECT_EQ(groupColumnsFor(120), 2);
  EXPECT_EQ(groupColumnsFor(59), 1);
  EXPECT_EQ(groupColumnsFor(0), 1);
  const int cells[][4] = {{1, 5, 1, 0}, {5, 5, 241, 0}, {6, 5, 1, 8}, {12, 5, 61, 16}, {3, 1, 1, 16}};
  for (const auto& c : cells) {
    const GroupCell cell = groupCellOf(c[0], c[1]);
    EXPECT_EQ(cell.x, c[2]) << c[0];
    EXPECT_EQ(cell.y, c[3]) << c[0];
  }
  // x, y, columns, elements -> element (0 for none).
  const int pointers[][5] = {
      {65, 1, 5, 11, 2},    {5, 9, 5, 11, 1},   {0, 0, 5, 11, 1},   {299, 0, 5, 11, 5},
      {300, 0, 5, 11, 0},   {0, 11, 5, 11, 6},  {0, 19, 5, 11, 11}, {60, 19, 5, 11, 0},
      {0, 19, 1, 3, 3},     {0, 27, 1, 3, 0},   {10, 5, 5, 0, 0},
  };
  for (const auto& p : pointers) EXPECT_EQ(groupElementAt(p[0], p[1], p[2], p[3]), p[4]) << p[0] << "," << p[1];
}

// The program's screen with its windows, a circuit in the store and the
// "Transient Response" window plotted in front.
class OnScreen : public ::testing::Test, public App {
 protected:
  void SetUp() override {
    memoryInit(0);
    keyClear();
    keySetShiftState(0);
    mouseSetPresent(true);
    InitGraphics(0, 0);
    BuildWindows("", grMaxX(), grMaxY());
    while (deleteTransientReference(programSession.references) != 0) {
    }
    circuit = Circuit{};
    circuit.netlistBaseName = "lowpass";
    circuit.nodeCount = 3;
    circuit.phaseCount = 2;
    flags = ValidityFlags{};
    flags.netlistRead = flags.analysisMade = true;
    loadSmallStore(*this);
    transient = TransientState{};
    gridOn = true;
  }
  void TearDown() override {
    while (deleteTransientReference(programSession.references) != 0) {
    }
    ResetObjects();
    grClose();
    keyClear();
  }
  // Plots as "Plot" does and puts the pointer on the canvas.
  void plot() {
    transientPlotAction(transientPlotButton);
    MovePointer(450, 400);
  }
  // A key through the event loop's dispatch, the pointer on the canvas.
  void key(int ch, int scan = 0) {
    keyPush({static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(scan)});
    DispatchEvent(WaitEvent());
  }
  void pointerEvent(int code, int buttons, int x) {
    toolkit.eventCode = code;
    toolkit.eventButtons = buttons;
    toolkit.eventX = x;
    toolkit.eventY = 100;
    InvokeProcedure(bind<&App::TransientEvent>(*this), transientCanvas);
  }
  int screenPixel(int x, int y) {
    const Screen& screen = grScreen();
    return screen.pixels[static_cast<std::size_t>(y * screen.width + x)];
  }
  // A pixel of the canvas interior, in its own coordinates.
  int canvasPixel(int x, int y) { return screenPixel(transientFrame->x + 6 + x, transientFrame->y + 23 + y); }
};

constexpr int up = 72, down = 80, left = 75, right = 77;

// Many samples to a column: each column keeps the extremes of its samples,
// a one-sample spike included; the columns run left to right without gaps.
TEST(TransientColumns, EveryColumnKeepsItsExtremes) {
  struct Case {
    const char* what;
    int count;
    float colScale;
    std::vector<std::pair<int, double>> spikes;  // sample, value
  };
  const Case cases[] = {
      {"10^5 samples on 267 columns", 100001, 267.0f / 100000, {{12345, 7}, {54321, -9}, {100000, 3}, {0, -2}}},
      {"10^6 samples", 1000001, 267.0f / 1000000, {{1, 5}, {777777, -4}, {999999, 6}}},
      {"fewer samples than columns", 11, 26.7f, {{3, 2}, {10, -1}}},
  };
  for (const Case& c : cases) {
    std::vector<StoredReal> v(static_cast<std::size_t>(c.count));
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = std::sin(static_cast<double>(k) * 1e-4);
    for (const auto& [k, value] : c.spikes) v[static_cast<std::size_t>(k)] = value;
    const std::vector<ColumnExtent> columns = columnExtents(v, c.colScale);
    ASSERT_FALSE(columns.empty()) << c.what;
    EXPECT_EQ(columns.front().column, 40) << c.what;
    EXPECT_EQ(columns.back().column, 307) << c.what;
    // One column per sample when they are few, every column when many.
    const bool dense = c.count > 268;
    EXPECT_EQ(columns.size(), dense ? std::size_t{268} : v.size()) << c.what;
    for (std::size_t i = 1; i < columns.size(); ++i) {
      ASSERT_GT(columns[i].column, columns[i - 1].column) << c.what << ", column " << i;
      if (dense) {
        ASSERT_EQ(columns[i].column, columns[i - 1].column + 1) << c.what << ", column " << i;
      }
    }
    for (const auto& [k, value] : c.spikes) {
      // The column of sample k: k x scale + 40, to the nearest pixel.
      const double x = k * static_cast<double>(c.colScale) + 40;
      const int column = static_cast<int>(std::floor(x + 0.5));
      ASSERT_NE(std::fabs(x - std::floor(x) - 0.5), 0.0) << "a case with no halves";
      const auto it = std::find_if(columns.begin(), columns.end(),
                                   [&](const ColumnExtent& e) { return e.column == column; });
      ASSERT_NE(it, columns.end()) << c.what << ", sample " << k;
      EXPECT_EQ(value > 0 ? it->high : it->low, value) << c.what << ", sample " << k;
    }
    const double most = *std::max_element(v.begin(), v.end()), least = *std::min_element(v.begin(), v.end());
    double high = -1e300, low = 1e300;
    for (const ColumnExtent& e : columns) {
      high = std::max(high, e.high);
      low = std::min(low, e.low);
      EXPECT_TRUE(e.low <= e.first && e.first <= e.high && e.low <= e.last && e.last <= e.high) << c.what;
    }
    EXPECT_EQ(high, most) << c.what;
    EXPECT_EQ(low, least) << c.what;
    EXPECT_EQ(columns.front().first, v.front()) << c.what;
    EXPECT_EQ(columns.back().last, v.back()) << c.what;
  }
  // A lost value is drawn as 0.
  const std::vector<StoredReal> lost{1, std::numeric_limits<double>::quiet_NaN(), 2};
  const std::vector<ColumnExtent> columns = columnExtents(lost, 0.1f);
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(columns[0].low, 0);
  EXPECT_EQ(columns[0].high, 2);
}

TEST_F(OnScreen, TransientKeys) {
  struct Step {
    int ch, scan;
  };
  struct Case {
    const char* what;
    std::vector<Step> keys;
    Real vmin, vmax;
    int steps, cursor;
    bool grid;
  };
  const Case cases[] = {
      {"R doubles the steps", {{'r', 0}}, -1, 3, 158, 0, true},
      {"A halves them", {{'A', 0}}, -1, 3, 39, 0, true},
      // 400 is the most in the small programs; kolp plots 632 steps.
      {"a doubled 632 is plotted within the limit", {{'R', 0}, {'r', 0}, {'R', 0}}, -1, 3,
       std::min(632, maxLongTransientSteps), 0, true},
      {"halving 1 gives 0, plotted as 1", std::vector<Step>(7, Step{'a', 0}), -1, 3, 1, 0, true},
      {"+ halves the range from the bottom", {{'+', 0}}, -1, 1, 79, 0, true},
      {"- doubles it back", {{'+', 0}, {'-', 0}}, -1, 3, 79, 0, true},
      {"Up moves the range up by a quarter", {{0, up}}, 0, 4, 79, 0, true},
      {"Down moves it down", {{0, down}, {0, down}}, -3, 1, 79, 0, true},
      {"G switches the grid off", {{'g', 0}}, -1, 3, 79, 0, false},
      {"and on", {{'G', 0}, {'g', 0}}, -1, 3, 79, 0, true},
      {"Right and Left move the cursor", {{0, right}, {0, right}, {0, right}, {0, left}}, -1, 3, 79, 2, true},
      {"Left stops at sample 0", {{0, left}}, -1, 3, 79, 0, true},
      {"a replot takes the cursor back to 0", {{0, right}, {'+', 0}}, -1, 1, 79, 0, true},
      {"other keys only show the cursor", {{'x', 0}, {0, 59}}, -1, 3, 79, 0, true},
  };
  for (const Case& c : cases) {
    minVoltageField->realValue = -1;
    maxVoltageField->realValue = 3;
    phaseStepsField->intValue = 79;
    gridOn = true;
    flags.transientValid = false;
    plot();
    ASSERT_EQ(toolkit.topWindow, transientFrame);
    for (const Step& s : c.keys) key(s.ch, s.scan);
    EXPECT_EQ(TakeSecondCode(), -1) << c.what << ": the canvas takes an extended key's second code";
    EXPECT_EQ(minimumVoltage(), c.vmin) << c.what;
    EXPECT_EQ(maximumVoltage(), c.vmax) << c.what;
    EXPECT_EQ(phaseStepsParameter(), c.steps) << c.what;
    EXPECT_EQ(transientPlot.cursorIndex, c.cursor) << c.what;
    EXPECT_EQ(gridOn, c.grid) << c.what;
    EXPECT_TRUE(flags.transientValid) << c.what;
    EXPECT_EQ(transient.lastSample, c.steps) << c.what;
  }
  EXPECT_EQ(logContents(), "");

  // Without a valid transient the canvas ignores every key.
  transientParameterChanged(amplitudeField);
  key('r');
  key('+');
  EXPECT_EQ(phaseStepsParameter(), 79);
  EXPECT_EQ(maximumVoltage(), 3);
}

TEST_F(OnScreen, CursorStopsAtTheSampleReachedAndFollowsTheMiddleButton) {
  int polls = 0;
  setProgramKeyQuery([&] { return polls++ == 3; });
  plot();
  setProgramKeyQuery(nullptr);
  ASSERT_EQ(transient.sampleIndex, 3);
  for (int i = 0; i < 6; ++i) key(0, right);
  EXPECT_EQ(transientPlot.cursorIndex, 3);

  plot();  // computes the rest
  ASSERT_EQ(transient.lastSample, 79);
  const int column = SampleColumn(10);
  const int before = canvasPixel(column, 100);
  pointerEvent(1004, 4, 74);  // middle press
  EXPECT_EQ(transientPlot.cursorIndex, 10);
  EXPECT_EQ(transientPlot.cursorColumn, column);
  EXPECT_NE(canvasPixel(column, 100), before);
  pointerEvent(257, 4, 1000);  // dragged beyond the last sample
  EXPECT_EQ(transientPlot.cursorIndex, 79);
  EXPECT_EQ(canvasPixel(column, 100), before) << "the old cursor line is erased";
  pointerEvent(257, 5, 74);   // left and middle
  pointerEvent(1001, 1, 74);  // left
  pointerEvent(256, 0, 74);   // a plain move
  EXPECT_EQ(transientPlot.cursorIndex, 79);
}

// A long run in kolp (more samples than columns): the output that swings
// from one side to the other within each column is drawn from the highest
// to the lowest sample there, not by one sample of each column.
TEST_F(OnScreen, LongRunShowsBothSidesOfEveryColumn) {
  if (maxLongTransientSteps <= maxTransientSteps) GTEST_SKIP() << "a program of 400 steps at most";
  // H = w/(z + 0.9999): a step answered by an alternation around 0.5 that
  // decays over the whole run.
  store.denominator.coef[0] = 0.9999L;
  transientPlotSetting->value = 2;  // the output alone
  gridOn = false;
  minVoltageField->realValue = -1;
  maxVoltageField->realValue = 2;
  phaseStepsField->intValue = 100000;
  plot();
  ASSERT_EQ(transient.lastSample, 100000);
  const TransientView samples = transientView(transient);
  const int background = transientCanvas->background;
  int checked = 0;
  for (int column : {45, 100, 170, 250, 300}) {
    double high = -1e300, low = 1e300;
    for (std::size_t k = 0; k < samples.output.size(); ++k) {
      if (SampleColumn(static_cast<int>(k)) != column) continue;
      high = std::max(high, samples.output[k]);
      low = std::min(low, samples.output[k]);
    }
    ASSERT_LT(low, high) << column;
    // Phase 1 samples are 0 and phase 2 ones swing above 0.5 and below it.
    ASSERT_LE(low, 0.0) << column;
    for (int row = VoltToRow(high); row <= VoltToRow(low); ++row)
      ASSERT_NE(canvasPixel(column, row), background) << "column " << column << ", row " << row;
    EXPECT_EQ(canvasPixel(column, VoltToRow(high) - 2), background) << column;
    ++checked;
  }
  EXPECT_EQ(checked, 5);
  // The cursor reaches the last sample and reads it from the long run.
  pointerEvent(1004, 4, 1000);
  EXPECT_EQ(transientPlot.cursorIndex, 100000);
  EXPECT_NE(canvasRecord(transientCanvas).readout.find("t:50.00ks p:1"), std::string::npos)
      << canvasRecord(transientCanvas).readout;
}

// A run stopped by a key shows the samples so far; the next plot draws
// them from the store and computes the rest, ending with the same picture
// as a run that was never stopped.
TEST_F(OnScreen, StoppedRunResumesToTheSamePicture) {
  auto canvasPixels = [this] {
    std::vector<int> pixels;
    for (int y = 18; y <= transientPlot.scales.plotBottom; ++y)
      for (int x = 40; x <= transientPlot.scales.plotRight; ++x) pixels.push_back(canvasPixel(x, y));
    return pixels;
  };
  plot();
  const std::vector<int> whole = canvasPixels();
  transientParameterChanged(amplitudeField);
  int polls = 0;
  setProgramKeyQuery([&] { return polls++ == 30; });
  plot();
  setProgramKeyQuery(nullptr);
  ASSERT_EQ(transient.lastSample, 30);
  EXPECT_NE(canvasPixels(), whole);
  // A stored sample is drawn again, not recomputed.
  ASSERT_EQ(outputSamples[2], 0);
  outputSamples[2] = 1.75;
  plot();
  EXPECT_EQ(transient.lastSample, 79);
  EXPECT_NE(canvasPixels(), whole);
  outputSamples[2] = 0;
  plot();
  EXPECT_EQ(canvasPixels(), whole);
}

// A response that saturates at the stored type's range, extreme limits and
// keys that would overflow them: the program's traps stay quiet, the limits
// unchanged, the refusals in the log.
TEST_F(OnScreen, ExtremeValuesNeverTrap) {
  store.denominator.coef[0] = -1e12;
  amplitudeField->realValue = 1e300L;
  const Real largest = std::numeric_limits<Real>::max();
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
  plot();
  const int computed = transient.lastSample;
  // The plot of these limits is refused; its samples stay valid, so the
  // keys still work on them.
  const Real big = largest / 1.1L;
  maxVoltageField->realValue = big;
  key('-');
  OpenWindow(transientFrame);
  key(0, up);
  OpenWindow(transientFrame);
  key(0, right);
  fedisableexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(computed, 79);
  EXPECT_EQ(maximumVoltage(), big);
  EXPECT_EQ(minimumVoltage(), -1);
  EXPECT_EQ(transientPlot.cursorIndex, 1);
  EXPECT_EQ(logContents(), "* Invalid voltage range\r\n* Invalid voltage range\r\n");
}

TEST_F(OnScreen, ReferencesAreDrawnUpToTheirLength) {
  plot();
  TransientReference reference;
  reference.lastSample = 30;
  reference.sampleAndHold = false;
  reference.output.fill(-0.8);
  ASSERT_EQ(saveTransientReference(programSession.references, reference), 1);
  transientPlotSetting->value = 2;  // input not shown
  gridOn = false;
  plot();
  gridOn = true;
  // Reference 1 in its own colour, apart from the live curves' and the
  // grid's, a vertical line from 0 V down to -0.8 V at each of its samples
  // (where the output, between 0 and 2 V, does not cover it), and nothing
  // of it beyond.
  const int colour = referenceStyle(1).gainColour;
  EXPECT_EQ(colour, plotColours[7]);
  for (std::size_t other : {0u, 1u, 2u, 6u}) EXPECT_NE(colour, plotColours[other]);
  EXPECT_EQ(canvasPixel(SampleColumn(30), VoltToRow(-0.5L)), colour);
  EXPECT_EQ(canvasPixel(SampleColumn(31), VoltToRow(-0.5L)), transientCanvas->background);
}

class GroupCanvas : public OnScreen {
 protected:
  void SetUp() override {
    OnScreen::SetUp();
    circuit.elementCount = 11;
    for (int e = 1; e <= 11; ++e) {
      circuit.elements[static_cast<std::size_t>(e)].name = "E" + std::to_string(e);
      circuit.elements[static_cast<std::size_t>(e)].selected = e == 3;
    }
    currentGroupLetter = '*';
    OpenWindow(sensitivityFrame);
    flags.frequencyResponseValid = true;
  }
  void event(int code, int buttons, int x = 0, int y = 0) {
    toolkit.eventCode = code;
    toolkit.eventButtons = buttons;
    toolkit.eventX = x;
    toolkit.eventY = y;
    InvokeProcedure(bind<&App::GroupsEvent>(*this), groupsCanvas);
  }
  // Whether the letter cell of element e shows anything.
  bool cellDrawn(int e) {
    const GroupCell cell = groupCellOf(e, groupColumns);
    const int left = sensitivityFrame->x + 5 + groupsCanvas->x + 1,
              top = sensitivityFrame->y + 22 + groupsCanvas->y + 1;
    for (int y = cell.y + 2; y <= cell.y + 9; ++y)
      for (int x = cell.x; x <= cell.x + 5; ++x)
        if (screenPixel(left + x, top + y) != groupsCanvas->background) return true;
    return false;
  }
  const Element& element(int e) { return circuit.elements[static_cast<std::size_t>(e)]; }
};

TEST_F(GroupCanvas, LettersAndSelection) {
  ASSERT_EQ(groupColumns, 5);
  EXPECT_TRUE(cellDrawn(3));
  EXPECT_FALSE(cellDrawn(2));
  // Lower-case letters and '*' choose the letter; nothing else does.
  event('c', 0);
  event('C', 0);
  event('?', 0);
  EXPECT_EQ(currentGroupLetter, 'c');
  EXPECT_TRUE(flags.frequencyResponseValid) << "a letter alone changes no element";

  event(1001, 1, 65, 1);  // left press on element 2
  EXPECT_TRUE(element(2).selected);
  EXPECT_EQ(element(2).group, 'c');
  EXPECT_TRUE(cellDrawn(2));
  EXPECT_FALSE(flags.frequencyResponseValid);

  flags.frequencyResponseValid = true;
  event('*', 0);
  event(257, 1, 125, 12);  // dragged onto element 8
  EXPECT_EQ(element(8).group, '*');
  EXPECT_TRUE(element(8).selected);
  event(1002, 2, 65, 1);  // right press: deselected, letter cell cleared
  EXPECT_FALSE(element(2).selected);
  EXPECT_FALSE(cellDrawn(2));
  EXPECT_EQ(element(2).group, 'c') << "deselecting keeps the group";
  event(1013, 3, 125, 12);  // both buttons deselect too
  EXPECT_FALSE(element(8).selected);
  EXPECT_FALSE(flags.frequencyResponseValid);

  // Beyond the last column or element, releases and plain moves: nothing.
  flags.frequencyResponseValid = true;
  event(1001, 1, 305, 1);
  event(1001, 1, 65, 20);
  event(1010, 0, 5, 1);
  event(256, 0, 5, 1);
  EXPECT_FALSE(element(1).selected);
  EXPECT_TRUE(flags.frequencyResponseValid);

  // Nothing at all while no netlist is read.
  flags.netlistRead = false;
  event('z', 0);
  event(1001, 1, 5, 1);
  EXPECT_EQ(currentGroupLetter, '*');
  EXPECT_FALSE(element(1).selected);
  EXPECT_TRUE(flags.frequencyResponseValid);
}

}  // namespace
