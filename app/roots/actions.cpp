#include "app/roots/actions.h"
#include "app/core/app.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/program.h"
#include "app/core/session.h"
#include "app/core/windows.h"
#include "platform/graphics.h"
#include "platform/scancodes.h"
#include "app/responses/plot_frame.h"
#include "app/responses/plot_frame_text.h"
#include "engine/roots/rootfinder.h"
#include "ui/colours.h"
#include "ui/events.h"
#include "ui/windows.h"

void App::listRootsAction(UiObject*) {
  if (!requireAnalysis()) return;
  computeRootsAction();
  flags.denominatorChosen = true;
  if (!flags.polesComputed) return;
  listRoots(poles);
  flags.denominatorChosen = false;
  if (flags.zerosComputed) listRoots(zeros);
}

void App::plotRootsAction(UiObject* object) {
  if (!requireAnalysis()) return;
  CloseWindow(rootsParametersFrame);
  computeRootsAction();
  const bool wasOpen = rootsFrame->isOpen;
  OpenWindow(rootsFrame);
  if (!toolkit.lastOpOk) return;
  // Opening an open window only raises it: its canvas is drawn again, as
  // asked by the button, so that missing roots are told.
  if (wasOpen) {
    PaintRoots(object);
    return;
  }
  // The window's own first paint is silent: a view it could not draw is told here.
  if ((flags.polesComputed || flags.zerosComputed) && !flags.polesZerosPlotValid) logLine("* Invalid plot limits");
}

namespace {

constexpr int plotLeft = 40;
constexpr int plotTop = 18;
constexpr Real circleReach = 1e9;

}  // namespace

RootsView App::currentView() { return {plotRealMinimum(), plotImaginaryMinimum(), plotHeight()}; }

void App::setView(const RootsView& view) {
  plotRealMinField->realValue = view.realMinimum;
  plotImagMinField->realValue = view.imagMinimum;
  plotHeightField->realValue = view.height;
}

// A mirrored view (negative height) has a negative kx: the radius is its
// size. Drawn in a viewport of the plot area alone, so that it never runs
// through the labels.
void App::drawUnitCircle(const RootsScales& s) {
  const Real radius = std::fabs(static_cast<Real>(s.kx));
  // The centre of a usable view is within 1E7 pixels: a larger circle
  // passes far outside the canvas.
  if (radius > circleReach) return;
  const Viewport v = grGetViewport();
  grSetViewport(v.x1 + plotLeft, v.y1 + plotTop, std::min(v.x1 + s.plotRight, v.x2),
                std::min(v.y1 + s.plotBottom, v.y2), true);
  grSetColour(plotColours[1]);
  grCircle(static_cast<int>(roundToPixel(s.cx)) - plotLeft, static_cast<int>(roundToPixel(s.cy)) - plotTop,
           static_cast<int>(roundToPixel(radius)));
  grSetViewport(v.x1, v.y1, v.x2, v.y2, v.clip);
}

namespace {

void drawCross(int x, int y, int r) {
  grLine(x - r, y - r, x + r, y + r);
  grLine(x - r, y + r, x + r, y - r);
}

// A root beyond the view: an arrow at the border pointing out towards it,
// with a small cross (pole) or circle (zero) at its tail.
void drawPinned(const RootMark& m, bool pole) {
  const int x = m.at.x, y = m.at.y, dx = m.dx, dy = m.dy;
  const int tx = x - 8 * dx, ty = y - 8 * dy;
  grLine(tx, ty, x, y);
  grLine(x, y, x - 3 * dx - 3 * dy, y - 3 * dy + 3 * dx);
  grLine(x, y, x - 3 * dx + 3 * dy, y - 3 * dy - 3 * dx);
  if (pole) {
    drawCross(tx - 2 * dx, ty - 2 * dy, 1);
  } else {
    grCircle(tx - 2 * dx, ty - 2 * dy, 2);
  }
}

// Each mark once; the number of roots at a mark beside it when more than one.
void drawMarks(const RootsScales& s, const RootSet& roots, bool pole) {
  for (const RootMark& m : rootMarks(s, roots)) {
    if (!m.inside) {
      drawPinned(m, pole);
    } else if (pole) {
      drawCross(m.at.x, m.at.y, 2);
    } else {
      grCircle(m.at.x, m.at.y, 4);
    }
    if (m.count > 1) {
      const std::string count = intText(m.count);
      const int x = std::min(m.at.x + 5, s.plotRight - 8 * static_cast<int>(count.size()));
      const int y = std::clamp(m.at.y - 12, plotTop + 1, s.plotBottom - 9);
      grOutTextXY(x, y, count);
    }
  }
}

}  // namespace

// The roots of the w plane, or their points in the z plane.
void App::chooseShownRoots() {
  RootsPlotState& plot = rootsPlot;
  plot.shownPoles = plot.zPlane ? rootsInZ(poles, circuit.phaseCount) : poles;
  plot.shownZeros = plot.zPlane ? rootsInZ(zeros, circuit.phaseCount) : zeros;
}

void App::drawRoots(const RootsScales& s) {
  grSetColour(plotColours[0]);
  grSetTextStyle(grDefaultFont, 0, 1);
  grSetTextJustify(grLeftText, grTopText);
  if (flags.polesComputed) drawMarks(s, rootsPlot.shownPoles, true);
  if (flags.zerosComputed) drawMarks(s, rootsPlot.shownZeros, false);
}

namespace {

// The figures of a root, from the fullest text to the shortest.
std::string qText(Real q) {
  if (std::isnan(q)) return "-";
  if (!std::isfinite(q)) return "inf";
  return q < 1000 ? fixedText(q, 2) : engineeringText(q, 6, 1);
}

}  // namespace

std::vector<std::string> App::figuresTexts(const Complex& root) {
  const bool hertz = unitIsHertz();
  const RootFigures f = rootFigures(root, circuit.phaseCount, samplingFrequency(), hertz, rootsPlot.zPlane);
  const std::string name = rootsPlot.zPlane ? "|z|:" : "|w|:";
  std::vector<std::string> texts;
  for (int digits : {5, 3}) {
    std::string text = name + compactValueText(f.magnitude, digits + 3, digits) + " angle:" +
                       fixedText(f.angle, digits - 3) + " deg";
    std::string shorter =
        name + compactValueText(f.magnitude, digits + 3, digits) + " " + fixedText(f.angle, 1) + "deg";
    if (f.hasFrequency) {
      const std::string q = qText(f.q);
      text += " f0:" + engineeringText(f.frequency, digits + 3, digits - 1) + " " + unitText(hertz) + " Q:" + q;
      shorter += " f0:" + engineeringText(f.frequency, 6, 2) + unitText(hertz) + " Q:" + q;
    }
    texts.push_back(text);
    texts.push_back(shorter);
  }
  if (f.hasFrequency) {
    const std::string q = qText(f.q);
    texts.push_back(name + compactValueText(f.magnitude, 5, 3) + " f0:" + engineeringText(f.frequency, 5, 1) +
                    unitText(hertz) + " Q:" + q);
  }
  return texts;
}

void App::repaintRoots() { PaintRoots(nullptr); }

void App::drawRootsBand() {
  grRectangle(rootsPlot.bandX0, rootsPlot.bandY0, rootsPlot.bandX1, rootsPlot.bandY1);
}

namespace {

void drawBox(PixelPosition at) { grRectangle(at.x - 6, at.y - 6, at.x + 6, at.y + 6); }

}  // namespace

// The readout of the root nearest to the pointer, and its box.
void App::showNearestRoot() {
  const RootsScales& s = rootsPlot.scales;
  const Complex point = pointAt(s, toolkit.eventX, toolkit.eventY);
  const NearestRootChoice choice =
      NearestRoot(point, rootsPlot.shownPoles, flags.polesComputed, rootsPlot.shownZeros, flags.zerosComputed);
  // No root to show: the readout and the box stay as they are.
  if (choice.index == 0) return;
  flags.denominatorChosen = choice.isPole;
  rootsPlot.selectedRootIndex = choice.index;
  rootsPlot.selectedRootValue = choice.value;
  rootsPlot.selectedIsPole = choice.isPole;
  const UiObject* canvas = rootsCanvas;
  grSetFillStyle(grSolidFill, canvas->background);
  grBar(0, 0, canvas->width, 9);
  grSetColour(canvas->foreground);
  const std::string name = std::string(choice.isPole ? "Pole" : "Zero") + " " + intText(choice.index) + ":";
  const Real re = choice.value.re, im = choice.value.im;
  // The real part, then the imaginary one with its sign between them.
  auto complexText = [&](int width, int decimals) {
    return compactValueText(re, width, decimals) + (im < 0 ? " - " : " + ") +
           compactValueText(std::fabs(im), width, decimals) + "j";
  };
  const std::string readout =
      fittedText({name + " " + complexText(8, 5), name + complexText(7, 3), name + complexText(6, 2)},
                 canvas->width - 2);
  grOutTextXY(1, 1, readout);
  // The figures of the root on the second line, right of the axis's name.
  grBar(plotLeft, 10, canvas->width, 17);
  const std::string figures = fittedText(figuresTexts(choice.value), canvas->width - plotLeft - 2);
  grOutTextXY(plotLeft, 10, figures);
  recordReadout(canvas, readout + " / " + figures, 1, canvas->width);
  grSetWriteMode(grXorPut);
  grSetColour(colours.pressedColour);
  drawBox(rootsPlot.selectionBox);
  rootsPlot.selectionBox = markerPosition(s, choice.value);
  drawBox(rootsPlot.selectionBox);
  grSetWriteMode(grCopyPut);
}

// A band's view to a tenth of a pixel, in few digits.
RootsView App::roundedView(const RootsView& v) {
  const Real pixel = std::fabs(1 / (10 * static_cast<Real>(rootsPlot.scales.ky)));
  if (!std::isfinite(pixel)) return v;
  return {zoomValue(v.realMinimum, pixel), zoomValue(v.imagMinimum, pixel), zoomValue(v.height, pixel)};
}

// A new view from a key or the band, refused when it could not be drawn.
void App::changeView(const RootsView& next) {
  if (!rootsScales(next, rootsCanvas->width, rootsCanvas->height, screenAspect).usable) return;
  setView(next);
  repaintRoots();
}

void App::bandEvent(int code) {
  grSetWriteMode(grXorPut);
  grSetColour(colours.pressedColour);
  if (code == 257) {
    drawRootsBand();
    rootsPlot.bandY1 = toolkit.eventY;
    rootsPlot.bandX1 = bandRight(rootsPlot.scales, rootsPlot.bandX0, rootsPlot.bandY0, rootsPlot.bandY1);
    drawRootsBand();
  } else if (code >= 1000 && toolkit.eventButtons == 0) {
    rootsPlot.bandActive = false;
    drawRootsBand();
    grSetWriteMode(grCopyPut);
    if (rootsPlot.bandX0 < rootsPlot.bandX1 && rootsPlot.bandY0 < rootsPlot.bandY1)
      changeView(roundedView(viewOfBand(rootsPlot.scales, rootsPlot.bandX0, rootsPlot.bandY0, rootsPlot.bandY1)));
  } else {
    grSetWriteMode(grCopyPut);
    repaintRoots();
  }
  grSetWriteMode(grCopyPut);
}

namespace {

std::optional<ViewKey> viewKey(int code, int second) {
  if (code == '+') return ViewKey::ZoomIn;
  if (code == '-') return ViewKey::ZoomOut;
  if (code != 0) return std::nullopt;
  switch (second) {
    case scan::up: return ViewKey::Up;
    case scan::down: return ViewKey::Down;
    case scan::left: return ViewKey::Left;
    case scan::right: return ViewKey::Right;
    default: return std::nullopt;
  }
}

}  // namespace

// Steps: nothing to show, or a view that cannot be drawn, said on the
// canvas; the parameters' window closed; the scales kept; the frame, the
// axes' names, the unit circle, the roots and the legend; the plot valid.
void App::PaintRoots(UiObject* object) {
  UiObject* canvas = rootsCanvas;
  const bool ownRepaint = object == rootsCanvas;
  // Drawn only on the window in front, whose canvas is then the viewport.
  const bool drawing = rootsFrame->isOpen && toolkit.topWindow == rootsFrame;
  auto useCanvas = [&] {
    const DrawViewport& v = rootsFrame->drawViewport;
    grSetViewport(v.x1, v.y1, v.x2, v.y2, v.clip);
  };
  const RootsView view = currentView();
  const RootsScales s = rootsScales(view, canvas->width, canvas->height, screenAspect);
  // Nothing to show: the canvas says so.
  if (!flags.analysisMade || !(flags.polesComputed || flags.zerosComputed)) {
    if (!ownRepaint) logLine("* No roots computed");
    if (drawing && flags.analysisMade) {
      useCanvas();
      flags.denominatorChosen = true;
      if (s.usable) {
        DrawPlotFrame(canvas, view.realMinimum, s.rightEdge, view.imagMinimum, view.imagMinimum + view.height,
                      s.plotRight, s.plotBottom, false, 0, "Re", "Im");
        drawUnitCircle(s);
      } else {
        grSetFillStyle(grSolidFill, canvas->background);
        grBar(0, 0, canvas->width, canvas->height);
      }
      drawPlotMark(canvas, "No roots computed");
    }
    return;
  }
  // A view that cannot be drawn (no height, a negative one that would
  // mirror the plot, limits too far out) is refused and nothing changes;
  // the toolkit's own repaint has cleared the canvas, which then says why.
  if (!s.usable) {
    if (!ownRepaint) {
      logLine("* Invalid plot limits");
      return;
    }
    flags.polesZerosPlotValid = false;
    if (drawing) {
      useCanvas();
      drawPlotMark(canvas, "Invalid plot limits");
    }
    return;
  }
  if (rootsParametersFrame->isOpen) CloseWindow(rootsParametersFrame);
  if (rootsFrame->isOpen) useCanvas();
  rootsPlot.scales = s;
  rootsPlot.selectionBox = {-2000, -2000};
  chooseShownRoots();
  // The frame's title names the numerator once its zeros are there.
  flags.denominatorChosen = !flags.zerosComputed;
  DrawPlotFrame(canvas, view.realMinimum, s.rightEdge, view.imagMinimum, view.imagMinimum + view.height,
                s.plotRight, s.plotBottom, false, 0, rootsPlot.zPlane ? "Re z" : "Re w",
                rootsPlot.zPlane ? "Im z" : "Im w");
  drawUnitCircle(s);
  drawRoots(s);
  // One set missing (an interrupted search): told on the plot.
  if (!flags.polesComputed) drawPlotMark(canvas, "No poles computed");
  if (!flags.zerosComputed) drawPlotMark(canvas, "No zeros computed");
  if (rootsPlot.legendShown) {
    std::vector<LegendEntry> entries;
    if (flags.polesComputed) entries.push_back({"poles", plotColours[0], solidPattern, LegendMark::Cross});
    if (flags.zerosComputed) entries.push_back({"zeros", plotColours[0], solidPattern, LegendMark::Circle});
    entries.push_back({rootsPlot.zPlane ? "|z| = 1" : "|w| = 1", plotColours[1], solidPattern, LegendMark::Line});
    bool pinned = false;
    for (const RootSet* set : {&rootsPlot.shownPoles, &rootsPlot.shownZeros})
      for (const RootMark& m : rootMarks(s, *set)) pinned = pinned || !m.inside;
    if (pinned) entries.push_back({"beyond view", plotColours[0], solidPattern, LegendMark::Arrow});
    drawLegend(canvas, entries, s.plotRight);
    canvasRecord(canvas).legend = entries;
  }
  flags.polesZerosPlotValid = true;
}

void App::RootsEvent(UiObject*) {
  const int code = toolkit.eventCode;
  // An extended key's second code is this key's, whatever the plot.
  const int second = code == 0 ? TakeSecondCode() : -1;
  if (!flags.polesZerosPlotValid) return;
  if (code < 256) {
    if (code == 'g' || code == 'G') {
      gridOn = !gridOn;
      repaintRoots();
      return;
    }
    if (code == 'z' || code == 'Z') {
      rootsPlot.zPlane = !rootsPlot.zPlane;
      repaintRoots();
      return;
    }
    if (code == 'k' || code == 'K') {
      rootsPlot.legendShown = !rootsPlot.legendShown;
      repaintRoots();
      return;
    }
    if (const std::optional<ViewKey> key = viewKey(code, second)) changeView(viewAfterKey(currentView(), *key));
    return;
  }
  if (toolkit.eventButtons == 4) {
    showNearestRoot();
    return;
  }
  if (rootsPlot.bandActive) {
    bandEvent(code);
    return;
  }
  if (code == 1001) {
    rootsPlot.bandActive = true;
    rootsPlot.bandX0 = rootsPlot.bandX1 = toolkit.eventX;
    rootsPlot.bandY0 = rootsPlot.bandY1 = toolkit.eventY;
    // Its one pixel is drawn now, so that every later erase takes off what is there.
    grSetWriteMode(grXorPut);
    grSetColour(colours.pressedColour);
    drawRootsBand();
    grSetWriteMode(grCopyPut);
  }
}
