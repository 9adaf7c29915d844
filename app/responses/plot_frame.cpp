#include "app/responses/plot_frame.h"
#include "app/core/app.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "app/core/session.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "app/core/log.h"
#include "app/responses/plot_frame_text.h"
#include "platform/graphics.h"
#include "ui/colours.h"
#include "ui/object.h"

namespace {

constexpr int plotLeft = 40;
constexpr int plotTop = 18;
constexpr Real pixelLimit = 30000;
// Limits beyond this make the ranges and their scales overflow.
constexpr Real largestLimit = 1e300;
constexpr Real smallestRange = 1e-280;

// Limits whose scale stays finite: not too large, not too close.
bool usableLimits(Real a, Real b) {
  return std::isfinite(a) && std::isfinite(b) && std::fabs(a) < largestLimit && std::fabs(b) < largestLimit &&
         b - a > smallestRange;
}

Real columnOf(Real v, Real kx, Real x0, bool logarithmic) {
  if (logarithmic) return v > 0 ? std::log(v) * kx + x0 : -pixelLimit;
  return v * kx + x0;
}

}  // namespace

// The grid's lines strictly inside the range (those at the limits lie on
// the frame); a logarithmic axis's decades in plotColours[1].
void App::drawVerticalLines(const std::vector<AxisTick>& ticks, Real xMin, Real xMax, Real kx, Real x0, int bottom,
                       bool logarithmic) {
  for (const AxisTick& t : ticks) {
    if (!(t.value > xMin && t.value < xMax)) continue;
    grSetColour(plotColours[t.decade ? 1 : 2]);
    const int c = plotPixel(columnOf(t.value, kx, x0, logarithmic));
    grLine(c, plotTop, c, bottom);
  }
  grSetColour(plotColours[2]);
}

namespace {

void drawHorizontalLines(const std::vector<AxisTick>& ticks, Real yMin, Real yMax, Real ky, Real y0, int right) {
  for (const AxisTick& t : ticks) {
    if (!(t.value > yMin && t.value < yMax)) continue;
    const int r = plotPixel(t.value * ky + y0);
    grLine(plotLeft, r, right, r);
  }
}

// The labels of the ticks: the y values right-aligned in the margin left of
// the plot, centred on their lines; the x values centred under theirs, in
// the margin below. A label that would run into the one before, or into
// the unit's name, is left out.
std::vector<std::string> drawYLabels(const std::vector<AxisTick>& ticks, Real ky, Real y0, int bottom,
                                     int reservedTop) {
  std::vector<std::string> drawn;
  int lastTop = 100000;
  for (const AxisTick& t : ticks) {
    if (t.label.empty()) continue;
    const int row = std::clamp(plotPixel(t.value * ky + y0) - 3, plotTop - 1, bottom - 7);
    if (row + 8 > lastTop || row < reservedTop) continue;
    const int width = 8 * static_cast<int>(t.label.size());
    grOutTextXY(std::max(0, plotLeft - 1 - width), row, t.label);
    drawn.push_back(t.label);
    lastTop = row;
  }
  return drawn;
}

// Every stride-th label, the smallest stride at which none runs into the
// one before: a crowded axis keeps an even pattern of labels.
std::vector<std::string> drawXLabels(const std::vector<AxisTick>& ticks, Real kx, Real x0, bool logarithmic,
                                     int right, int bottom, int reservedRight) {
  struct Place {
    int x, width;
    const std::string* label;
  };
  std::vector<Place> places;
  for (const AxisTick& t : ticks) {
    if (t.label.empty()) continue;
    const int width = 8 * static_cast<int>(t.label.size());
    const int c = plotPixel(columnOf(t.value, kx, x0, logarithmic));
    places.push_back({std::clamp(c - width / 2, 0, right + 1 - width), width, &t.label});
  }
  std::vector<std::string> drawn;
  for (std::size_t stride = 1; stride <= std::max<std::size_t>(places.size(), 1); ++stride) {
    drawn.clear();
    bool fits = true;
    int lastEnd = -100000;
    std::vector<const Place*> chosen;
    for (std::size_t i = 0; i < places.size(); i += stride) {
      const Place& p = places[i];
      if (p.x + p.width > reservedRight) continue;
      if (p.x < lastEnd + 8) {
        fits = false;
        break;
      }
      chosen.push_back(&p);
      lastEnd = p.x + p.width;
    }
    if (!fits) continue;
    for (const Place* p : chosen) {
      grOutTextXY(p->x, bottom + 2, *p->label);
      drawn.push_back(*p->label);
    }
    break;
  }
  return drawn;
}

}  // namespace

int plotPixel(Real v) {
  if (!(v > -pixelLimit)) v = -pixelLimit;  // NaN included
  if (v > pixelLimit) v = pixelLimit;
  return static_cast<int>(roundToPixel(v));
}

// Steps: clear; the ticks of both axes; the dotted grid at them; the axes;
// the ticks' labels and the units' names; the title.
void App::DrawPlotFrame(UiObject* canvas, Real xMin, Real xMax, Real yMin, Real yMax, int right, int bottom,
                   bool logarithmic, int titleTail, const std::string& xUnit, const std::string& yUnit) {
  grSetWriteMode(grCopyPut);
  if (canvas != nullptr) {
    grSetFillStyle(grSolidFill, canvas->background);
    grBar(0, 0, canvas->width, canvas->height);
  } else {
    grClearViewport();
  }
  // The ticks where the limits give a scale.
  const bool scaleUsable = !logarithmic || (xMin > 0 && xMax > 0);
  const bool usable = scaleUsable && usableLimits(xMin, xMax) && usableLimits(yMin, yMax);
  std::vector<AxisTick> xTicks, yTicks;
  Real kx = 0, x0 = 0, ky = 0, y0 = 0;
  if (usable) {
    xTicks = axisTicks(xMin, xMax, logarithmic);
    yTicks = axisTicks(yMin, yMax, false);
    kx = logarithmic ? (right - plotLeft) / (std::log(xMax) - std::log(xMin)) : (right - plotLeft) / (xMax - xMin);
    x0 = plotLeft - (logarithmic ? std::log(xMin) : xMin) * kx;
    ky = (bottom - plotTop) / (yMin - yMax);
    y0 = bottom - yMin * ky;
  }
  // The frame leaves gridOn to the user.
  if (gridOn && usable) {
    grSetLineStyle(grDottedLine, 0, grNormalWidth);
    grSetColour(plotColours[2]);
    drawVerticalLines(xTicks, xMin, xMax, kx, x0, bottom, logarithmic);
    drawHorizontalLines(yTicks, yMin, yMax, ky, y0, right);
  }
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  grSetColour(plotColours[0]);
  grLine(0, bottom, right, bottom);
  grLine(plotLeft, plotTop, plotLeft, grMaxY());
  // The labels in the 8x8 font, whatever was drawn before in this procedure.
  grSetTextStyle(grDefaultFont, 0, 1);
  grSetTextJustify(grLeftText, grTopText);
  const int xUnitLeft = right + 1 - 8 * static_cast<int>(xUnit.size());
  CanvasRecord& record = canvasRecord(canvas);
  record = CanvasRecord{};
  if (!xUnit.empty()) grOutTextXY(xUnitLeft, bottom + 2, xUnit);
  record.yTicks = drawYLabels(yTicks, ky, y0, bottom, plotTop - 1);
  record.xTicks = drawXLabels(xTicks, kx, x0, logarithmic, right, bottom, xUnit.empty() ? right + 1 : xUnitLeft - 8);
  record.xUnit = xUnit;
  record.yUnit = yUnit;
  record.yUnitColour = plotColours[0];
  redrawAxisUnits(canvas);
  // The title, the pen left where it ends; shortened from the left when the
  // canvas is too narrow, so that the function's name stays in view.
  const Viewport v = grGetViewport();
  const int room = (canvas != nullptr ? canvas->width : v.x2 - v.x1) - 2 - 8 * titleTail;
  const std::string name = circuit.netlistBaseName + " " + numeratorLabel();
  const std::string title = fittedText({"KOLP - " + name, name, numeratorLabel()}, room);
  grSetColour(plotColours[0]);
  grMoveTo(1, 1);
  grOutText(title);
  record.title = title;
}

void App::redrawAxisUnits(const UiObject* canvas) {
  const CanvasRecord& record = canvasRecord(canvas);
  grSetWriteMode(grCopyPut);
  grSetTextStyle(grDefaultFont, 0, 1);
  grSetTextJustify(grLeftText, grTopText);
  if (!record.yUnit.empty()) {
    grSetColour(record.yUnitColour);
    grOutTextXY(1, unitRow, record.yUnit);
  }
  if (!record.rightUnit.empty() && canvas != nullptr) {
    grSetColour(record.rightUnitColour);
    grOutTextXY(canvas->width - 2 - 8 * static_cast<int>(record.rightUnit.size()), unitRow, record.rightUnit);
  }
  grSetColour(plotColours[0]);
}

CanvasRecord& App::canvasRecord(const UiObject* canvas) {
  return canvasRecords[canvas];
}

void App::drawCursorLine(const UiObject* canvas, int column, int bottom) {
  const int background = canvas != nullptr ? canvas->background : 0;
  int colour = colours.pressedColour;
  // Over a grid pixel the cursor would show the background.
  if (colour == (background ^ plotColours[2]) || colour == 0) colour = background ^ plotColours[0];
  if (colour == (background ^ plotColours[2]) || colour == 0) colour = grMaxColour();
  grSetWriteMode(grXorPut);
  grSetColour(colour);
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  grLine(column, plotTop, column, bottom);
  if (grMaxColour() == 1) grLine(column + 1, plotTop, column + 1, bottom);
  grSetWriteMode(grCopyPut);
}

void App::recordReadout(const UiObject* canvas, const std::string& text, int x, int width) {
  CanvasRecord& record = canvasRecord(canvas);
  record.readout = text;
  record.readoutRoom = (width - x - 1) / 8;
}

void App::drawPlotMark(const UiObject* canvas, const std::string& text) {
  grSetWriteMode(grCopyPut);
  grSetTextStyle(grDefaultFont, 0, 1);
  grSetTextJustify(grLeftText, grTopText);
  // On a bar of the background, so that no curve runs through it.
  const int background = canvas != nullptr ? canvas->background : 0;
  grSetFillStyle(grSolidFill, background);
  grBar(plotLeft + 1, markRow - 1, plotLeft + 2 + 8 * static_cast<int>(text.size()), markRow + 8);
  grSetColour(plotColours[0]);
  grOutTextXY(plotLeft + 2, markRow, text);
  canvasRecord(canvas).mark = text;
}
