#include "app/responses/frequency_plot.h"
#include "app/core/app.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "app/core/session.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/windows.h"
#include "platform/graphics.h"
#include "platform/scancodes.h"
#include "app/responses/actions.h"
#include "engine/responses/arrays.h"
#include "app/responses/plot_frame.h"
#include "app/responses/plot_frame_text.h"
#include "engine/reports/references.h"
#include "platform/memory.h"
#include "app/responses/program.h"
#include "ui/colours.h"
#include "ui/draw.h"
#include "ui/events.h"
#include "ui/windows.h"

namespace {

constexpr int plotTop = 18;
constexpr int plotLeft = 40;

constexpr int middleButton = 4;

// A scale factor as the plot keeps it; factors out of the single range
// (from limits too close or too far apart) are held at its edge.
float toScale(Real v) {
  constexpr Real limit = 1e30L;
  if (!(v > -limit)) return -1e30f;
  if (v > limit) return 1e30f;
  return static_cast<float>(v);
}

Real scaled(Real v, float k, float c) {
  // Keeps a product with a huge factor within range.
  constexpr Real limit = 1e300L;
  if (std::fabs(v) > 1 && std::fabs(static_cast<Real>(k)) > limit / std::fabs(v)) return v * k > 0 ? limit : -limit;
  return v * k + c;
}

// num / den for a scale: 0 for an empty range, held at +-1e30 when the
// quotient would leave the single range (or overflow).
Real scaleQuotient(Real num, Real den) {
  if (den == 0 || !std::isfinite(den)) return 0;
  if (std::fabs(den) < std::fabs(num) * 1e-30L) return (num > 0) == (den > 0) ? 1e30L : -1e30L;
  return num / den;
}

void setRealField(UiObject* field, Real value) {
  field->realValue = value;
  field->text = FormatReal(value);
}

}  // namespace

// The phase axis zooms with the gain axis: the rows that showed
// gains low..high now show newLow..newHigh, and the phase limits follow.
void App::phaseFollowsGain(Real low, Real high, Real newLow, Real newHigh) {
  FrequencyPlotScales& s = frequencyScales;
  const Real span = high - low, phaseSpan = s.phaseHigh - s.phaseLow;
  if (!(span > 0) || !std::isfinite(span)) return;
  const Real pl = s.phaseLow + (newLow - low) / span * phaseSpan;
  const Real ph = s.phaseLow + (newHigh - low) / span * phaseSpan;
  if (plotRangeUsable(pl, ph) && ph - pl > 1e-6L && ph - pl < 1e6L) {
    s.phaseLow = pl;
    s.phaseHigh = ph;
  }
}

void App::computeScales(UiObject* canvas) {
  FrequencyPlotScales& s = frequencyScales;
  s.bottom = canvas->height - 11;
  s.right = canvas->width - 2;
  s.gainBelow = s.gainAbove = false;
  const Real width = s.right - plotLeft, height = s.bottom - plotTop;
  const int segments = std::clamp(segmentsParameter(), 1, responsePoints - 1);
  s.pointStep = toScale(width / segments);
  const Real gmin = minimumGain(), gmax = maximumGain();
  s.kg = toScale(scaleQuotient(height, gmin - gmax));
  s.cg = toScale(s.bottom - scaled(gmin, s.kg, 0));
  if (!plotRangeUsable(s.phaseLow, s.phaseHigh)) s.phaseLow = -180, s.phaseHigh = 180;
  s.kp = toScale(scaleQuotient(height, s.phaseLow - s.phaseHigh));
  s.cp = toScale(s.bottom - scaled(s.phaseLow, s.kp, 0));
}

void App::computeFrequencyScale() {
  FrequencyPlotScales& s = frequencyScales;
  const Real width = s.right - plotLeft;
  const Real fmin = minimumFrequency(), fmax = maximumFrequency();
  s.logarithmic = logarithmicScale() && logScaleUsable(fmin, fmax);
  if (s.logarithmic) {
    s.kf = toScale(scaleQuotient(width, std::log(fmax) - std::log(fmin)));
    s.cf = toScale(s.right - std::log(fmax) * static_cast<Real>(s.kf));
  } else {
    s.kf = toScale(scaleQuotient(width, fmax - fmin));
    s.cf = toScale(s.right - scaled(fmax, s.kf, 0));
  }
}

// A row limited to the plot area.
int App::clampedRow(Real row) {
  const int bottom = frequencyScales.bottom;
  if (row > bottom) return bottom;
  if (!(row >= plotTop)) return plotTop;
  return plotPixel(row);
}

void App::recompute() {
  flags.frequencyResponseValid = false;
  PaintFrequencyResponse(nullptr);
}

void App::repaintFrequency() { PaintFrequencyResponse(nullptr); }

// Draws or, drawn again, erases the band's rectangle.
void App::drawFrequencyBand() {
  rubberBand.shown = !rubberBand.shown;
  grSetWriteMode(grXorPut);
  grSetColour(colours.pressedColour);
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  grRectangle(rubberBand.x0, rubberBand.y0, rubberBand.x1, rubberBand.y1);
}

// Frequency of a column, or false when the scale cannot give one.
bool App::frequencyAt(int column, Real& f) {
  const FrequencyPlotScales& s = frequencyScales;
  if (s.kf == 0) return false;
  const Real v = (column - static_cast<Real>(s.cf)) / s.kf;
  if (s.logarithmic) {
    if (std::fabs(v) > 700) return false;  // beyond the reals of every build
    f = std::exp(v);
  } else {
    f = v;
  }
  return std::isfinite(f);
}

void App::bandReleased() {
  rubberBand.active = false;
  // Nothing was drawn when the pointer did not move.
  if (rubberBand.shown) drawFrequencyBand();
  grSetWriteMode(grCopyPut);
  const RubberBand b = rubberBand;
  if (!(b.x0 < b.x1 && b.y0 < b.y1)) return;
  const FrequencyPlotScales& s = frequencyScales;
  Real fmin = 0, fmax = 0;
  const bool frequencies = frequencyAt(b.x0, fmin) && frequencyAt(b.x1, fmax);
  // Limits to a tenth of a pixel, in few digits.
  if (frequencies) {
    const Real linearStep = (fmax - fmin) / (10 * std::max(b.x1 - b.x0, 1));
    fmin = zoomValue(fmin, s.logarithmic ? std::fabs(fmin) * 1e-4L : linearStep);
    fmax = zoomValue(fmax, s.logarithmic ? std::fabs(fmax) * 1e-4L : linearStep);
  }
  if (frequencies && plotRangeUsable(fmin, fmax)) {
    setRealField(minFrequencyField, fmin);
    setRealField(maxFrequencyField, fmax);
  }
  if (s.kg != 0) {
    const Real gstep = std::fabs(1 / (10 * static_cast<Real>(s.kg)));
    const Real gmin = zoomValue((b.y1 - static_cast<Real>(s.cg)) / s.kg, gstep),
               gmax = zoomValue((b.y0 - static_cast<Real>(s.cg)) / s.kg, gstep);
    if (plotRangeUsable(gmin, gmax)) {
      phaseFollowsGain(minimumGain(), maximumGain(), gmin, gmax);
      setRealField(minGainField, gmin);
      setRealField(maxGainField, gmax);
    }
  }
  recompute();
}

void App::pointerEvent(int code) {
  const int buttons = toolkit.eventButtons;
  if (buttons == middleButton) {
    const float step = frequencyScales.pointStep;
    long index = 0;
    if (step > 0) {
      const Real at = (toolkit.eventX - plotLeft) / static_cast<Real>(step);
      index = roundToPixel(std::clamp<Real>(at, -1e6, 1e6));
    }
    cursorIndex = static_cast<int>(std::clamp<long>(index, 0, std::max(computedCount, 0)));
    frequencyCursorUpdate();
    return;
  }
  if (rubberBand.active) {
    if (code == 257) {
      if (rubberBand.shown) drawFrequencyBand();
      rubberBand.x1 = toolkit.eventX;
      rubberBand.y1 = toolkit.eventY;
      drawFrequencyBand();
      grSetWriteMode(grCopyPut);
    } else if (buttons == 0 && code >= 1000) {
      bandReleased();
    } else {
      grSetWriteMode(grCopyPut);
      recompute();
    }
    return;
  }
  if (code == 1001) rubberBand = {true, false, toolkit.eventX, toolkit.eventY, toolkit.eventX, toolkit.eventY};
}

namespace {

bool usableValue(Real v) { return std::isfinite(v) && std::fabs(v) < 1e300L; }

// a * b, or false when it would leave the range of the limits.
bool safeProduct(Real a, Real b, Real& out) {
  if (a == 0 || b == 0) {
    out = 0;
    return true;
  }
  if (std::log(std::fabs(a)) + std::log(std::fabs(b)) > 690) return false;
  out = a * b;
  return true;
}

// fmax / fmin of a logarithmic scale, or false when it leaves the reals.
bool frequencyRatio(Real fmin, Real fmax, Real& ratio) {
  if (std::fabs(std::log(fmax) - std::log(fmin)) > 690) return false;
  ratio = fmax / fmin;
  return true;
}

}  // namespace

// Multiplies (log) or adds a quarter of the range to both frequency limits.
void App::shiftFrequencies(bool up, bool logarithmic) {
  Real fmin = minimumFrequency(), fmax = maximumFrequency();
  if (logarithmic) {
    Real ratio = 1;
    if (!frequencyRatio(fmin, fmax, ratio)) return;
    const Real q = std::sqrt(std::sqrt(ratio));
    if (up) {
      if (!safeProduct(fmin, q, fmin) || !safeProduct(fmax, q, fmax)) return;
    } else {
      fmin /= q;
      fmax /= q;
    }
  } else {
    const Real q = (fmax - fmin) / 4;
    fmin += up ? q : -q;
    fmax += up ? q : -q;
  }
  if (!plotRangeUsable(fmin, fmax)) return;
  const Real linearStep = (fmax - fmin) * 1e-6L;
  fmin = zoomValue(fmin, logarithmic ? std::fabs(fmin) * 1e-6L : linearStep);
  fmax = zoomValue(fmax, logarithmic ? std::fabs(fmax) * 1e-6L : linearStep);
  if (!plotRangeUsable(fmin, fmax)) return;
  setRealField(minFrequencyField, fmin);
  setRealField(maxFrequencyField, fmax);
}

// The frequency keys work on limits the scale can take; a result beyond
// the range of reals leaves the limits as they are.
void App::setMaximumFrequency(Real fmax) {
  if (usableValue(fmax) && plotRangeUsable(minimumFrequency(), fmax)) setRealField(maxFrequencyField, fmax);
}

void App::invertColours() {
  for (UiObject* canvas : {responseCanvas, rootsCanvas, transientCanvas}) {
    if (canvas == nullptr) continue;
    std::swap(canvas->foreground, canvas->background);
  }
  const int largest = grMaxColour();
  for (int& entry : plotColours) entry = largest - entry;
}

void App::toggleMonochrome() {
  const int foreground = responseCanvas->foreground;
  if (plotColours[2] != foreground) {
    savedColours = plotColours;
    plotColours.fill(foreground);
  } else {
    plotColours = savedColours;
  }
}

namespace {

constexpr int spectrumBoxHeight = 29;  // three lines of the small font

}  // namespace

// "+stat dev" or "+det dev" after the title; with no element selected the
// deviations are all zero, which the title says.
std::string App::deviationTitleNote() {
  if (!deviationsShown) return "";
  std::string note = statisticalDeviation() ? "+stat dev" : "+det dev";
  bool any = false;
  for (int e = 1; e <= circuit.elementCount && !any; ++e) any = circuit.elements[static_cast<std::size_t>(e)].selected;
  if (!any) note += " (no element selected)";
  return note;
}

// The phase axis at the right edge: ticks in the phase's colour and their
// labels on boxes of the background, drawn after the curves so that no
// curve crosses them.
void App::drawPhaseAxis() {
  FrequencyPlotScales& s = frequencyScales;
  CanvasRecord& record = canvasRecord(responseCanvas);
  record.rightTicks.clear();
  record.frameBoxes.clear();
  std::vector<AxisTick> ticks = axisTicks(s.phaseLow, s.phaseHigh, false);
  // Whole degrees step by 45 or 90 where that gives a few lines.
  const Real span = s.phaseHigh - s.phaseLow;
  if (span >= 180) {
    const Real step = span > 400 ? 180 : span > 200 ? 90 : 45;
    ticks.clear();
    for (Real v = std::ceil(s.phaseLow / step) * step; v <= s.phaseHigh; v += step)
      ticks.push_back({v, false, tickText(v, 0)});
  }
  grSetWriteMode(grCopyPut);
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  grSetTextStyle(grDefaultFont, 0, 1);
  grSetTextJustify(grLeftText, grTopText);
  grSetFillStyle(grSolidFill, responseCanvas->background);
  int lastTop = 100000;
  for (const AxisTick& t : ticks) {
    const int row = plotPixel(scaled(t.value, s.kp, s.cp));
    if (row < plotTop || row > s.bottom) continue;
    grSetColour(plotColours[1]);
    grLine(s.right - 3, row, s.right, row);
    const int top = std::clamp(row - 3, plotTop + 1, s.bottom - 9);
    if (top + 9 > lastTop) continue;
    const int width = 8 * static_cast<int>(t.label.size());
    const int x = s.right - 5 - width;
    grBar(x - 1, top - 1, x + width, top + 8);
    grOutTextXY(x, top, t.label);
    record.frameBoxes.push_back({x - 1, top - 1, s.right, top + 8});
    record.rightTicks.push_back(t.label);
    lastTop = top;
  }
  grSetColour(plotColours[0]);
}

// The texts the paint writes into the plot area, which labels keep clear of.
std::vector<LegendBox> App::frameTextBoxes() {
  const FrequencyPlotScales& s = frequencyScales;
  std::vector<LegendBox> boxes = canvasRecord(responseCanvas).frameBoxes;
  // The clipped-curve arrows along both borders.
  boxes.push_back({plotLeft, plotTop, s.right, plotTop + 3});
  const std::string& mark = canvasRecord(responseCanvas).mark;
  if (!mark.empty())
    boxes.push_back({plotLeft + 2, markRow, plotLeft + 2 + 8 * static_cast<int>(mark.size()), markRow + 7});
  return boxes;
}

std::string App::layerName(const PlotLayer& layer) {
  const bool severalCircuits = std::any_of(plotLayers.begin(), plotLayers.end(),
                                           [&](const PlotLayer& l) { return l.circuitName != layer.circuitName; });
  return severalCircuits ? layer.circuitName + " " + layer.label : layer.label;
}

std::vector<LegendEntry> App::frequencyLegend() {
  std::vector<LegendEntry> entries;
  for (std::size_t i = 0; i < plotLayers.size(); ++i) {
    const std::uint16_t pattern = layerPattern(static_cast<int>(i));
    entries.push_back({layerName(plotLayers[i]) + " gain", plotColours[0], pattern, LegendMark::Line});
    const bool shared = plotColours[0] == plotColours[1] && pattern == solidPattern;
    if (phaseShown)
      entries.push_back({layerName(plotLayers[i]) + " phase", plotColours[1],
                         shared ? sharedColourPhasePattern : pattern, LegendMark::Line});
  }
  for (std::size_t r = 0; r < frequencyReferences.size() && r < maxReferences; ++r) {
    const int number = static_cast<int>(r) + 1;
    const CurveStyle style = referenceStyle(number);
    entries.push_back({referenceName(frequencyReferences[r].label, frequencyReferences[r].circuitName, number),
                       style.gainColour, style.pattern, LegendMark::Line});
  }
  if (deviationsDrawn)
    entries.push_back({"deviations", deviationStyle().gainColour, deviationPattern, LegendMark::Line});
  if (spectrumDrawn) {
    entries.push_back({"fundamental", plotColours[1], solidPattern, LegendMark::Line});
    entries.push_back({"images", plotColours[5], solidPattern, LegendMark::Line});
  }
  return entries;
}

// The cursor line drawn again in exclusive-or: taken off, or put back.
void App::toggleCursorLine() { drawCursorLine(responseCanvas, cursorColumn, frequencyScales.bottom); }

void App::forgetLegendImage() {
  legendUnder.image.clear();
  legendUnder.image.shrink_to_fit();
  if (legendUnder.bytes > 0) memoryRelease(legendUnder.bytes);
  legendUnder.bytes = 0;
}

// Takes the legend off the plot: the picture under it comes back when it
// was kept; otherwise it stays until the canvas is cleared.
bool App::takeLegendOff() {
  if (!legendUnder.onScreen) return true;
  legendUnder.onScreen = false;
  canvasRecord(responseCanvas).legend.clear();
  const bool restored = !legendUnder.image.empty();
  if (restored) {
    toggleCursorLine();
    grPutImage(legendUnder.box.x0, legendUnder.box.y0, legendUnder.image, grCopyPut);
    toggleCursorLine();
  }
  forgetLegendImage();
  return restored;
}

void App::putLegendOn() {
  takeLegendOff();
  const std::vector<LegendEntry> entries = frequencyLegend();
  canvasRecord(responseCanvas).legend = entries;
  if (entries.empty()) return;
  const LegendBox box = legendBox(entries, frequencyScales.right);
  const std::int64_t bytes = grImageSize(box.x0, box.y0, box.x1, box.y1);
  toggleCursorLine();
  if (memoryObtain(bytes)) {
    legendUnder.bytes = bytes;
    grGetImage(box.x0, box.y0, box.x1, box.y1, legendUnder.image);
  }
  legendUnder.box = box;
  legendUnder.onScreen = true;
  drawLegend(responseCanvas, entries, frequencyScales.right);
  toggleCursorLine();
}

// Gain limits from a key, taken only when the plot can be drawn over them.
bool App::setGainLimits(Real gmin, Real gmax) {
  if (!plotRangeUsable(gmin, gmax)) return false;
  setRealField(minGainField, gmin);
  setRealField(maxGainField, gmax);
  return true;
}

// The cursor's readout in the room the canvas has: the full texts, then
// shorter ones.
std::string App::frequencyReadout(std::size_t at, int room) {
  // The frequency with a prefix and its unit; dB and degrees never take a
  // prefix, only the decimals that fit.
  const Real f = frequencyValues[at], g = gainValues[at], p = phaseValues[at];
  const std::string unit = " " + unitText(unitIsHertz());
  const std::string full = "f:" + significantText(f, 6) + unit + "  gain:" + fixedText(g, 4) + " dB  phase:" +
                           fixedText(p, 3) + " deg";
  const std::string shorter =
      "f:" + significantText(f, 4) + unit + " G:" + fixedText(g, 2) + " dB P:" + fixedText(p, 1) + " deg";
  const std::string shortest = significantText(f, 3) + unit + " " + fixedText(g, 1) + "dB " + fixedText(p, 0) + "deg";
  return fittedText({full, shorter, shortest}, room);
}

namespace {

std::string deviationReadout(Real dg, Real dp, int room) {
  return fittedText({" dev gain:" + fixedText(dg, 4) + " dB  dev phase:" + fixedText(dp, 3) + " deg",
                     " dG:" + fixedText(dg, 2) + " dB dP:" + fixedText(dp, 1) + " deg"},
                    room);
}

}  // namespace

std::optional<LegendBox> placeValueBox(int column, int row, int width, int height, const LegendBox& area,
                                       const std::vector<LegendBox>& taken) {
  auto free = [&](const LegendBox& b) {
    if (b.x0 < area.x0 || b.x1 > area.x1 || b.y0 < area.y0 || b.y1 > area.y1) return false;
    for (const LegendBox& t : taken)
      if (!(b.x1 < t.x0 || t.x1 < b.x0 || b.y1 < t.y0 || t.y1 < b.y0)) return false;
    return true;
  };
  const int span = area.y1 - area.y0;
  for (int d = 0; d <= span; ++d)
    for (int y0 : {row + d, row - d}) {
      for (int x0 : {column + 1, column - width}) {
        const LegendBox b{x0, y0, x0 + width - 1, y0 + height - 1};
        if (free(b)) return b;
      }
      if (d == 0) break;
    }
  return std::nullopt;
}

int App::pointColumn(int index) {
  return plotPixel(index * static_cast<Real>(frequencyScales.pointStep) + plotLeft);
}

int App::frequencyColumn(Real f) {
  const FrequencyPlotScales& s = frequencyScales;
  if (s.logarithmic) return f > 0 ? plotPixel(scaled(std::log(f), s.kf, s.cf)) : plotPixel(-1e6);
  return plotPixel(scaled(f, s.kf, s.cf));
}

int App::gainRow(Real gain) { return clampedRow(scaled(gain, frequencyScales.kg, frequencyScales.cg)); }

int App::phaseRow(Real phase) { return plotPixel(scaled(phase, frequencyScales.kp, frequencyScales.cp)); }

// A gain beyond the range is drawn along the border; an arrow head there,
// pointing out of the plot, tells it from a curve that runs on the border.
void App::noteClipped(const Segment& segment, Real before, Real after) {
  FrequencyPlotScales& s = frequencyScales;
  auto mark = [&](int column, Real gain) {
    const Real row = scaled(gain, s.kg, s.cg);
    if (row > s.bottom) {
      grLine(column - 2, s.bottom - 3, column, s.bottom - 1);
      grLine(column, s.bottom - 1, column + 2, s.bottom - 3);
      if (segment.reference == 0) s.gainBelow = true;
    } else if (!(row >= plotTop)) {
      grLine(column - 2, plotTop + 3, column, plotTop + 1);
      grLine(column, plotTop + 1, column + 2, plotTop + 3);
      if (segment.reference == 0) s.gainAbove = true;
    }
  };
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  if (segment.index == 1) mark(pointColumn(0), before);
  mark(pointColumn(segment.index), after);
}

// A line between two points of a curve whose rows may lie beyond the plot
// area: the part inside it, none when it lies wholly beyond one side.
void App::clippedLine(PatternPen& pen, int c1, Real r1, int c2, Real r2) {
  const Real top = plotTop, bottom = frequencyScales.bottom;
  if ((r1 < top && r2 < top) || (r1 > bottom && r2 > bottom)) return;
  auto cut = [&](Real& ca, Real& ra, Real cb, Real rb) {
    const Real edge = ra < top ? top : ra > bottom ? bottom : ra;
    if (edge != ra && rb != ra) {
      ca += (edge - ra) * (cb - ca) / (rb - ra);
      ra = edge;
    }
  };
  Real x1 = c1, y1 = r1, x2 = c2, y2 = r2;
  cut(x1, y1, x2, y2);
  cut(x2, y2, x1, y1);
  patternLine(pen, plotPixel(x1), plotPixel(y1), plotPixel(x2), plotPixel(y2));
}

Real App::phaseRowReal(Real phase) { return scaled(phase, frequencyScales.kp, frequencyScales.cp); }

// A phase segment; a step of more than 180 degrees is a wrap between -180
// and +180, drawn as two pieces that leave at one edge and come back at the
// other instead of a line across the plot.
void App::phaseLine(PatternPen& pen, int c1, Real p1, int c2, Real p2) {
  const Real step = p2 - p1;
  if (frequencyScales.phaseUnwrapped && std::isfinite(step)) {
    const Real before = pen.turns;
    if (step > 180) pen.turns -= 360;
    if (step < -180) pen.turns += 360;
    clippedLine(pen, c1, phaseRowReal(p1 + before), c2, phaseRowReal(p2 + static_cast<Real>(pen.turns)));
    return;
  }
  if (std::fabs(step) <= 180 || !std::isfinite(step)) {
    clippedLine(pen, c1, phaseRowReal(p1), c2, phaseRowReal(p2));
    return;
  }
  const Real turn = step > 0 ? 360 : -360;
  clippedLine(pen, c1, phaseRowReal(p1), c2, phaseRowReal(p2 - turn));
  clippedLine(pen, c1, phaseRowReal(p1 + turn), c2, phaseRowReal(p2));
}

namespace {

// A phase brought into -180..180, as the response gives its phases.
Real wrappedPhase(Real p) {
  if (!std::isfinite(p) || std::fabs(p) > 1e6) return p;
  while (p >= 180) p -= 360;
  while (p < -180) p += 360;
  return p;
}

}  // namespace

// The deviations first, so that the nominal curve always lies on top of
// them; then the phase, then the gain.
void App::drawFrequencySegment(const Segment& segment) {
  const std::size_t i = static_cast<std::size_t>(segment.index);
  if (i < 1 || i >= responsePoints || segment.gains == nullptr || segment.phases == nullptr) return;
  const ResponseArray& gains = *segment.gains;
  const ResponseArray& phases = *segment.phases;
  const int c1 = pointColumn(segment.index - 1), c2 = pointColumn(segment.index);
  grSetWriteMode(grCopyPut);
  // The current function in the look of its layer, a reference in its own.
  CurveStyle style{plotColours[0], plotColours[1], layerPattern(static_cast<int>(currentLayer))};
  if (segment.reference > 0) style = referenceStyle(segment.reference);
  // Each curve's look runs on from its previous segment.
  PatternPen& gainPen = frequencyCurvePens[{segment.gains, false}];
  PatternPen& phasePen = frequencyCurvePens[{segment.gains, true}];
  if (i == 1) gainPen = phasePen = PatternPen{};
  gainPen.pattern = phasePen.pattern = style.pattern;
  // Where the current gain and phase share a colour, the phase is dashed.
  if (segment.reference == 0 && style.gainColour == style.phaseColour && style.pattern == solidPattern)
    phasePen.pattern = sharedColourPhasePattern;
  if (segment.withDeviations) {
    const Real v = variability();
    const bool statistical = statisticalDeviation();
    const CurveStyle d = deviationStyle();
    grSetColour(d.gainColour);
    auto band = [&](const ResponseArray& values, const ResponseArray& deviations, Real sign, bool phase) {
      PatternPen& pen = frequencyCurvePens[{&deviations, sign > 0}];
      if (i == 1) pen = PatternPen{};
      pen.pattern = d.pattern;
      const Real a = values[i - 1] + sign * v * deviations[i - 1];
      const Real b = values[i] + sign * v * deviations[i];
      const FrequencyPlotScales& s = frequencyScales;
      if (phase) {
        phaseLine(pen, c1, wrappedPhase(a), c2, wrappedPhase(b));
      } else {
        clippedLine(pen, c1, scaled(a, s.kg, s.cg), c2, scaled(b, s.kg, s.cg));
      }
    };
    if (phaseShown) {
      band(phases, phaseDeviations, 1, true);
      if (statistical) band(phases, phaseDeviations, -1, true);
    }
    band(gains, gainDeviations, 1, false);
    if (statistical) band(gains, gainDeviations, -1, false);
  }
  if (phaseShown) {
    grSetColour(style.phaseColour);
    phaseLine(phasePen, c1, phases[i - 1], c2, phases[i]);
  }
  grSetColour(style.gainColour);
  patternLine(gainPen, c1, gainRow(gains[i - 1]), c2, gainRow(gains[i]));
  noteClipped(segment, gains[i - 1], gains[i]);
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
}

void App::drawSpectrumComponent(const SpectrumComponent& component) {
  const FrequencyPlotScales& s = frequencyScales;
  const int bottom = s.bottom;
  grSetWriteMode(grCopyPut);
  grSetTextStyle(grSmallFont, 0, 4);
  grSetTextJustify(grLeftText, grTopText);
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  const int c = frequencyColumn(component.frequency);
  const bool fundamental = component.i == 0 && component.s == 1;
  grSetColour(plotColours[fundamental ? 1 : 5]);
  const int y = gainRow(component.gain);
  grLine(c, bottom, c, y);
  spectrumDrawn = true;
  if (y < bottom) pendingLabels.push_back({c, y, component.frequency, component.gain, component.phase});
}

// Steps: the cursor line moved (the old one erased by drawing it again);
// the readout of the point; the spectrum's input frequency taken from it;
// the deviations' readout.
void App::frequencyCursorUpdate() {
  const FrequencyPlotScales& s = frequencyScales;
  const std::size_t at = static_cast<std::size_t>(std::clamp(cursorIndex, 0, responsePoints - 1));
  drawCursorLine(responseCanvas, cursorColumn, s.bottom);
  cursorColumn = pointColumn(static_cast<int>(at));
  drawCursorLine(responseCanvas, cursorColumn, s.bottom);
  grSetFillStyle(grSolidFill, responseCanvas->background);
  grBar(0, 0, responseCanvas->width, 17);
  grSetTextStyle(grDefaultFont, 0, 1);
  grSetTextJustify(grLeftText, grTopText);
  grSetColour(plotColours[0]);
  grMoveTo(1, 1);
  const std::string readout = frequencyReadout(at, responseCanvas->width - 2);
  grOutText(readout);
  recordReadout(responseCanvas, readout, 1, responseCanvas->width);
  redrawAxisUnits(responseCanvas);
  // The spectrum keys take the cursor's frequency.
  if (spectrumFrame->isOpen) {
    CloseWindow(spectrumFrame);
    RestoreTopViewport();
  }
  setRealField(inputFrequencyField, frequencyValues[at]);
  if (deviationsShown) {
    const Real v = variability();
    grSetColour(plotColours[1]);
    grMoveTo(105, 9);
    grOutText(deviationReadout(v * gainDeviations[at], v * phaseDeviations[at], responseCanvas->width - 107));
  }
}

// Steps: the refusals; the sweep prepared and the current numerator
// assembled; the main window in front, titled for the plot; the scales and
// whether deviations are shown; a linear scale for limits without a
// logarithm; the frame, unless the old plot is retained; the cursor reset;
// the sweep, which draws every segment as it comes.
bool App::drawFrequencyResponse(UiObject* object) {
  const bool ownRepaint = object != nullptr && object == responseCanvas;
  if (!flags.analysisMade) {
    if (!ownRepaint) logLine("* No analysis made");
    return false;
  }
  // Limits the plot cannot be drawn over are refused before anything changes.
  // The toolkit's own repaint has cleared the canvas, which then says why.
  auto refuse = [&](const char* message) {
    if (ownRepaint) {
      drawPlotMark(responseCanvas, message);
    } else {
      logLine(std::string("* ") + message);
    }
    return false;
  };
  if (!samplingFrequencyUsable(true)) return refuse("Invalid sampling frequency");
  if (!frequencyRangeUsable(ownRepaint)) return false;
  if (!plotRangeUsable(minimumFrequency(), maximumFrequency()) || !plotRangeUsable(minimumGain(), maximumGain()))
    return refuse("Invalid plot limits");
  // Deviations of nothing are zero everywhere: say so once per sweep.
  if (!flags.frequencyResponseValid && !ownRepaint && computeDeviationsShown() && !anyElementSelected())
    logLine("* No element selected for sensitivity");
  startResponseSweep(programSession.sweep, flags.frequencyResponseValid);
  flags.denominatorChosen = false;
  assembleCurrentNumerator();
  while (toolkit.topWindow != nullptr && toolkit.topWindow != mainFrame) {
    UiObject* top = toolkit.topWindow;
    CloseWindow(top);
    if (toolkit.topWindow == top) break;
  }
  SetLabel(mainFrame, "Frequency Response");
  // Draw in the canvas, whichever control called.
  if (toolkit.topWindow == mainFrame) RestoreTopViewport();
  computeScales(responseCanvas);
  computeDeviationsShown();
  // No logarithm of a limit that is not positive.
  if (logarithmicScale() && !logScaleUsable(minimumFrequency(), maximumFrequency())) scaleSetting->value = 2;
  computeFrequencyScale();
  // The toolkit has cleared the canvas before its own repaint, so the
  // frame is drawn then even when the old plot is retained.
  const FrequencyPlotScales& s = frequencyScales;
  const bool clearing = !retainOldPlot || ownRepaint;
  if (clearing) {
    forgetLegendImage();
    legendUnder.onScreen = false;
    plotLayers.clear();
    deviationsDrawn = false;
  } else {
    takeLegendOff();
  }
  spectrumDrawn = false;
  deviationsDrawn = deviationsDrawn || deviationsShown;
  const PlotLayer layer{circuit.netlistBaseName, numeratorLabel()};
  if (plotLayers.empty() || plotLayers.back().circuitName != layer.circuitName ||
      plotLayers.back().label != layer.label)
    plotLayers.push_back(layer);
  currentLayer = plotLayers.size() - 1;
  if (clearing) {
    rubberBand.shown = false;  // cleared with the canvas
    const std::string deviationNote = deviationTitleNote();
    DrawPlotFrame(responseCanvas, minimumFrequency(), maximumFrequency(), minimumGain(), maximumGain(), s.right,
                  s.bottom, s.logarithmic, static_cast<int>(deviationNote.size()), unitText(unitIsHertz()), "dB");
    grOutText(deviationNote);
    CanvasRecord& record = canvasRecord(responseCanvas);
    if (phaseShown) {
      record.rightUnit = s.phaseUnwrapped ? "deg unwrapped" : "deg";
      record.rightUnitColour = plotColours[1];
      redrawAxisUnits(responseCanvas);
    }
  } else {
    canvasRecord(responseCanvas).valueBoxes.clear();
  }
  cursorIndex = 0;
  cursorColumn = -100;
  frequencySegmentHook = [this](const Segment& a0) { return drawFrequencySegment(a0); };
  spectrumComponentHook = [this](const SpectrumComponent& a0) { return drawSpectrumComponent(a0); };
  const bool complete = runResponseSweep(programSweepSettings(), programSession.sweep);
  flags.frequencyResponseValid = true;
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  if (!complete) {
    const int points = std::clamp(segmentsParameter(), 1, responsePoints - 1) + 1;
    drawPlotMark(responseCanvas,
                 "interrupted at point " + intText(std::max(computedCount, -1) + 1) + " of " + intText(points));
  } else if (s.gainBelow || s.gainAbove) {
    const std::string where = s.gainBelow ? s.gainAbove ? "beyond" : "below" : "above";
    drawPlotMark(responseCanvas,
                 fittedText({"gain " + where + " the range: key Y fits it", "gain " + where + " range (Y)"},
                            s.right - plotLeft - 40));
  }
  if (clearing && phaseShown) drawPhaseAxis();
  responseCanvas->menu = plotMenu;
  if (s.legendShown) putLegendOn();
  return true;
}

void App::PaintFrequencyResponse(UiObject* object) { drawFrequencyResponse(object); }

void App::spectrumComponentsBegin() {
  takeLegendOff();
  pendingLabels.clear();
}

void App::spectrumComponentsEnd() {
  // Each label beside its line where no other label nor a text of the frame
  // lies; with no such place the line stays unlabelled.
  const FrequencyPlotScales& s = frequencyScales;
  CanvasRecord& record = canvasRecord(responseCanvas);
  grSetWriteMode(grCopyPut);
  grSetTextStyle(grSmallFont, 0, 4);
  grSetTextJustify(grLeftText, grTopText);
  // No label hides a component's line: the lines are taken too.
  std::vector<LegendBox> lines;
  for (const PendingLabel& label : pendingLabels) lines.push_back({label.column, label.row, label.column, s.bottom});
  const std::string unit = " " + unitText(unitIsHertz());
  for (const PendingLabel& label : pendingLabels) {
    const std::string texts[3] = {"f:" + tickText(label.frequency, 4) + unit,
                                  fixedText(label.gain, 2) + " dB", fixedText(label.phase, 1) + " deg"};
    int width = 0;
    for (const std::string& t : texts) width = std::max(width, grTextWidth(t));
    width += 4;
    std::vector<LegendBox> taken = record.valueBoxes;
    for (const LegendBox& b : frameTextBoxes()) taken.push_back(b);
    for (const LegendBox& b : lines)
      if (b.x0 != label.column) taken.push_back(b);
    const std::optional<LegendBox> box = placeValueBox(label.column, label.row, width, spectrumBoxHeight,
                                                       {plotLeft + 1, plotTop, s.right, s.bottom - 1}, taken);
    if (!box) continue;
    record.valueBoxes.push_back(*box);
    const int boxColour = plotColours[2];
    grSetFillStyle(grSolidFill, boxColour);
    grBar(box->x0, box->y0, box->x1, box->y1);
    // Colour 0 on the light box; light text on a dark one.
    grSetColour(readableTextColour(boxColour));
    for (int k = 0; k < 3; ++k) grOutTextXY(box->x0 + 2, box->y0 + 1 + 9 * k, texts[k]);
  }
  pendingLabels.clear();
  grSetTextStyle(grDefaultFont, 0, 1);
  if (frequencyScales.legendShown) putLegendOn();
}

// 'L', 'R', 'A', '>' and '<' (or '.' and ','): the frequency scale or
// range, then the response computed again. False for any other key.
bool App::frequencyRangeKey(int key, const KeyLimits& k) {
  switch (key) {
    case 'L':
      scaleSetting->value = static_cast<std::int16_t>(logarithmicScale() ? 2 : 1);
      break;
    case 'R': {
      Real f = 0, ratio = 1;
      if (!k.arithmetic) {
      } else if (!k.logarithmic) {
        setMaximumFrequency(k.fmin + 2 * (k.fmax - k.fmin));
      } else if (frequencyRatio(k.fmin, k.fmax, ratio) && safeProduct(k.fmax, ratio, f)) {
        setMaximumFrequency(f);  // fmin (fmax / fmin)^2
      }
      break;
    }
    case 'A': {
      Real ratio = 1;
      if (k.arithmetic && !k.logarithmic) setMaximumFrequency(k.fmin + (k.fmax - k.fmin) / 2);
      if (k.arithmetic && k.logarithmic && frequencyRatio(k.fmin, k.fmax, ratio))
        setMaximumFrequency(k.fmin * std::sqrt(ratio));
      break;
    }
    case '>':
    case '.':
      if (k.arithmetic) shiftFrequencies(true, k.logarithmic);
      break;
    case '<':
    case ',':
      if (k.arithmetic) shiftFrequencies(false, k.logarithmic);
      break;
    default:
      return false;
  }
  recompute();
  return true;
}

// A gain range of whole steps around the current curve's computed points.
void App::fitGainToCurve() {
  Real low = 1e300L, high = -1e300L;
  for (int i = 0; i <= computedCount && i < responsePoints; ++i) {
    const Real g = gainValues[static_cast<std::size_t>(i)];
    if (!std::isfinite(g)) continue;
    low = std::min(low, g);
    high = std::max(high, g);
  }
  if (!(low <= high)) return;
  const Real step = high - low > 30 ? 10 : high - low > 3 ? 1 : 0.1L;
  const Real newLow = std::floor(low / step) * step - step, newHigh = std::ceil(high / step) * step + step;
  setGainLimits(newLow, newHigh);
}

// '+', '-' and the up and down arrows: the gain range, then the plot drawn
// again. False for any other key.
bool App::gainRangeKey(int key, const KeyLimits& k) {
  // The zooms take the phase axis with them; the pans and the fit do not.
  auto setGain = [&](Real low, Real high, bool zoom) {
    if (!plotRangeUsable(low, high)) return;
    if (zoom) phaseFollowsGain(k.gmin, k.gmax, low, high);
    setGainLimits(low, high);
  };
  switch (key) {
    case '+':
      if (k.arithmetic) setGain(k.gmin, (k.gmax + k.gmin) / 2, true);
      break;
    case '-':
      if (k.arithmetic) setGain(k.gmin, 2 * k.gmax - k.gmin, true);
      break;
    case -scan::up:
    case -scan::down: {
      const Real q = !k.arithmetic ? 0 : (k.gmax - k.gmin) / 4;
      const Real d = key == -scan::up ? q : -q;
      if (k.arithmetic) setGain(k.gmin + d, k.gmax + d, false);
      break;
    }
    case 'Y':
      fitGainToCurve();
      break;
    default:
      return false;
  }
  repaintFrequency();
  return true;
}

// 'G', 'F', 'C', 'I', 'K' and 'X': how the plot looks and whether a new plot
// keeps the old one. False for any other key.
bool App::appearanceKey(int key) {
  switch (key) {
    case 'G':
      gridOn = !gridOn;
      break;
    case 'F':
      phaseShown = !phaseShown;
      break;
    case 'U':
      frequencyScales.phaseUnwrapped = !frequencyScales.phaseUnwrapped;
      break;
    case 'H':
      frequencyScales.phaseLow = -180;
      frequencyScales.phaseHigh = 180;
      break;
    case 'C':
      toggleMonochrome();
      break;
    case 'I':
      invertColours();
      break;
    case 'K':
      frequencyScales.legendShown = !frequencyScales.legendShown;
      if (frequencyScales.legendShown) {
        putLegendOn();
      } else if (!takeLegendOff()) {
        repaintFrequency();
      }
      return true;
    case 'X':
      retainOldPlot = !retainOldPlot;
      logLine(retainOldPlot ? "New plot retains old plot" : "New plot erases old plot");
      return true;
    default:
      return false;
  }
  repaintFrequency();
  return true;
}

// 'S' (with deviations shown), 'E' and 'W': the sensitivities at the
// cursor, the spectrum plotted or listed. False for any other key.
bool App::listingKey(int key) {
  switch (key) {
    case 'S':
      if (!deviationsShown) return false;
      listSensitivitiesAtPoint(cursorIndex);
      return true;
    case 'E':
      PlotSpectrum(spectrumPlotButton);
      return true;
    case 'W':
      PlotSpectrum(spectrumListButton);
      return true;
    default:
      return false;
  }
}

// The middle button places the cursor and the left one drags a zoom band;
// a key changes the range, the gain or the look, or lists, and every other
// key (the left and right arrows move the cursor) updates the readout.
void App::FrequencyResponseEvent(UiObject*) {
  if (!flags.frequencyResponseValid) return;
  const int code = toolkit.eventCode;
  if (code >= 256) {
    pointerEvent(code);
    return;
  }
  const FrequencyPlotScales& s = frequencyScales;
  KeyLimits limits{minimumFrequency(), maximumFrequency(), minimumGain(), maximumGain(), false, false};
  limits.arithmetic = usableValue(limits.fmin) && usableValue(limits.fmax) && usableValue(limits.gmin) &&
                      usableValue(limits.gmax);
  limits.logarithmic = s.logarithmic && logScaleUsable(limits.fmin, limits.fmax);
  const int key = code == 0 ? -TakeSecondCode() : std::toupper(code);
  if (frequencyRangeKey(key, limits) || gainRangeKey(key, limits) || appearanceKey(key) || listingKey(key)) return;
  if (key == -scan::left && cursorIndex >= 1) --cursorIndex;
  if (key == -scan::right && cursorIndex <= pointIndex - 1) ++cursorIndex;
  frequencyCursorUpdate();
}
