/*
 * Computes the output noise of the circuit, then lists it in the log and the report, plots its
 * density on the frequency canvas and builds a table for export. The analysis and the density
 * points live in the session, with a flag that says whether they still match the noise parameters.
 * Both actions start with a fresh analysis, which discards the old points, and only the plot then
 * fills them again. While the noise plot is shown it owns the paint and event callbacks of the
 * response canvas, and it returns them when its data is no longer valid.
 */
#include "app/noise/noise_actions.h"
#include "app/core/app.h"

#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/session.h"
#include "app/core/windows.h"
#include "engine/text/numtext.h"
#include "ui/windows.h"

namespace {

std::string sci(Real x) { return scientificText(x, 6, scientificExponentDigits); }

// The quadrature's error estimate rounded up to one digit, and never below
// the rounding of the sum (1E-12 of it): rounding-level digits change with
// the order of the sums.
Real errorBound(const BandNoise& band) {
  // A variance of 2E-9 with an estimate of 1E-25 gives 2E-21, the rounding floor, not the smaller
  // estimate. A bound of zero returns at once, since its logarithm would be infinite.
  const Real bound = std::max(band.errorEstimate, std::fabs(band.variance) * Real(1e-12L));
  if (!(bound > 0)) return 0;
  const Real scale = std::pow(Real{10}, std::floor(std::log10(bound)));
  // For a bound of 3.2E-15 the scale is 1E-15 and the result 4E-15. The factor just below 1 keeps
  // a quotient such as 3.0000000000000004, which is 3 with a rounding error, from going up to 4.
  return std::ceil(bound / scale * (1 - Real(1e-12L))) * scale;
}

}  // namespace

// The noise state lives with the rest of the session's results.
NoiseAnalysis& App::noiseState() { return programSession.noise; }

// Only the flag is cleared. The old points stay until the next analysis, so code that uses them
// must test the flag first.
void App::noiseParameterChanged(UiObject*) { programSession.noiseValid = false; }

// Gathers the window's fields and the two shared parameters into one value. The analysis keeps
// these settings, and the listing and the export print them from there rather than from fields
// that may have been edited since.
NoiseSettings App::programNoiseSettings() {
  NoiseSettings s;
  s.temperature = temperatureField->realValue;
  s.onResistance = onResistanceField->realValue;
  s.gamma = gammaField->realValue;
  s.outputNode = noiseNodeField->intValue;
  s.outputPhase = noisePhaseField->intValue;
  s.samplingFrequency = samplingFrequency();
  s.threshold = minimumNonZero();
  return s;
}

bool App::currentNoise() {
  if (!requireNetlist()) return false;
  // Always afresh: a netlist read again keeps the circuit's place, and the
  // analysis takes milliseconds beside the densities.
  NoiseAnalysis& n = noiseState();
  n = analyseNoise(circuit, programNoiseSettings(), programMemory());
  // Points of an earlier analysis must not outlive it: the plot and the export take a valid flag
  // with points present to mean that the two belong together.
  programSession.noisePoints.clear();
  programSession.noiseValid = n.ok;
  if (!n.ok) logLine(n.message);
  return n.ok;
}

// Returns the plot's frequencies in hertz whatever the unit of the axis, one more than the number
// of segments: 100 segments give 101 points.
std::vector<Real> App::noiseGridHertz() {
  std::vector<Real> f;
  Real fmin = minimumFrequency(), fmax = maximumFrequency();
  const bool logScale = logarithmicScale() && logScaleUsable(fmin, fmax);
  const FrequencyGrid grid = makeGrid(fmin, fmax, logScale, segmentsParameter());
  Real x = fmin;
  // The grid steps in the unit of the axis, and only the stored value is converted. On an axis in
  // rad/s, 6.2832 is stored as about 1 Hz.
  for (int i = 0; i <= segmentsParameter(); ++i, x = grid.next(x)) f.push_back(unitIsHertz() ? x : x / twoPi);
  return f;
}

// Runs the analysis first, since the densities are computed from its result. If they fail, the
// points are emptied but the analysis stays valid, so the listing can still be saved while the
// plot and the export see nothing to show.
bool App::currentNoiseDensities() {
  if (!currentNoise()) return false;
  const std::vector<Real> grid = noiseGridHertz();
  std::vector<NoisePoint>& points = programSession.noisePoints;
  std::string message;
  if (!noiseDensities(noiseState(), grid, programMemory(), points, message)) {
    logLine(message);
    points.clear();
    return false;
  }
  return true;
}

// Formats the last analysis without repeating it, so the caller must make sure that it is valid.
// The band limits are the exception: they are read from the fields at the time of the call.
std::vector<std::string> App::noiseListing() {
  const NoiseAnalysis& n = noiseState();
  const NoiseSettings& s = n.settings;
  std::vector<std::string> lines;
  lines.push_back("Noise at node " + intText(s.outputNode) + ", end of phase " + intText(s.outputPhase) + ": " +
                  FormatReal(s.temperature) + " K, switches " + FormatReal(s.onResistance) + " ohms, gamma " +
                  FormatReal(s.gamma) + ", fs=" + FormatReal(s.samplingFrequency) + " Hz");
  lines.push_back("Output noise variance:" + sci(n.variance) + " V^2; RMS:" + sci(std::sqrt(n.variance)) + " V");
  std::string message;
  const BandNoise band =
      bandNoise(n, bandMinimumField->realValue, bandMaximumField->realValue, programMemory(), message);
  // The limits are printed clamped to the range from 0 to half the sampling frequency: at 1 MHz,
  // an upper limit of 800 kHz is shown as 500 kHz. When the band is refused, its message takes the
  // place of this line and the rest of the listing follows.
  if (band.ok)
    lines.push_back("In band " + FormatReal(std::clamp(bandMinimumField->realValue, Real{0}, s.samplingFrequency / 2)) +
                    " to " + FormatReal(std::clamp(bandMaximumField->realValue, Real{0}, s.samplingFrequency / 2)) +
                    " Hz:" + sci(band.variance) + " V^2; RMS:" + sci(std::sqrt(std::max(band.variance, Real{0}))) +
                    " V (error below " + FormatReal(errorBound(band)) + " V^2)");
  else
    lines.push_back(message);
  lines.push_back("Contributions (source, phase at whose end it is sampled):");
  lines.push_back(" Source  Phase  Variance (V^2)    Share");
  for (const NoiseContribution& c : n.contributions) {
    std::string name = c.element;
    // Pads to 8 characters and never cuts: a longer name stays whole and pushes its columns to the
    // right.
    name.resize(std::max<std::size_t>(name.size(), 8), ' ');
    std::string phase = intText(c.phase);
    // Right-aligns the phase in 5 places, so "12" gets 3 spaces. The size is made an int before
    // the subtraction, because an unsigned difference would wrap round for a longer text.
    phase.insert(0, std::max<int>(0, 5 - static_cast<int>(phase.size())), ' ');
    // The share is a percentage of the total variance: 2E-9 out of 8E-9 is 25. A total of zero
    // gives 0 instead of a division by zero.
    lines.push_back(" " + name + phase + "  " + sci(c.variance) + "  " +
                    realText(n.variance > 0 ? 100 * c.variance / n.variance : 0, 6, 2) + " %");
  }
  return lines;
}

void App::noiseListAction(UiObject*) {
  if (!currentNoise()) return;
  const std::vector<std::string> lines = noiseListing();
  for (const std::string& line : lines) logLine(line);
  if (reportIsOpen()) writeNoiseReport(lines);
}

void App::writeNoiseReport(const std::vector<std::string>& lines) {
  std::string text = "\r\nNoise\r\n\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  reportWrite(text);
  logLine(reportWritesOk() ? "Noise table written" : "* Failure in writting file");
}

// Gives no table unless the flag is set and there are points: a listing alone leaves the points
// empty, and a changed parameter clears the flag.
std::optional<ExportTable> App::noiseExportTable() {
  if (!programSession.noiseValid || programSession.noisePoints.empty()) return std::nullopt;
  const NoiseAnalysis& n = noiseState();
  ExportTable table;
  table.title = "noise";
  table.facts.emplace_back("node", Real(n.settings.outputNode));
  table.facts.emplace_back("output phase", Real(n.settings.outputPhase));
  table.facts.emplace_back("temperature (K)", n.settings.temperature);
  table.facts.emplace_back("switch on-resistance (ohm)", n.settings.onResistance);
  table.facts.emplace_back("gamma", n.settings.gamma);
  table.facts.emplace_back("sampling frequency (Hz)", n.settings.samplingFrequency);
  table.facts.emplace_back("variance (V^2)", n.variance);
  table.addColumn("frequency", "Hz");
  table.addColumn("sampled density", "V^2/Hz");
  table.addColumn("held density", "V^2/Hz");
  const std::string inputUnit = n.currentInput ? "A^2/Hz" : "V^2/Hz";
  if (n.hasInput) table.addColumn("input-referred density", inputUnit);
  for (const NoisePoint& p : programSession.noisePoints) {
    // A point that failed keeps its row and frequency but has empty cells, so the columns stay
    // aligned.
    std::vector<ExportCell> row{p.frequency, p.ok ? ExportCell(p.sampled) : ExportCell(),
                                p.ok ? ExportCell(p.held) : ExportCell()};
    // Tested with the same condition as the column heading, so that each row has as many cells as
    // there are columns. Where the signal gain is zero the cell is empty.
    if (n.hasInput) row.push_back(p.ok && p.signalGain2 > 0 ? ExportCell(p.inputReferred) : ExportCell());
    table.rows.push_back(std::move(row));
  }
  return table;
}

void App::noisePlotAction(UiObject*) {
  if (!currentNoiseDensities()) return;
  drawNoisePlot(responseCanvas);
}

#include "app/responses/actions.h"
#include "app/responses/frequency_plot.h"
#include "app/responses/plot_frame.h"
#include "platform/graphics.h"
#include "platform/scancodes.h"
#include "ui/colours.h"
#include "ui/draw.h"
#include "ui/events.h"

namespace {

using NoisePlotState = NoisePlotView;
}  // namespace

NoisePlotView& App::plotState() { return programSession.noiseView; }

bool App::decibels() { return noiseDensitySetting->value == 1; }

bool App::heldOutput() { return noiseOutputSetting->value == 2; }

// Converts a density in V^2/Hz to the unit of the axis. 1E-16 becomes -160 dB, or 10 nV/rtHz after
// the square root. The floor of 1E-300 stops the logarithm at -3000 dB for a density of zero.
Real App::plotted(const NoisePoint& p) {
  const Real s = heldOutput() ? p.held : p.sampled;
  if (decibels()) return 10 * std::log10(std::max(s, Real{1e-300}));
  return std::sqrt(std::max(s, Real{0})) * 1e9;
}

// Expects the frequency in the unit of the axis, not in hertz as the points store it, so callers
// convert first. The minimum falls on column 40 and the maximum on the right edge. From 10 to 1000
// on a logarithmic scale, 100 lies halfway: column 240 when the right edge is 440.
int App::noiseColumnOf(Real f, bool logScale) {
  const NoisePlotState& st = plotState();
  const Real fmin = minimumFrequency(), fmax = maximumFrequency();
  const Real x = logScale ? (std::log(f / fmin) / std::log(fmax / fmin)) : (f - fmin) / (fmax - fmin);
  return plotPixel(40 + x * (st.right - 40));
}

// Rows grow downwards, so the top value maps to row 18 and the lowest to the bottom. With the
// bottom at 218, a value in the middle gives row 118. Values outside the range are held at the
// edge.
int App::rowOf(Real y) {
  const NoisePlotState& st = plotState();
  const Real t = (y - st.yMin) / (st.yMax - st.yMin);
  return plotPixel(std::clamp<Real>(st.bottom - t * (st.bottom - 18), 18, st.bottom));
}

void App::noiseCursorUpdate() {
  NoisePlotState& st = plotState();
  const std::vector<NoisePoint>& pts = programSession.noisePoints;
  if (pts.empty()) return;
  // The event handler may step or click past either end; the index is brought back into range
  // here, before it is used.
  st.cursor = std::clamp(st.cursor, 0, static_cast<int>(pts.size()) - 1);
  const bool logScale = logarithmicScale() && logScaleUsable(minimumFrequency(), maximumFrequency());
  const std::vector<Real> grid = noiseGridHertz();
  // A line drawn twice in this mode restores what was under it, so the cursor moves without the
  // curve being drawn again.
  grSetWriteMode(grXorPut);
  grSetColour(colours.pressedColour);
  // Erases the previous cursor. A negative column means that the fresh plot has none yet, and
  // drawing there would leave a stray line.
  if (st.cursorColumn >= 0) grLine(st.cursorColumn, 18, st.cursorColumn, st.bottom);
  st.cursorColumn = noiseColumnOf(minimumFrequency() + 0, logScale);
  {
    // The column of the cursor's point on the axis of the grid's unit.
    const Real f =
        unitIsHertz() ? grid[static_cast<std::size_t>(st.cursor)] : grid[static_cast<std::size_t>(st.cursor)] * twoPi;
    st.cursorColumn = noiseColumnOf(f, logScale);
  }
  grLine(st.cursorColumn, 18, st.cursorColumn, st.bottom);
  // The readout must overwrite what is there, so the mode goes back to copying before the bar and
  // the text. The bar ends at row 17, just above the plot area.
  grSetWriteMode(grCopyPut);
  grSetFillStyle(grSolidFill, responseCanvas->background);
  grBar(0, 0, responseCanvas->width, 17);
  grSetColour(plotColours[0]);
  const NoisePoint& p = pts[static_cast<std::size_t>(st.cursor)];
  const Real f = unitIsHertz() ? p.frequency : p.frequency * twoPi;
  const std::string text = "Fr:" + realText(f, 10, 4) + (decibels() ? " N:" + realText(plotted(p), 9, 3) + " dB"
                                                                     : " N:" + realText(plotted(p), 9, 4) + " nV/rtHz");
  grOutTextXY(1, 1, text);
  recordReadout(responseCanvas, text, 1, responseCanvas->width);
  redrawAxisUnits(responseCanvas);
}

bool App::noisePlotShown() { return plotState().shown; }

// Hands the canvas back to the frequency response. Nothing is painted here; the caller does that.
void App::releaseNoiseCanvas() {
  plotState().shown = false;
  responseCanvas->notify = bind<&App::PaintFrequencyResponse>(*this);
  responseCanvas->event = bind<&App::FrequencyResponseEvent>(*this);
}

void App::drawNoisePlot(UiObject*) {
  const std::vector<NoisePoint>& pts = programSession.noisePoints;
  const Real fmin = minimumFrequency(), fmax = maximumFrequency();
  if (pts.empty() || !(fmax > fmin)) {
    logLine("* Invalid plot limits");
    return;
  }
  // Closes what lies above the main window. The loop stops if closing leaves the same window on
  // top, as it would otherwise never end.
  while (toolkit.topWindow != nullptr && toolkit.topWindow != mainFrame) {
    UiObject* top = toolkit.topWindow;
    CloseWindow(top);
    if (toolkit.topWindow == top) break;
  }
  SetLabel(mainFrame, "Noise");
  if (toolkit.topWindow == mainFrame) RestoreTopViewport();
  responseCanvas->notify = bind<&App::PaintNoise>(*this);
  responseCanvas->event = bind<&App::NoiseEvent>(*this);
  NoisePlotState& st = plotState();
  st.shown = true;
  st.right = responseCanvas->width - 2;
  st.bottom = responseCanvas->height - 11;
  Real lo = 0, hi = 0;
  bool any = false;
  for (const NoisePoint& p : pts) {
    if (!p.ok) continue;
    const Real y = plotted(p);
    lo = any ? std::min(lo, y) : y;
    hi = any ? std::max(hi, y) : y;
    any = true;
  }
  if (decibels()) {
    // Whole decades of power, at least 20 dB.
    st.yMax = std::ceil(hi / 10) * 10;
    // With values from -148 to -143 dB the top is -140 and the rounded bottom -150, which the 20
    // dB minimum lowers to -160.
    st.yMin = std::min(std::floor(lo / 10) * 10, st.yMax - 20);
  } else {
    st.yMin = 0;
    // Leaves a tenth of headroom above the curve. When all values are zero the top is 1, so the
    // division by the range in rowOf stays defined.
    st.yMax = hi > 0 ? hi * 1.1L : 1;
  }
  const bool logScale = logarithmicScale() && logScaleUsable(fmin, fmax);
  const std::string tail = heldOutput() ? " noise S/H" : " noise";
  DrawPlotFrame(responseCanvas, fmin, fmax, st.yMin, st.yMax, st.right, st.bottom, logScale,
                static_cast<int>(tail.size()), unitText(unitIsHertz()), decibels() ? "dB re 1 V2/Hz" : "nV/rtHz");
  grOutText(tail);
  grSetColour(plotColours[0]);
  bool pen = false;
  for (const NoisePoint& p : pts) {
    if (!p.ok) {
      // Lifting the pen leaves a gap at a failed point instead of a line across it.
      pen = false;
      continue;
    }
    const Real f = unitIsHertz() ? p.frequency : p.frequency * twoPi;
    const int x = noiseColumnOf(f, logScale), y = rowOf(plotted(p));
    if (pen) grLineTo(x, y);
    else grMoveTo(x, y);
    pen = true;
  }
  st.cursor = 0;
  // A negative column tells noiseCursorUpdate that there is no old cursor line to erase on the new
  // drawing.
  st.cursorColumn = -100;
}

// If a parameter has changed or the points are gone, the next repaint gives the canvas back and
// draws the frequency response in place of the outdated noise curve.
void App::PaintNoise(UiObject* canvas) {
  if (!programSession.noiseValid || programSession.noisePoints.empty()) {
    releaseNoiseCanvas();
    PaintFrequencyResponse(canvas);
    return;
  }
  drawNoisePlot(canvas);
}

void App::NoiseEvent(UiObject*) {
  NoisePlotState& st = plotState();
  if (!st.shown) return;
  const int code = toolkit.eventCode;
  if (code >= 256) {
    if (toolkit.eventButtons == 4) {  // the middle button alone
      const int n = static_cast<int>(programSession.noisePoints.size());
      // Maps the columns from 40 to the right edge onto the point indexes: with the edge at 440
      // and 101 points, a click at 240 selects point 50.
      st.cursor = n > 1 ? plotPixel(static_cast<Real>(toolkit.eventX - 40) / (st.right - 40) * (n - 1)) : 0;
      noiseCursorUpdate();
    }
    return;
  }
  // A zero code announces an extended key whose scan code comes next. It is negated so that it
  // cannot be mistaken for an ordinary character with the same number.
  const int key = code == 0 ? -TakeSecondCode() : code;
  if (key == -scan::left && st.cursor >= 1) --st.cursor;
  if (key == -scan::right) ++st.cursor;
  noiseCursorUpdate();
}
