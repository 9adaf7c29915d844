#include "app/roots/actions.h"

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

RootsPlotState rootsPlot;

void listRootsAction(UiObject*) {
  if (!requireAnalysis()) return;
  computeRootsAction();
  flags.denominatorChosen = true;
  if (!flags.polesComputed) return;
  listRoots(poles);
  flags.denominatorChosen = false;
  if (flags.zerosComputed) listRoots(zeros);
}

void plotRootsAction(UiObject* object) {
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

RootsView currentView() { return {plotRealMinimum(), plotImaginaryMinimum(), plotHeight()}; }

void setView(const RootsView& view) {
  plotRealMinField->realValue = view.realMinimum;
  plotImagMinField->realValue = view.imagMinimum;
  plotHeightField->realValue = view.height;
}

// A mirrored view (negative height) has a negative kx: the radius is its size.
void drawUnitCircle(const RootsScales& s) {
  const Real radius = std::fabs(static_cast<Real>(s.kx));
  // The centre of a usable view is within 1E7 pixels: a larger circle
  // passes far outside the canvas.
  if (radius > circleReach) return;
  grSetColour(plotColours[1]);
  grCircle(static_cast<int>(roundToPixel(s.cx)), static_cast<int>(roundToPixel(s.cy)),
           static_cast<int>(roundToPixel(radius)));
}

void drawRoots(const RootsScales& s) {
  grSetColour(plotColours[0]);
  if (flags.polesComputed)
    for (int i = 1; i <= poles.count; ++i) {
      const PixelPosition p = markerPosition(s, poles.root[static_cast<std::size_t>(i)]);
      grLine(p.x - 2, p.y - 2, p.x + 2, p.y + 2);
      grLine(p.x - 2, p.y + 2, p.x + 2, p.y - 2);
    }
  if (flags.zerosComputed)
    for (int i = 1; i <= zeros.count; ++i) {
      const PixelPosition p = markerPosition(s, zeros.root[static_cast<std::size_t>(i)]);
      grCircle(p.x, p.y, 4);
    }
}

void repaint() { PaintRoots(nullptr); }

void drawBand() {
  grRectangle(rootsPlot.bandX0, rootsPlot.bandY0, rootsPlot.bandX1, rootsPlot.bandY1);
}

void drawBox(PixelPosition at) { grRectangle(at.x - 6, at.y - 6, at.x + 6, at.y + 6); }

// The readout of the root nearest to the pointer, and its box.
void showNearestRoot() {
  const RootsScales& s = rootsPlot.scales;
  const Complex point = pointAt(s, toolkit.eventX, toolkit.eventY);
  const NearestRootChoice choice = NearestRoot(point, poles, flags.polesComputed, zeros, flags.zerosComputed);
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
  const std::string imShort = compactValueText(im, 7, 3);
  const std::string readout =
      fittedText({name + valueText(re, 8, 5) + valueText(im, 8, 5) + "j",
                  name + compactValueText(re, 7, 3) + (imShort[0] == '-' ? "" : "+") + imShort + "j"},
                 canvas->width - 2);
  grOutTextXY(1, 1, readout);
  recordReadout(canvas, readout, 1, canvas->width);
  grSetWriteMode(grXorPut);
  grSetColour(colours.pressedColour);
  drawBox(rootsPlot.selectionBox);
  rootsPlot.selectionBox = markerPosition(s, choice.value);
  drawBox(rootsPlot.selectionBox);
  grSetWriteMode(grCopyPut);
}

// A band's view to a tenth of a pixel, in few digits.
RootsView roundedView(const RootsView& v) {
  const Real pixel = std::fabs(1 / (10 * static_cast<Real>(rootsPlot.scales.ky)));
  if (!std::isfinite(pixel)) return v;
  return {zoomValue(v.realMinimum, pixel), zoomValue(v.imagMinimum, pixel), zoomValue(v.height, pixel)};
}

// A new view from a key or the band, refused when it could not be drawn.
void changeView(const RootsView& next) {
  if (!rootsScales(next, rootsCanvas->width, rootsCanvas->height, screenAspect).usable) return;
  setView(next);
  repaint();
}

void bandEvent(int code) {
  grSetWriteMode(grXorPut);
  grSetColour(colours.pressedColour);
  if (code == 257) {
    drawBand();
    rootsPlot.bandY1 = toolkit.eventY;
    rootsPlot.bandX1 = bandRight(rootsPlot.scales, rootsPlot.bandX0, rootsPlot.bandY0, rootsPlot.bandY1);
    drawBand();
  } else if (code >= 1000 && toolkit.eventButtons == 0) {
    rootsPlot.bandActive = false;
    drawBand();
    grSetWriteMode(grCopyPut);
    if (rootsPlot.bandX0 < rootsPlot.bandX1 && rootsPlot.bandY0 < rootsPlot.bandY1)
      changeView(roundedView(viewOfBand(rootsPlot.scales, rootsPlot.bandX0, rootsPlot.bandY0, rootsPlot.bandY1)));
  } else {
    grSetWriteMode(grCopyPut);
    repaint();
  }
  grSetWriteMode(grCopyPut);
}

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
void PaintRoots(UiObject* object) {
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
  // The frame's title names the numerator once its zeros are there.
  flags.denominatorChosen = !flags.zerosComputed;
  DrawPlotFrame(canvas, view.realMinimum, s.rightEdge, view.imagMinimum, view.imagMinimum + view.height,
                s.plotRight, s.plotBottom, false, 0, "Re", "Im");
  drawUnitCircle(s);
  drawRoots(s);
  // One set missing (an interrupted search): told on the plot.
  if (!flags.polesComputed) drawPlotMark(canvas, "No poles computed");
  if (!flags.zerosComputed) drawPlotMark(canvas, "No zeros computed");
  if (rootsPlot.legendShown) {
    std::vector<LegendEntry> entries;
    if (flags.polesComputed) entries.push_back({"poles", plotColours[0], solidPattern, LegendMark::Cross});
    if (flags.zerosComputed) entries.push_back({"zeros", plotColours[0], solidPattern, LegendMark::Circle});
    entries.push_back({"|w| = 1", plotColours[1], solidPattern, LegendMark::Line});
    drawLegend(canvas, entries, s.plotRight);
    canvasRecord(canvas).legend = entries;
  }
  flags.polesZerosPlotValid = true;
}

void RootsEvent(UiObject*) {
  const int code = toolkit.eventCode;
  // An extended key's second code is this key's, whatever the plot.
  const int second = code == 0 ? TakeSecondCode() : -1;
  if (!flags.polesZerosPlotValid) return;
  if (code < 256) {
    if (code == 'g' || code == 'G') {
      gridOn = !gridOn;
      repaint();
      return;
    }
    if (code == 'k' || code == 'K') {
      rootsPlot.legendShown = !rootsPlot.legendShown;
      repaint();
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
    drawBand();
    grSetWriteMode(grCopyPut);
  }
}
