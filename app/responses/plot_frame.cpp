#include "app/responses/plot_frame.h"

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

bool gridOn = true;

namespace {

constexpr int plotLeft = 40;
constexpr int plotTop = 18;
constexpr Real pixelLimit = 30000;
// Limits beyond this make the ranges and their scales overflow.
constexpr Real largestLimit = 1e300;
constexpr Real smallestRange = 1e-280;

// The nearest integer as a real, halves as the build says; no conversion to
// an integer type, so any finite value is fine.
Real nearestReal(Real x) {
  if constexpr (halvesAwayFromZero) return std::round(x);
  return std::nearbyint(x);
}

// Limits whose scale stays finite: not too large, not too close.
bool usableLimits(Real a, Real b) {
  return std::isfinite(a) && std::isfinite(b) && std::fabs(a) < largestLimit && std::fabs(b) < largestLimit &&
         b - a > smallestRange;
}

// The power of ten the grid steps by for a range.
Real gridStep(Real range, Real offset) { return std::pow(Real(10), nearestReal(std::log10(range) - offset)); }

// A step the loop can count with from the first limit: not lost against it,
// and the first multiplier within reach of the reals' precision.
bool stepUsable(Real step, Real from) {
  if (!(step > 0) || !std::isfinite(step)) return false;
  if (from + step == from) return false;
  return from == 0 || std::log10(std::fabs(from)) - std::log10(step) < 15;
}

void drawVerticalLines(Real xMin, Real xMax, int right, int bottom, bool logarithmic) {
  Real range = xMax - xMin;
  if (logarithmic && xMin < range) range = xMin;
  Real step = gridStep(range, Real(0.499999));
  if (!stepUsable(step, xMin) || (!logarithmic && !stepUsable(step, xMax))) return;
  Real kx = 0, x0 = 0;
  if (logarithmic) {
    kx = (right - plotLeft) / (std::log(xMax) - std::log(xMin));
    x0 = plotLeft - std::log(xMin) * kx;
  } else {
    kx = (right - plotLeft) / range;
    x0 = plotLeft - xMin * kx;
  }
  Real t = step * nearestReal(xMin / step + Real(0.5));
  while (t < xMax) {
    bool decade = false;
    if (logarithmic && nearestReal(t / step) == 10) {
      step *= 10;
      decade = true;
      grSetColour(plotColours[1]);
    }
    const Real column = logarithmic ? (t > 0 ? std::log(t) * kx + x0 : -pixelLimit) : t * kx + x0;
    const int c = plotPixel(column);
    grLine(c, plotTop, c, bottom);
    if (decade) grSetColour(plotColours[2]);
    const Real next = t + step;
    if (next == t) break;
    t = next;
  }
}

void drawHorizontalLines(Real yMin, Real yMax, int right, int bottom) {
  const Real range = yMax - yMin;
  const Real step = gridStep(range, Real(0.5));
  if (!stepUsable(step, yMin) || !stepUsable(step, yMax)) return;
  const Real ky = (bottom - plotTop) / (yMin - yMax);
  const Real y0 = bottom - yMin * ky;
  Real t = step * nearestReal(yMin / step + Real(0.5));
  while (t < yMax) {
    const int r = plotPixel(t * ky + y0);
    grLine(plotLeft, r, right, r);
    const Real next = t + step;
    if (next == t) break;
    t = next;
  }
}

std::string withoutLeadingBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

int plotPixel(Real v) {
  if (!(v > -pixelLimit)) v = -pixelLimit;  // NaN included
  if (v > pixelLimit) v = pixelLimit;
  return static_cast<int>(roundToPixel(v));
}

// Steps: clear; the dotted grid; the axes; the limits' labels; the title.
void DrawPlotFrame(UiObject* canvas, Real xMin, Real xMax, Real yMin, Real yMax, int right, int bottom,
                   bool logarithmic, int titleTail) {
  grSetWriteMode(grCopyPut);
  if (canvas != nullptr) {
    grSetFillStyle(grSolidFill, canvas->background);
    grBar(0, 0, canvas->width, canvas->height);
  } else {
    grClearViewport();
  }
  // The grid where the limits give a scale; the frame leaves gridOn to the user.
  const bool scaleUsable = !logarithmic || (xMin > 0 && xMax > 0);
  if (gridOn && scaleUsable && usableLimits(xMin, xMax) && usableLimits(yMin, yMax)) {
    grSetLineStyle(grDottedLine, 0, grNormalWidth);
    grSetColour(plotColours[2]);
    drawVerticalLines(xMin, xMax, right, bottom, logarithmic);
    drawHorizontalLines(yMin, yMax, right, bottom);
  }
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  grSetColour(plotColours[0]);
  grLine(0, bottom, right, bottom);
  grLine(plotLeft, plotTop, plotLeft, grMaxY());
  // The labels in the 8x8 font, whatever was drawn before in this procedure.
  grSetTextStyle(grDefaultFont, 0, 1);
  grSetTextJustify(grLeftText, grTopText);
  const LimitTexts y = limitTexts(yMin, yMax, 5, 1), x = limitTexts(xMin, xMax, 8, 3);
  grOutTextXY(0, plotTop, y.high);
  grOutTextXY(0, bottom - 8, y.low);
  grOutTextXY(plotLeft + 2, bottom + 2, withoutLeadingBlanks(x.low));
  grOutTextXY(right - 64, bottom + 2, x.high);
  // The title, the pen left where it ends; shortened from the left when the
  // canvas is too narrow, so that the function's name stays in view.
  const Viewport v = grGetViewport();
  const int room = (canvas != nullptr ? canvas->width : v.x2 - v.x1) - 2 - 8 * titleTail;
  const std::string name = circuit.netlistBaseName + " " + numeratorLabel();
  const std::string title = fittedText({"KOLP - " + name, name, numeratorLabel()}, room);
  grMoveTo(1, 1);
  grOutText(title);
  CanvasRecord& record = canvasRecord(canvas);
  record = CanvasRecord{};
  record.title = title;
  record.labels = {y.high, y.low, withoutLeadingBlanks(x.low), x.high};
}

CanvasRecord& canvasRecord(const UiObject* canvas) {
  static std::map<const UiObject*, CanvasRecord> records;
  return records[canvas];
}

void recordReadout(const UiObject* canvas, const std::string& text, int x, int width) {
  CanvasRecord& record = canvasRecord(canvas);
  record.readout = text;
  record.readoutRoom = (width - x - 1) / 8;
}

void drawPlotMark(const UiObject* canvas, const std::string& text) {
  grSetWriteMode(grCopyPut);
  grSetTextStyle(grDefaultFont, 0, 1);
  grSetTextJustify(grLeftText, grTopText);
  grSetColour(plotColours[0]);
  grOutTextXY(plotLeft + 2, markRow, text);
  canvasRecord(canvas).mark = text;
}
