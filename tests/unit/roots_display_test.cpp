// The poles-and-zeros plot: its scales, the marks of roots inside and
// outside the view, the nearest root, the view changes of keys and band,
// and the canvas's events seen as changes of the view fields and flags.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/core/app.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/program.h"
#include "app/core/session.h"
#include "app/core/windows.h"
#include "platform/input.h"
#include "app/responses/plot_frame.h"
#include "app/roots/actions.h"
#include "app/roots/display.h"
#include "engine/roots/rootfinder.h"
#include "ui/events.h"
#include "ui/pointer.h"

namespace {

// The canvas of the "Poles and Zeros" window (319 x 239) once drawn.
constexpr int canvasWidth = 309;
constexpr int canvasHeight = 212;

TEST(RootsScales, ViewsAndAspects) {
  struct Case {
    RootsView view;
    Real aspect;
    bool usable;
    float kx, cx, ky, cy;
    Real rightEdge;
  };
  const std::vector<Case> cases = {
      // The default view: 183 rows for 4 units.
      {{-2, -2, 4}, 1, true, 45.75f, 131.5f, -45.75f, 109.5f, Real(-2) + Real(267) / Real(45.75)},
      // Pixels twice as tall as wide: twice the columns per unit.
      {{-2, -2, 4}, 2, true, 91.5f, 223.0f, -45.75f, 109.5f, Real(-2) + Real(267) / Real(91.5)},
      {{0.5, -0.25, 0.5}, 1, true, 366.0f, -143.0f, -366.0f, 109.5f, Real(0.5) + Real(267) / Real(366)},
      // What cannot be drawn: a negative height (it would mirror the plot), no height, a height so small or so large
      // that a factor leaves the floats, limits far out, no aspect.
      {{-2, -2, -4}, 1, false, 0, 0, 0, 0, 0},
      {{-2, -2, 0}, 1, false, 0, 0, 0, 0, 0},
      {{-2, -2, 1e-40L}, 1, false, 0, 0, 0, 0, 0},
      {{-2, -2, 1e35L}, 1, false, 0, 0, 0, 0, 0},
      {{1e31L, -2, 4}, 1, false, 0, 0, 0, 0, 0},
      {{-2, -1e29L, 1e-5L}, 1, false, 0, 0, 0, 0, 0},
      {{1e20L, 1e20L, 1}, 1, false, 0, 0, 0, 0, 0},  // the height is lost against the limits
      // A millionth high about 0.5: cx = -9E+7, where floats miss pixels.
      {{0.5, 0, 1e-6L}, 1, false, 0, 0, 0, 0, 0},
      // Near 0 a deep zoom is fine.
      {{-1e-20L, -1e-20L, 2e-20L},
       1,
       true,
       9.15e21f,
       131.5f,
       -9.15e21f,
       109.5f,
       Real(-1e-20L) + Real(267) / Real(9.15e21L)},
      {{-2, -2, 4}, 0, false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.view.realMinimum << " " << c.view.imagMinimum << " " << c.view.height
                                      << " aspect " << c.aspect);
    const RootsScales s = rootsScales(c.view, canvasWidth, canvasHeight, c.aspect);
    EXPECT_EQ(s.plotRight, 307);
    EXPECT_EQ(s.plotBottom, 201);
    ASSERT_EQ(s.usable, c.usable);
    EXPECT_FLOAT_EQ(s.kx, c.kx);
    EXPECT_FLOAT_EQ(s.cx, c.cx);
    EXPECT_FLOAT_EQ(s.ky, c.ky);
    EXPECT_FLOAT_EQ(s.cy, c.cy);
    EXPECT_NEAR(static_cast<double>(s.rightEdge), static_cast<double>(c.rightEdge), 1e-6);
  }
}

TEST(RootsScales, DefaultUnitCircleSpansTheMiddleHalf) {
  const RootsScales s = rootsScales(RootsView{}, canvasWidth, canvasHeight, 1);
  // Rows of im = 1 and im = -1, and the plot's 18..plotBottom.
  const Real top = 1 * s.ky + s.cy, bottom = -1 * s.ky + s.cy;
  EXPECT_FLOAT_EQ(static_cast<float>(bottom - top), static_cast<float>((s.plotBottom - 18) / 2.0));
  EXPECT_FLOAT_EQ(static_cast<float>(top - 18), static_cast<float>((s.plotBottom - 18) / 4.0));
}

TEST(RootsMarkers, InsideRoundedOutsideOnTheBorder) {
  const RootsScales s = rootsScales(RootsView{}, canvasWidth, canvasHeight, 1);
  struct Case {
    Complex root;
    PixelPosition at;
  };
  const std::vector<Case> cases = {
      {{0, 0}, {132, 110}},          // 131.5 and 109.5
      {{1, 0}, {177, 110}},          // 177.25
      {{-1, 1}, {86, 64}},           // 85.75 and 63.75
      {{-2, -2}, {40, 201}},         // the corner itself
      {{10, 10}, {307, 18}},         // beyond the right and the top
      {{-3, -2.1L}, {40, 201}},      // beyond the left and the bottom
      {{1e30L, -1e30L}, {307, 201}},
      {{-1e300L, 1e300L}, {40, 18}},  // never multiplied out
      {{1, 1e-12L}, {177, 109}},     // plotted at its true place, just above the axis
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.root.re << " " << c.root.im);
    EXPECT_EQ(markerPosition(s, c.root), c.at);
  }
  // A far view keeps every mark on its border too.
  const RootsScales far = rootsScales(RootsView{1e4L, 1e4L, 1}, canvasWidth, canvasHeight, 1);
  ASSERT_TRUE(far.usable);
  EXPECT_EQ(markerPosition(far, Complex{0, 0}), (PixelPosition{40, 201}));
}

RootSet rootSet(std::vector<Complex> roots) {
  RootSet set;
  set.count = static_cast<int>(roots.size());
  for (std::size_t i = 0; i < roots.size(); ++i) set.root[i + 1] = roots[i];
  return set;
}

// Six zeros at the origin are one mark counted 6; roots beyond the view
// are pinned marks that say which way they lie, apart from those inside.
TEST(RootsMarks, CoincidentRootsCountedAndPinnedRootsToldApart) {
  const RootsScales s = rootsScales(RootsView{}, canvasWidth, canvasHeight, 1);
  std::vector<Complex> roots(6, Complex{0, 0});
  roots.push_back({-3, 0});     // left of the view, on the row of 0
  roots.push_back({0.5L, 5});   // above it
  roots.push_back({10, -10});   // beyond a corner
  roots.push_back({-2, 0});     // on the left edge itself: inside
  const std::vector<RootMark> marks = rootMarks(s, rootSet(roots));
  ASSERT_EQ(marks.size(), 5u);
  EXPECT_EQ(marks[0].at, (PixelPosition{132, 110}));
  EXPECT_EQ(marks[0].count, 6);
  EXPECT_TRUE(marks[0].inside);
  const struct {
    int dx, dy;
  } pinned[] = {{-1, 0}, {0, -1}, {1, 1}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_FALSE(marks[static_cast<std::size_t>(k) + 1].inside);
    EXPECT_EQ(marks[static_cast<std::size_t>(k) + 1].dx, pinned[k].dx);
    EXPECT_EQ(marks[static_cast<std::size_t>(k) + 1].dy, pinned[k].dy);
    EXPECT_EQ(marks[static_cast<std::size_t>(k) + 1].count, 1);
  }
  // The pinned root at -3 shares its border pixel with the root at -2,
  // yet the two stay apart: one is a root on the edge, the other beyond.
  EXPECT_EQ(marks[1].at, marks[4].at);
  EXPECT_TRUE(marks[4].inside);
}

// The w roots of a z root, z = w^n, are one point of the z plane.
TEST(RootsInZ, TheWRootsOfOneZRootAreOnePoint) {
  const Real pi = 3.14159265358979323846L;
  std::vector<Complex> w;
  for (int k = 0; k < 4; ++k)
    w.push_back({Real(0.9L * std::cos(0.1L + k * pi / 2)), Real(0.9L * std::sin(0.1L + k * pi / 2))});
  w.push_back({0, 0});
  const RootSet z = rootsInZ(rootSet(w), 4);
  ASSERT_EQ(z.count, 2);
  EXPECT_NEAR(static_cast<double>(z.root[1].re), static_cast<double>(0.6561L * std::cos(0.4L)), 1e-12);
  EXPECT_NEAR(static_cast<double>(z.root[1].im), static_cast<double>(0.6561L * std::sin(0.4L)), 1e-12);
  EXPECT_EQ(z.root[2].re, 0);
}

// The figures of a root against the analog pole it samples: s = -w0/(2Q) +
// j w0 sqrt(1 - 1/(4Q^2)) held at fs gives z = e^(s/fs), and w = z^(1/2)
// for two phases; the readout must give back f0 and Q.
TEST(RootFigures, FrequencyAndQOfTheSampledAnalogPole) {
  const Real pi = 3.14159265358979323846L, fs = 100000;
  const struct {
    Real f0, q;
  } poles[] = {{1000, 5}, {12000, 0.7L}, {30000, 20}};
  for (const auto& p : poles) {
    const Real w0 = 2 * pi * p.f0, sr = -w0 / (2 * p.q), si = w0 * std::sqrt(1 - 1 / (4 * p.q * p.q));
    const Real r = std::exp(sr / fs), a = si / fs;
    const Complex z{r * std::cos(a), r * std::sin(a)};
    const Complex w{std::sqrt(r) * std::cos(a / 2), std::sqrt(r) * std::sin(a / 2)};
    for (const bool zPlane : {false, true}) {
      const RootFigures f = rootFigures(zPlane ? z : w, 2, fs, true, zPlane);
      ASSERT_TRUE(f.hasFrequency);
      EXPECT_NEAR(static_cast<double>(f.frequency / p.f0), 1, 1e-9);
      EXPECT_NEAR(static_cast<double>(f.q / p.q), 1, 1e-9);
      EXPECT_NEAR(static_cast<double>(f.magnitude), static_cast<double>(zPlane ? r : std::sqrt(r)), 1e-12);
      EXPECT_NEAR(static_cast<double>(f.angle), static_cast<double>((zPlane ? a : a / 2) * 180 / pi), 1e-9);
    }
    // In rad/s the frequency is w0.
    EXPECT_NEAR(static_cast<double>(rootFigures(w, 2, fs, false, false).frequency / w0), 1, 1e-9);
  }
  // A zero at the origin has no frequency; a root on the unit circle an infinite Q.
  EXPECT_FALSE(rootFigures({0, 0}, 2, fs, true, false).hasFrequency);
  EXPECT_TRUE(std::isinf(rootFigures({0, 1}, 2, fs, true, false).q));
  // At z = 1 the digits of s would be noise: f0 is 0 and there is no Q.
  const RootFigures one = rootFigures({1, Real(1e-19L)}, 2, fs, true, false);
  EXPECT_TRUE(one.hasFrequency);
  EXPECT_EQ(one.frequency, 0);
  EXPECT_TRUE(std::isnan(one.q));
}

class RootsNearest : public ::testing::Test, public App {};

TEST_F(RootsNearest, PolesFirstStrictlyNearerWins) {
  const RootSet p = rootSet({{0.5, 0.5}, {0.5, -0.5}, {-0.9L, 0}});
  const RootSet z = rootSet({{0.5, 0.5}, {-1, 0}, {0.1L, 0}, {1e300L, -1e300L}});
  const RootSet none;
  struct Case {
    Complex point;
    bool polesKnown, zerosKnown;
    int index;
    bool isPole;
  };
  const std::vector<Case> cases = {
      {{0.5, 0.5}, true, true, 1, true},   // a pole and a zero at the same place: the pole
      {{0.5, 0.5}, false, true, 1, false},
      {{0.5, 0}, true, false, 1, true},    // a tie between poles 1 and 2: the first
      {{-1.2L, 0}, true, true, 2, false},  // the zero -1 is nearer than the pole -0.9
      {{0, 0}, true, true, 3, false},
      {{0, 0}, true, false, 3, true},      // 0.9 away, nearer than |0.5| + |0.5|
      {{1e301L, 0}, false, true, 0, false},  // nothing within 1E+38: no choice
      {{0, 0}, false, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.point.re << " " << c.point.im);
    const NearestRootChoice got = NearestRoot(c.point, p, c.polesKnown, z, c.zerosKnown);
    EXPECT_EQ(got.index, c.index);
    if (c.index != 0) {
      EXPECT_EQ(got.isPole, c.isPole);
    }
  }
  EXPECT_EQ(NearestRoot({0, 0}, none, true, none, true).index, 0);
}

TEST(RootsViewKeys, PanAndZoom) {
  const RootsView v{-2, -1, 4};
  struct Case {
    ViewKey key;
    RootsView after;
  };
  const std::vector<Case> cases = {
      {ViewKey::Up, {-2, 0, 4}},     {ViewKey::Down, {-2, -2, 4}},     {ViewKey::Right, {-1, -1, 4}},
      {ViewKey::Left, {-3, -1, 4}},  {ViewKey::ZoomIn, {-1, 0, 2}},    {ViewKey::ZoomOut, {-4, -3, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(viewAfterKey(v, c.key), c.after) << static_cast<int>(c.key);
  // + then - gives the view back exactly where the sums are exact.
  for (const RootsView w : {RootsView{}, RootsView{-0.375L, 0.625L, 0.75L}})
    EXPECT_EQ(viewAfterKey(viewAfterKey(w, ViewKey::ZoomIn), ViewKey::ZoomOut), w);
  // Limits beyond the drawable are left alone rather than overflowed.
  const RootsView huge{-2, -2, Real(1e31L)};
  EXPECT_EQ(viewAfterKey(huge, ViewKey::ZoomOut), huge);
}

TEST(RootsBand, SquareInPlotUnitsAndItsView) {
  const RootsScales s = rootsScales(RootsView{}, canvasWidth, canvasHeight, 2);
  // 40 rows down: 40 * 91.5 / 45.75 = 80 columns right.
  EXPECT_EQ(bandRight(s, 100, 50, 90), 180);
  EXPECT_EQ(bandRight(s, 100, 50, 50), 100);
  const RootsView v = viewOfBand(s, 132, 64, 110);  // from about (-1, 1) down to im = 0
  EXPECT_NEAR(static_cast<double>(v.realMinimum), (132 - 223.0) / 91.5, 1e-6);
  EXPECT_NEAR(static_cast<double>(v.imagMinimum), (110 - 109.5) / -45.75, 1e-6);
  EXPECT_NEAR(static_cast<double>(v.height), 46 / 45.75, 1e-6);
  // Scales that were never usable give a height no paint accepts.
  EXPECT_EQ(viewOfBand(RootsScales{}, 1, 2, 3).height, 0);
}

// The canvas as the event loop drives it, without a screen: the view fields
// and the flags after each event.
class RootsCanvasEvents : public ::testing::Test, public App {
 protected:
  void SetUp() override {
    BuildWindows("", 639, 479);
    flags = ValidityFlags{};
    rootsPlot = RootsPlotState{};
    keyClear();
    // Keys are keys, not pointer moves (an earlier test may have run
    // without a pointer device or left scroll lock on), and a pointer an
    // earlier test moved is taken now, not as an event below.
    keySetShiftState(0);
    mouseSetPresent(true);
    InitPointer();
    PollPointer();
    rootsCanvas->width = canvasWidth;
    rootsCanvas->height = canvasHeight;
    screenAspect = 1;
    gridOn = true;
    poles = rootSet({{0.5, 0.5}, {0.5, -0.5}});
    zeros = rootSet({{-1, 0}});
    flags.analysisMade = flags.polesComputed = flags.zerosComputed = true;
    PaintRoots(rootsCanvas);
  }
  void TearDown() override { keyClear(); }
  RootsView view() { return {plotRealMinimum(), plotImaginaryMinimum(), plotHeight()}; }
  void event(int code, int x = 0, int y = 0, int buttons = 0) {
    toolkit.eventCode = code;
    toolkit.eventX = x;
    toolkit.eventY = y;
    toolkit.eventButtons = buttons;
    RootsEvent(rootsCanvas);
  }
  // An extended key as the loop delivers it: code 0, its second code waiting.
  void extendedKey(int scan) {
    keyPush(Key{0, static_cast<std::uint8_t>(scan)});
    // A pointer event an earlier test left pending comes first.
    int code = WaitEvent();
    for (int i = 0; i < 8 && code != 0; ++i) code = WaitEvent();
    ASSERT_EQ(code, 0);
    event(0);
    EXPECT_EQ(TakeSecondCode(), -1);  // taken by the canvas
  }
};

TEST_F(RootsCanvasEvents, KeysChangeTheViewFields) {
  ASSERT_TRUE(flags.polesZerosPlotValid);
  EXPECT_FALSE(flags.denominatorChosen);  // zeros shown: the title names the numerator
  struct Step {
    int code;  // 0: extended key with this scan
    int scan;
    RootsView after;
  };
  const std::vector<Step> steps = {
      {0, 72, {-2, -1, 4}},    // up
      {0, 80, {-2, -2, 4}},    // down
      {0, 77, {-1, -2, 4}},    // right
      {0, 75, {-2, -2, 4}},    // left
      {'+', 0, {-1, -1, 2}},
      {'-', 0, {-2, -2, 4}},
      {'x', 0, {-2, -2, 4}},   // nothing
      {0, 71, {-2, -2, 4}},    // Home: its second code is not a g
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.code << " " << step.scan);
    if (step.code == 0)
      extendedKey(step.scan);
    else
      event(step.code);
    EXPECT_EQ(view(), step.after);
    EXPECT_TRUE(gridOn);
  }
  event('g');
  EXPECT_FALSE(gridOn);
  event('G');
  EXPECT_TRUE(gridOn);
}

TEST_F(RootsCanvasEvents, NothingWhileThePlotIsNotValid) {
  flags.polesZerosPlotValid = false;
  event('+');
  extendedKey(72);
  event('g');
  event(1001, 100, 50, 1);
  EXPECT_EQ(view(), (RootsView{-2, -2, 4}));
  EXPECT_TRUE(gridOn);
  EXPECT_FALSE(rootsPlot.bandActive);
}

TEST_F(RootsCanvasEvents, AZoomThatCannotBeDrawnIsRefused) {
  // 1E-27 high from 0: 183 rows make 1.83E+29 per unit; two halvings more
  // and a third would pass the 1E+30 that the plot takes.
  const Real h = 1e-27L;
  plotRealMinField->realValue = 0;
  plotImagMinField->realValue = 0;
  plotHeightField->realValue = h;
  for (int i = 0; i < 10; ++i) event('+');
  EXPECT_EQ(plotHeight(), h / 4);
  plotHeightField->realValue = 0;
  event(0x20);
  extendedKey(72);
  EXPECT_EQ(plotHeight(), 0);
  // Painted with it: an empty canvas, events ignored until a good paint.
  PaintRoots(rootsCanvas);
  EXPECT_FALSE(flags.polesZerosPlotValid);
}

TEST_F(RootsCanvasEvents, MiddleButtonShowsTheNearestRoot) {
  // (178, 64) is about (1, 1): nearest the pole 0.5 + 0.5j.
  event(1004, 178, 64, 4);
  EXPECT_EQ(rootsPlot.selectedRootIndex, 1);
  EXPECT_TRUE(rootsPlot.selectedIsPole);
  EXPECT_TRUE(flags.denominatorChosen);
  EXPECT_EQ(rootsPlot.selectionBox, (PixelPosition{154, 87}));
  // Moving with the middle button held follows the pointer: the zero -1.
  event(257, 60, 110, 4);
  EXPECT_EQ(rootsPlot.selectedRootIndex, 1);
  EXPECT_FALSE(rootsPlot.selectedIsPole);
  EXPECT_FALSE(flags.denominatorChosen);
  EXPECT_EQ(rootsPlot.selectionBox, (PixelPosition{86, 110}));
  // Each paint puts the box outside the canvas.
  PaintRoots(nullptr);
  EXPECT_EQ(rootsPlot.selectionBox, (PixelPosition{-2000, -2000}));
}

TEST_F(RootsCanvasEvents, RubberBandZoomsOnASquare) {
  event(1001, 86, 64, 1);  // about (-1, 1)
  ASSERT_TRUE(rootsPlot.bandActive);
  event(257, 100, 100, 1);
  event(257, 120, 156, 1);  // the band follows the row: 92 rows, 92 columns
  EXPECT_EQ(rootsPlot.bandX1, 86 + 92);
  EXPECT_EQ(rootsPlot.bandY1, 156);
  event(1010, 120, 156, 0);
  EXPECT_FALSE(rootsPlot.bandActive);
  // The corners' values to a tenth of a pixel, written with few digits.
  const RootsView v = view();
  const double tenthPixel = 0.1 / 45.75;
  EXPECT_NEAR(static_cast<double>(v.realMinimum), (86 - 131.5) / 45.75, tenthPixel);
  EXPECT_NEAR(static_cast<double>(v.imagMinimum), (156 - 109.5) / -45.75, tenthPixel);
  EXPECT_NEAR(static_cast<double>(v.height), 92 / 45.75, tenthPixel);
  for (const Real value : {v.realMinimum, v.imagMinimum, v.height}) EXPECT_LE(FormatReal(value).size(), 6u);
  EXPECT_TRUE(flags.polesZerosPlotValid);

  // Dragged upwards, or a click: nothing changes.
  for (int y1 : {30, 64}) {
    const RootsView before = view();
    event(1001, 86, 64, 1);
    event(257, 90, y1, 1);
    event(1010, 90, y1, 0);
    EXPECT_FALSE(rootsPlot.bandActive);
    EXPECT_EQ(view(), before);
  }

  // Another pointer event repaints and the band stays active.
  event(1001, 86, 64, 1);
  event(1013, 90, 80, 3);
  EXPECT_TRUE(rootsPlot.bandActive);
}

TEST_F(RootsCanvasEvents, PaintWithoutRoots) {
  std::string text;
  setLogObserver([&text](std::string_view t) { text += t; });
  flags.polesComputed = flags.zerosComputed = false;
  PaintRoots(rootsCanvas);  // the canvas's own repaint: silent
  EXPECT_EQ(text, "");
  PaintRoots(rootsPlotButton);
  EXPECT_EQ(text, "* No roots computed\r\n");
  // Only the poles: the title names the denominator.
  flags.polesComputed = true;
  flags.polesZerosPlotValid = false;
  text.clear();
  PaintRoots(nullptr);
  EXPECT_TRUE(flags.polesZerosPlotValid);
  EXPECT_TRUE(flags.denominatorChosen);
  plotHeightField->realValue = 0;
  PaintRoots(rootsPlotButton);
  EXPECT_EQ(text, "* Invalid plot limits\r\n");
  setLogObserver(nullptr);
}

}  // namespace
