#include "app/responses/frequency_plot.h"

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

FrequencyPlotScales frequencyScales;
bool retainOldPlot = false;
bool phaseShown = true;
int cursorColumn = -100;
RubberBand rubberBand;

namespace {

constexpr int plotTop = 18;
constexpr int plotLeft = 40;

constexpr int middleButton = 4;

PlotColourTable savedColours = defaultPlotColours;

// The functions drawn since the canvas was last cleared, oldest first: with
// retainOldPlot each new one is drawn in the next line look.
struct PlotLayer {
  std::string circuitName, label;
};
std::vector<PlotLayer> layers;
std::size_t currentLayer = 0;
bool spectrumDrawn = false;
bool deviationsDrawn = false;  // by a paint since the canvas was cleared

// The values of the spectrum's lines, written once every line is drawn so
// that no line crosses a label.
struct PendingLabel {
  int column = 0, row = 0;
  Real gain = 0, phase = 0;
};
std::vector<PendingLabel> pendingLabels;
// Where the look of each curve (its gains array; gain or phase) has got to.
std::map<std::pair<const ResponseArray*, bool>, PatternPen> curvePens;

// The legend on the screen and the picture under it, kept while the heap
// budget allows so that the legend can be taken off a plot that is not
// cleared (retainOldPlot).
struct LegendUnder {
  bool onScreen = false;
  LegendBox box;
  std::vector<std::uint8_t> image;
  std::int64_t bytes = 0;
} legendUnder;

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

void computeScales(UiObject* canvas) {
  FrequencyPlotScales& s = frequencyScales;
  s.bottom = canvas->height - 11;
  s.right = canvas->width - 2;
  const Real width = s.right - plotLeft, height = s.bottom - plotTop;
  const int segments = std::clamp(segmentsParameter(), 1, responsePoints - 1);
  s.pointStep = toScale(width / segments);
  const Real gmin = minimumGain(), gmax = maximumGain();
  s.kg = toScale(scaleQuotient(height, gmin - gmax));
  s.cg = toScale(s.bottom - scaled(gmin, s.kg, 0));
  s.kp = toScale(-height / 360);
  s.cp = toScale(s.bottom + 180 * static_cast<Real>(s.kp));
}

void computeFrequencyScale() {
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
int clampedRow(Real row) {
  const int bottom = frequencyScales.bottom;
  if (row > bottom) return bottom;
  if (!(row >= plotTop)) return plotTop;
  return plotPixel(row);
}

void recompute() {
  flags.frequencyResponseValid = false;
  PaintFrequencyResponse(nullptr);
}

void repaint() { PaintFrequencyResponse(nullptr); }

// Draws or, drawn again, erases the band's rectangle.
void drawBand() {
  rubberBand.shown = !rubberBand.shown;
  grSetWriteMode(grXorPut);
  grSetColour(colours.pressedColour);
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  grRectangle(rubberBand.x0, rubberBand.y0, rubberBand.x1, rubberBand.y1);
}

// Frequency of a column, or false when the scale cannot give one.
bool frequencyAt(int column, Real& f) {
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

void bandReleased() {
  rubberBand.active = false;
  // Nothing was drawn when the pointer did not move.
  if (rubberBand.shown) drawBand();
  grSetWriteMode(grCopyPut);
  const RubberBand b = rubberBand;
  if (!(b.x0 < b.x1 && b.y0 < b.y1)) return;
  const FrequencyPlotScales& s = frequencyScales;
  Real fmin = 0, fmax = 0;
  const bool frequencies = frequencyAt(b.x0, fmin) && frequencyAt(b.x1, fmax);
  if (frequencies && plotRangeUsable(fmin, fmax)) {
    setRealField(minFrequencyField, fmin);
    setRealField(maxFrequencyField, fmax);
  }
  if (s.kg != 0) {
    const Real gmin = (b.y1 - static_cast<Real>(s.cg)) / s.kg, gmax = (b.y0 - static_cast<Real>(s.cg)) / s.kg;
    if (plotRangeUsable(gmin, gmax)) {
      setRealField(minGainField, gmin);
      setRealField(maxGainField, gmax);
    }
  }
  recompute();
}

void pointerEvent(int code) {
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
      if (rubberBand.shown) drawBand();
      rubberBand.x1 = toolkit.eventX;
      rubberBand.y1 = toolkit.eventY;
      drawBand();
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

// Multiplies (log) or adds a quarter of the range to both frequency limits.
void shiftFrequencies(bool up, bool logarithmic) {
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
  setRealField(minFrequencyField, fmin);
  setRealField(maxFrequencyField, fmax);
}

// The frequency keys work on limits the scale can take; a result beyond
// the range of reals leaves the limits as they are.
void setMaximumFrequency(Real fmax) {
  if (usableValue(fmax) && plotRangeUsable(minimumFrequency(), fmax)) setRealField(maxFrequencyField, fmax);
}

void invertColours() {
  for (UiObject* canvas : {responseCanvas, rootsCanvas, transientCanvas}) {
    if (canvas == nullptr) continue;
    std::swap(canvas->foreground, canvas->background);
  }
  const int largest = grMaxColour();
  for (int& entry : plotColours) entry = largest - entry;
}

void toggleMonochrome() {
  const int foreground = responseCanvas->foreground;
  if (plotColours[2] != foreground) {
    savedColours = plotColours;
    plotColours.fill(foreground);
  } else {
    plotColours = savedColours;
  }
}

constexpr int spectrumBoxWidth = 55, spectrumBoxHeight = 21;

std::string phaseTopText() { return "180"; }
std::string phaseBottomText() { return "-180"; }

// The texts the paint writes into the plot area, which labels keep clear of.
std::vector<LegendBox> frameTextBoxes() {
  const FrequencyPlotScales& s = frequencyScales;
  std::vector<LegendBox> boxes{{plotLeft + 2, plotTop, plotLeft + 2 + 6 * 8, plotTop + 7},
                               {s.right - 32, s.bottom - 8, s.right, s.bottom - 1}};
  if (phaseShown) {
    boxes.push_back({s.right - 24, plotTop, s.right, plotTop + 7});
    boxes.push_back({s.right - 32, s.bottom - 16, s.right, s.bottom - 9});
  }
  const std::string& mark = canvasRecord(responseCanvas).mark;
  if (!mark.empty()) boxes.push_back({plotLeft + 2, markRow, plotLeft + 2 + 8 * static_cast<int>(mark.size()), markRow + 7});
  return boxes;
}

std::string layerName(const PlotLayer& layer) {
  const bool severalCircuits = std::any_of(layers.begin(), layers.end(),
                                           [&](const PlotLayer& l) { return l.circuitName != layer.circuitName; });
  return severalCircuits ? layer.circuitName + " " + layer.label : layer.label;
}

std::vector<LegendEntry> frequencyLegend() {
  std::vector<LegendEntry> entries;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const std::uint16_t pattern = layerPattern(static_cast<int>(i));
    entries.push_back({layerName(layers[i]) + " gain", plotColours[0], pattern, LegendMark::Line});
    if (phaseShown) entries.push_back({layerName(layers[i]) + " phase", plotColours[1], pattern, LegendMark::Line});
  }
  const bool alike = plotColoursAlike();
  for (std::size_t r = 0; r < frequencyReferences.size() && r < maxReferences; ++r) {
    const int number = static_cast<int>(r) + 1;
    entries.push_back({"ref " + intText(number), plotColours[5 - r], alike ? referencePattern(number) : solidPattern,
                       LegendMark::Line});
  }
  if (deviationsDrawn) entries.push_back({"deviations", plotColours[2], dottedPattern, LegendMark::Line});
  if (spectrumDrawn) {
    entries.push_back({"fundamental", plotColours[1], solidPattern, LegendMark::Line});
    entries.push_back({"images", plotColours[5], solidPattern, LegendMark::Line});
  }
  return entries;
}

// The cursor line drawn again in exclusive-or: taken off, or put back.
void toggleCursorLine() {
  grSetWriteMode(grXorPut);
  grSetColour(colours.pressedColour);
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  grLine(cursorColumn, plotTop, cursorColumn, frequencyScales.bottom);
  grSetWriteMode(grCopyPut);
}

void forgetLegendImage() {
  legendUnder.image.clear();
  legendUnder.image.shrink_to_fit();
  if (legendUnder.bytes > 0) memoryRelease(legendUnder.bytes);
  legendUnder.bytes = 0;
}

// Takes the legend off the plot: the picture under it comes back when it
// was kept; otherwise it stays until the canvas is cleared.
bool takeLegendOff() {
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

void putLegendOn() {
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
bool setGainLimits(Real gmin, Real gmax) {
  if (!plotRangeUsable(gmin, gmax)) return false;
  setRealField(minGainField, gmin);
  setRealField(maxGainField, gmax);
  return true;
}

// The cursor's readout in the room the canvas has: the full texts, then
// shorter ones.
std::string frequencyReadout(std::size_t at, int room) {
  const Real f = frequencyValues[at], g = gainValues[at], p = phaseValues[at];
  const std::string full =
      "Fr:" + valueText(f, 10, 4) + " Ga:" + valueText(g, 10, 4) + " Ph:" + valueText(p, 9, 4);
  const std::string shorter = "Fr:" + compactValueText(f, 8, 3) + " Ga:" + compactValueText(g, 8, 2) +
                              " Ph:" + compactValueText(p, 7, 1);
  const std::string shortest =
      "F" + compactValueText(f, 6, 2) + " G" + compactValueText(g, 6, 1) + " P" + compactValueText(p, 5, 0);
  return fittedText({full, shorter, shortest}, room);
}

std::string deviationReadout(Real dg, Real dp, int room) {
  return fittedText({" Dg:" + valueText(dg, 10, 4) + " Dp:" + valueText(dp, 9, 4),
                     " Dg:" + compactValueText(dg, 8, 3) + " Dp:" + compactValueText(dp, 7, 2)},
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

int pointColumn(int index) {
  return plotPixel(index * static_cast<Real>(frequencyScales.pointStep) + plotLeft);
}

int frequencyColumn(Real f) {
  const FrequencyPlotScales& s = frequencyScales;
  if (s.logarithmic) return f > 0 ? plotPixel(scaled(std::log(f), s.kf, s.cf)) : plotPixel(-1e6);
  return plotPixel(scaled(f, s.kf, s.cf));
}

int gainRow(Real gain) { return clampedRow(scaled(gain, frequencyScales.kg, frequencyScales.cg)); }

int phaseRow(Real phase) { return plotPixel(scaled(phase, frequencyScales.kp, frequencyScales.cp)); }

void drawFrequencySegment(const Segment& segment) {
  const std::size_t i = static_cast<std::size_t>(segment.index);
  if (i < 1 || i >= responsePoints || segment.gains == nullptr || segment.phases == nullptr) return;
  const ResponseArray& gains = *segment.gains;
  const ResponseArray& phases = *segment.phases;
  const int c1 = pointColumn(segment.index - 1), c2 = pointColumn(segment.index);
  grSetWriteMode(grCopyPut);
  // The current function in the look of its layer; in the 2-colour mode
  // each reference in a look of its own.
  std::uint16_t pattern = segment.style.lineStyle == dottedLine ? dottedPattern : solidPattern;
  if (segment.gains == &gainValues) {
    if (pattern == solidPattern) pattern = layerPattern(static_cast<int>(currentLayer));
  } else if (plotColoursAlike()) {
    for (std::size_t r = 0; r < frequencyReferences.size(); ++r)
      if (segment.gains == &frequencyReferences[r].gain) pattern = referencePattern(static_cast<int>(r) + 1);
  }
  // Each curve's look runs on from its previous segment.
  PatternPen& gainPen = curvePens[{segment.gains, false}];
  PatternPen& phasePen = curvePens[{segment.gains, true}];
  if (i == 1) gainPen = phasePen = PatternPen{};
  gainPen.pattern = phasePen.pattern = pattern;
  auto line = [&](PatternPen& pen, int y1, int y2) {
    if (pattern == dottedPattern) {
      useLinePattern(pattern);
      grLine(c1, y1, c2, y2);
    } else {
      patternLine(pen, c1, y1, c2, y2);
    }
  };
  if (phaseShown) {
    grSetColour(plotColours[static_cast<std::size_t>(segment.style.phaseColour)]);
    line(phasePen, phaseRow(phases[i - 1]), phaseRow(phases[i]));
  }
  grSetColour(plotColours[static_cast<std::size_t>(segment.style.gainColour)]);
  line(gainPen, gainRow(gains[i - 1]), gainRow(gains[i]));
  if (!segment.withDeviations) return;
  const Real v = variability();
  const bool statistical = statisticalDeviation();
  grSetLineStyle(grDottedLine, 0, grNormalWidth);
  grSetColour(plotColours[2]);
  auto band = [&](const ResponseArray& values, const ResponseArray& deviations, Real sign, bool phase) {
    const Real a = values[i - 1] + sign * v * deviations[i - 1];
    const Real b = values[i] + sign * v * deviations[i];
    const FrequencyPlotScales& s = frequencyScales;
    const Real ra = phase ? scaled(a, s.kp, s.cp) : scaled(a, s.kg, s.cg);
    const Real rb = phase ? scaled(b, s.kp, s.cp) : scaled(b, s.kg, s.cg);
    grLine(c1, clampedRow(ra), c2, clampedRow(rb));
  };
  if (phaseShown) {
    band(phases, phaseDeviations, 1, true);
    if (statistical) band(phases, phaseDeviations, -1, true);
  }
  band(gains, gainDeviations, 1, false);
  if (statistical) band(gains, gainDeviations, -1, false);
}

void drawSpectrumComponent(const SpectrumComponent& component) {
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
  if (y < bottom) pendingLabels.push_back({c, y, component.gain, component.phase});
}

// Steps: the cursor line moved (the old one erased by drawing it again);
// the readout of the point; the spectrum's input frequency taken from it;
// the deviations' readout.
void frequencyCursorUpdate() {
  const FrequencyPlotScales& s = frequencyScales;
  const std::size_t at = static_cast<std::size_t>(std::clamp(cursorIndex, 0, responsePoints - 1));
  grSetWriteMode(grXorPut);
  grSetColour(colours.pressedColour);
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  grLine(cursorColumn, plotTop, cursorColumn, s.bottom);
  cursorColumn = pointColumn(static_cast<int>(at));
  grLine(cursorColumn, plotTop, cursorColumn, s.bottom);
  grSetWriteMode(grCopyPut);
  grSetFillStyle(grSolidFill, responseCanvas->background);
  grBar(0, 0, responseCanvas->width, 17);
  grSetTextStyle(grDefaultFont, 0, 1);
  grSetTextJustify(grLeftText, grTopText);
  grSetColour(plotColours[0]);
  grMoveTo(1, 1);
  const std::string readout = frequencyReadout(at, responseCanvas->width - 2);
  grOutText(readout);
  recordReadout(responseCanvas, readout, 1, responseCanvas->width);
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
bool drawFrequencyResponse(UiObject* object) {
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
    layers.clear();
    deviationsDrawn = false;
  } else {
    takeLegendOff();
  }
  spectrumDrawn = false;
  deviationsDrawn = deviationsDrawn || deviationsShown;
  const PlotLayer layer{circuit.netlistBaseName, numeratorLabel()};
  if (layers.empty() || layers.back().circuitName != layer.circuitName || layers.back().label != layer.label)
    layers.push_back(layer);
  currentLayer = layers.size() - 1;
  if (clearing) {
    rubberBand.shown = false;  // cleared with the canvas
    const std::string deviationNote = !deviationsShown ? "" : statisticalDeviation() ? "+stat dev" : "+det dev";
    DrawPlotFrame(responseCanvas, minimumFrequency(), maximumFrequency(), minimumGain(), maximumGain(), s.right,
                  s.bottom, s.logarithmic, static_cast<int>(deviationNote.size()));
    grOutText(deviationNote);
    grMoveTo(42, plotTop);
    grOutText("dB");
    if (phaseShown) grOutText(",deg");
    grOutTextXY(s.right - 32, s.bottom - 8, unitText(unitIsHertz()));
    // The phase scale's limits at the right edge, in the phase's colour.
    if (phaseShown) {
      grSetColour(plotColours[1]);
      grOutTextXY(s.right - 24, plotTop, phaseTopText());
      grOutTextXY(s.right - 32, s.bottom - 16, phaseBottomText());
      grSetColour(plotColours[0]);
    }
  } else {
    canvasRecord(responseCanvas).valueBoxes.clear();
  }
  cursorIndex = 0;
  cursorColumn = -100;
  frequencySegmentHook = drawFrequencySegment;
  spectrumComponentHook = drawSpectrumComponent;
  const bool complete = runResponseSweep(programSweepSettings(), programSession.sweep);
  flags.frequencyResponseValid = true;
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  if (!complete) {
    const int points = std::clamp(segmentsParameter(), 1, responsePoints - 1) + 1;
    drawPlotMark(responseCanvas,
                 "interrupted at point " + intText(std::max(computedCount, -1) + 1) + " of " + intText(points));
  }
  if (legendShown) putLegendOn();
  return true;
}

void PaintFrequencyResponse(UiObject* object) { drawFrequencyResponse(object); }

void spectrumComponentsBegin() {
  takeLegendOff();
  pendingLabels.clear();
}

void spectrumComponentsEnd() {
  // Each label beside its line where no other label nor a text of the frame
  // lies; with no such place the line stays unlabelled.
  const FrequencyPlotScales& s = frequencyScales;
  CanvasRecord& record = canvasRecord(responseCanvas);
  grSetWriteMode(grCopyPut);
  grSetTextStyle(grSmallFont, 0, 4);
  grSetTextJustify(grLeftText, grTopText);
  for (const PendingLabel& label : pendingLabels) {
    std::vector<LegendBox> taken = record.valueBoxes;
    for (const LegendBox& b : frameTextBoxes()) taken.push_back(b);
    const std::optional<LegendBox> box = placeValueBox(label.column, label.row, spectrumBoxWidth, spectrumBoxHeight,
                                                       {plotLeft + 1, plotTop, s.right, s.bottom - 1}, taken);
    if (!box) continue;
    record.valueBoxes.push_back(*box);
    const int boxColour = plotColours[2];
    grSetFillStyle(grSolidFill, boxColour);
    grBar(box->x0, box->y0, box->x1, box->y1);
    // Colour 0 on the light box; light text on a dark one.
    grSetColour(readableTextColour(boxColour));
    grOutTextXY(box->x0 + 1, box->y0, realText(label.gain, 9, 4));
    grOutTextXY(box->x0 + 1, box->y0 + 8, realText(label.phase, 9, 4));
  }
  pendingLabels.clear();
  grSetTextStyle(grDefaultFont, 0, 1);
  if (legendShown) putLegendOn();
}

namespace {

// The limits as the plot's keys read them. Their arithmetic stays within
// the reals for limits the fields hold.
struct KeyLimits {
  Real fmin, fmax, gmin, gmax;
  bool arithmetic;
  bool logarithmic;
};

// 'L', 'R', 'A', '>' and '<' (or '.' and ','): the frequency scale or
// range, then the response computed again. False for any other key.
bool frequencyRangeKey(int key, const KeyLimits& k) {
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

// '+', '-' and the up and down arrows: the gain range, then the plot drawn
// again. False for any other key.
bool gainRangeKey(int key, const KeyLimits& k) {
  switch (key) {
    case '+':
      if (k.arithmetic) setGainLimits(k.gmin, (k.gmax + k.gmin) / 2);
      break;
    case '-':
      if (k.arithmetic) setGainLimits(k.gmin, 2 * k.gmax - k.gmin);
      break;
    case -scan::up:
    case -scan::down: {
      const Real q = !k.arithmetic ? 0 : (k.gmax - k.gmin) / 4;
      const Real d = key == -scan::up ? q : -q;
      if (k.arithmetic) setGainLimits(k.gmin + d, k.gmax + d);
      break;
    }
    default:
      return false;
  }
  repaint();
  return true;
}

// 'G', 'F', 'C', 'I', 'K' and 'X': how the plot looks and whether a new plot
// keeps the old one. False for any other key.
bool appearanceKey(int key) {
  switch (key) {
    case 'G':
      gridOn = !gridOn;
      break;
    case 'F':
      phaseShown = !phaseShown;
      break;
    case 'C':
      toggleMonochrome();
      break;
    case 'I':
      invertColours();
      break;
    case 'K':
      legendShown = !legendShown;
      if (legendShown) {
        putLegendOn();
      } else if (!takeLegendOff()) {
        repaint();
      }
      return true;
    case 'X':
      retainOldPlot = !retainOldPlot;
      logLine(retainOldPlot ? "New plot retains old plot" : "New plot erases old plot");
      return true;
    default:
      return false;
  }
  repaint();
  return true;
}

// 'S' (with deviations shown), 'E' and 'W': the sensitivities at the
// cursor, the spectrum plotted or listed. False for any other key.
bool listingKey(int key) {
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

}  // namespace

// The middle button places the cursor and the left one drags a zoom band;
// a key changes the range, the gain or the look, or lists, and every other
// key (the left and right arrows move the cursor) updates the readout.
void FrequencyResponseEvent(UiObject*) {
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
