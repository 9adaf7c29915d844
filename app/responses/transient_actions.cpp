#include "app/responses/transient_actions.h"

#include "app/core/app.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "app/core/session.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/windows.h"
#include "engine/fpguard.h"
#include "platform/graphics.h"
#include "platform/scancodes.h"
#include "engine/reports/references.h"
#include "engine/responses/arrays.h"
#include "app/responses/plot_frame.h"
#include "app/responses/plot_frame_text.h"
#include "engine/responses/transient.h"
#include "app/responses/transient_plot.h"
#include "engine/io.h"
#include "ui/colours.h"
#include "ui/events.h"
#include "ui/fieldvalue.h"
#include "ui/windows.h"

// The network function of the "Numerator Parameters" window.
TransientFunction App::selectedFunction() { return transientFunctionOf(circuit, store, currentNumeratorChoice()); }

// "Phase steps" within what this program holds.
int App::usablePhaseSteps() { return std::clamp(phaseStepsParameter(), 1, maxLongTransientSteps); }

// Clamps "Phase steps" and writes the value used back to the field.
int App::clampedPhaseSteps() {
  const int steps = usablePhaseSteps();
  if (steps != phaseStepsParameter()) {
    phaseStepsField->text = intText(steps);
    ConvertFieldText(phaseStepsField);
  }
  return steps;
}

PatternPen& App::penOf(const ResponseArray& v, int k, std::uint16_t pattern) {
  PatternPen& pen = curvePens[&v];
  if (k == 1) pen = PatternPen{};
  pen.pattern = pattern;
  return pen;
}

// Moves to (x1, row of v[k - 1]), across to x2 and up or down to the row of v[k].
void App::drawStaircase(const ResponseArray& v, int k, int x1, int x2, std::uint16_t pattern) {
  const int from = VoltToRow(v[static_cast<std::size_t>(k - 1)]);
  const int to = VoltToRow(v[static_cast<std::size_t>(k)]);
  PatternPen& pen = penOf(v, k, pattern);
  patternLine(pen, x1, from, x2, from);
  patternLine(pen, x2, from, x2, to);
  grMoveTo(x2, to);
}

void App::drawImpulse(const ResponseArray& v, int k, int x2, std::uint16_t pattern) {
  PatternPen pen{pattern, 0};
  patternLine(pen, x2, VoltToRow(0), x2, VoltToRow(v[static_cast<std::size_t>(k)]));
}

// The step from sample k - 1 to k: the references beside the current curve
// (each in its own colour and look), the input, then the output on top.
void App::drawReferenceStep(int k, int x1, int x2) {
  for (std::size_t r = 0; r < transientReferences.size() && r < maxReferences; ++r) {
    const TransientReference& reference = transientReferences[r];
    if (reference.lastSample < k) continue;
    const CurveStyle look = referenceStyle(static_cast<int>(r) + 1);
    grSetColour(look.gainColour);
    if (reference.sampleAndHold) {
      drawStaircase(reference.output, k, x1, x2, look.pattern);
    } else {
      drawImpulse(reference.output, k, x2, look.pattern);
    }
  }
}

void App::drawTransientStep(const StepStyle& style, int k) {
  const int x1 = SampleColumn(k - 1), x2 = SampleColumn(k);
  // In the 2-colour mode the references and the input get looks of their own.
  const bool alike = plotColoursAlike();
  drawReferenceStep(k, x1, x2);
  if (style.inputShown) {
    grSetColour(plotColours[1]);
    drawStaircase(inputSamples, k, x1, x2, alike ? dottedPattern : solidPattern);
  }
  grSetColour(plotColours[0]);
  if (style.outputStaircase) {
    drawStaircase(outputSamples, k, x1, x2, solidPattern);
  } else {
    drawImpulse(outputSamples, k, x2, solidPattern);
  }
}

// A curve of more samples than columns: in each column a line through all
// its samples, so that no peak is lost; the staircase holds the column's
// last value across to the next.
void App::drawColumns(std::span<const StoredReal> v, bool staircase, std::uint16_t pattern) {
  const std::vector<ColumnExtent> columns = columnExtents(v, transientPlot.scales.colScale);
  PatternPen pen{pattern, 0};
  const int zero = VoltToRow(0);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const ColumnExtent& c = columns[i];
    int top = VoltToRow(c.high), bottom = VoltToRow(c.low);
    if (staircase && i > 0) {
      const int held = VoltToRow(columns[i - 1].last);
      patternLine(pen, columns[i - 1].column, held, c.column, held);
      top = std::min(top, held);
      bottom = std::max(bottom, held);
    } else if (!staircase) {
      top = std::min(top, zero);
      bottom = std::max(bottom, zero);
    }
    patternLine(pen, c.column, top, c.column, bottom);
  }
}

// A long run drawn once it is done: the references (at most 401 samples)
// step by step, then the input and the output by columns.
void App::drawLongTransient(const StepStyle& style) {
  const TransientView view = transientView(transient);
  for (int k = 1; k <= std::min(transient.lastSample, maxTransientSteps); ++k)
    drawReferenceStep(k, SampleColumn(k - 1), SampleColumn(k));
  if (style.inputShown) {
    grSetColour(plotColours[1]);
    drawColumns(view.input, true, plotColoursAlike() ? dottedPattern : solidPattern);
  }
  grSetColour(plotColours[0]);
  drawColumns(view.output, style.outputStaircase, solidPattern);
}

// The cursor line moved to cursorIndex (drawn twice in exclusive-or, so
// the old one goes) and the readout of its sample in the strip above the plot.
void App::cursorUpdate(const UiObject* canvas) {
  TransientPlotState& plot = transientPlot;
  drawCursorLine(canvas, plot.cursorColumn, plot.scales.plotBottom);
  plot.cursorColumn = SampleColumn(plot.cursorIndex);
  drawCursorLine(canvas, plot.cursorColumn, plot.scales.plotBottom);
  grSetFillStyle(grSolidFill, canvas->background);
  grBar(0, 0, canvas->width, 17);
  grSetColour(plotColours[0]);
  grSetTextStyle(grDefaultFont, 0, 1);
  grSetTextJustify(grLeftText, grTopText);
  const std::string readout = transientReadout(plot.cursorIndex, circuit.phaseCount, canvas->width - 2);
  grOutTextXY(1, 1, readout);
  recordReadout(canvas, readout, 1, canvas->width);
  redrawAxisUnits(canvas);
}

void App::replot() { PlotTransient(nullptr); }

std::vector<LegendEntry> App::transientLegend(const StepStyle& style) {
  const bool alike = plotColoursAlike();
  std::vector<LegendEntry> entries{{std::string("Vo") + (style.outputStaircase ? " S/H" : " impulse"), plotColours[0],
                                    solidPattern, LegendMark::Line}};
  if (style.inputShown)
    entries.push_back({"Vi", plotColours[1], alike ? dottedPattern : solidPattern, LegendMark::Line});
  for (std::size_t r = 0; r < transientReferences.size() && r < maxReferences; ++r) {
    const int number = static_cast<int>(r) + 1;
    const CurveStyle look = referenceStyle(number);
    entries.push_back({referenceName(transientReferences[r].label, transientReferences[r].circuitName, number),
                       look.gainColour, look.pattern, LegendMark::Line});
  }
  return entries;
}

// New limits computed from the present ones with the traps held; a key
// whose result would overflow leaves them as they are.
template <class Change>
void App::changeVoltages(Change change) {
  const FpTrapsMasked masked;
  Real vmin = minimumVoltage(), vmax = maximumVoltage();
  change(vmin, vmax);
  if (!plotRangeUsable(vmin, vmax)) return;
  minVoltageField->realValue = vmin;
  minVoltageField->text = FormatReal(vmin);
  maxVoltageField->realValue = vmax;
  maxVoltageField->text = FormatReal(vmax);
}

void App::setPhaseSteps(int steps) {
  steps = std::clamp(steps, 0, std::max(32767, maxLongTransientSteps));
  phaseStepsField->intValue = steps;
  phaseStepsField->text = intText(steps);
  flags.transientValid = false;
}

void App::plotTransientWith(UiObject* object, const std::function<bool()>& keyWaiting) {
  const bool ownRepaint = object == transientCanvas;
  if (!flags.analysisMade) {
    if (!ownRepaint) logLine("* No analysis made");
    return;
  }
  CloseWindow(transientParametersFrame);
  UiObject* canvas = transientCanvas;
  // Drawn only on the window in front (its canvas is the viewport then);
  // otherwise the samples are computed alone.
  const bool drawing = toolkit.topWindow == transientFrame;
  // Limits it cannot draw over are refused before anything changes; the
  // toolkit's own repaint has cleared the canvas, which then says why.
  auto refuse = [&](const char* message) {
    if (!ownRepaint) {
      logLine(std::string("* ") + message);
    } else if (drawing) {
      drawPlotMark(canvas, message);
    }
  };
  TransientRun run;
  run.function = selectedFunction();
  Real axisEnd = 0;
  const Real fs = samplingFrequency();
  if (!(fs > 0) || !computeTransientTime(fs, run.function.phases, usablePhaseSteps(), run.dt, axisEnd)) {
    refuse("Invalid sampling frequency");
    return;
  }
  TransientScales scales;
  if (!plotRangeUsable(minimumVoltage(), maximumVoltage()) ||
      !computeTransientScales(canvas->width, canvas->height, minimumVoltage(), maximumVoltage(),
                              usablePhaseSteps(), scales)) {
    refuse("Invalid voltage range");
    return;
  }
  flags.denominatorChosen = false;
  if (!flags.transientValid) transient.lastSample = -1;
  run.steps = clampedPhaseSteps();
  run.source = {transientInput(), transientAmplitude(), sinusoidFrequency(), sinusoidPhase(), run.function.phases};
  transientPlot.scales = scales;
  transientPlot.cursorColumn = -10;
  transientPlot.cursorIndex = 0;
  const StepStyle style{transientPlotWanted(), outputSampleAndHold()};
  std::function<void(int)> drawStep;
  if (drawing) {
    DrawPlotFrame(canvas, 0, axisEnd, minimumVoltage(), maximumVoltage(), scales.plotRight, scales.plotBottom, false,
                  0, "s", "V");
    drawStep = [style, this](int k) { drawTransientStep(style, k); };
  }
  if (run.steps > maxTransientSteps) {
    runLongTransientInto(run, run.steps, transient, keyWaiting);
    if (drawing) drawLongTransient(style);
  } else {
    runTransient(run, transient, keyWaiting, drawStep);
  }
  flags.transientValid = true;
  if (!drawing) return;
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  if (transient.lastSample < run.steps)
    drawPlotMark(canvas, "interrupted at sample " + intText(transient.lastSample + 1) + " of " +
                             intText(run.steps + 1));
  if (transientPlot.legendShown) {
    const std::vector<LegendEntry> entries = transientLegend(style);
    drawLegend(canvas, entries, scales.plotRight);
    canvasRecord(canvas).legend = entries;
  }
}

// The program's key query (KeyWaiting, or a test's stand-in).
void App::PlotTransient(UiObject* object) { plotTransientWith(object, programIo().keyWaiting); }

void App::TransientEvent(UiObject* object) {
  if (!flags.transientValid) return;
  const UiObject* canvas = object != nullptr ? object : transientCanvas;
  TransientPlotState& plot = transientPlot;
  const int code = toolkit.eventCode;
  if (code >= 256) {
    // Only the middle button alone moves the cursor; holding it drags.
    if (toolkit.eventButtons != 4) return;
    plot.cursorIndex = SampleAtColumn(toolkit.eventX, transient.lastSample);
    cursorUpdate(canvas);
    return;
  }
  const int steps = phaseStepsParameter();
  switch (std::toupper(code)) {
    case 'R':
      setPhaseSteps(2 * steps);
      replot();
      return;
    case 'A':
      setPhaseSteps(steps / 2);
      replot();
      return;
    case '+':
      changeVoltages([](Real& vmin, Real& vmax) { vmax = vmax / 2 + vmin / 2; });
      replot();
      return;
    case '-':
      changeVoltages([](Real& vmin, Real& vmax) { vmax = 2 * vmax - vmin; });
      replot();
      return;
    case 'G':
      gridOn = !gridOn;
      replot();
      return;
    case 'K':
      transientPlot.legendShown = !transientPlot.legendShown;
      replot();
      return;
    case 0: {
      const int second = TakeSecondCode();
      if (second == scan::up || second == scan::down) {
        const Real sign = second == scan::up ? 1 : -1;
        changeVoltages([sign](Real& vmin, Real& vmax) {
          const Real quarter = sign * (vmax / 4 - vmin / 4);
          vmin += quarter;
          vmax += quarter;
        });
        replot();
        return;
      }
      if (second == scan::left && plot.cursorIndex >= 1) --plot.cursorIndex;
      if (second == scan::right && plot.cursorIndex <= transient.sampleIndex - 1) ++plot.cursorIndex;
      break;
    }
    default:
      break;
  }
  cursorUpdate(canvas);
}

void App::transientPlotAction(UiObject*) {
  if (!requireAnalysis()) return;
  CloseWindow(transientParametersFrame);
  if (transientFrame->isOpen) {
    OpenWindow(transientFrame);
    if (toolkit.lastOpOk) PlotTransient(nullptr);
  } else {
    // Opening draws the canvas, whose paint procedure is PlotTransient.
    OpenWindow(transientFrame);
  }
}
