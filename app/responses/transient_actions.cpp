#include "app/responses/transient_actions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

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
#include "engine/responses/transient.h"
#include "app/responses/transient_plot.h"
#include "engine/io.h"
#include "ui/colours.h"
#include "ui/events.h"
#include "ui/fieldvalue.h"
#include "ui/windows.h"

namespace {

// The network function of the "Numerator Parameters" window.
TransientFunction selectedFunction() { return transientFunctionOf(circuit, store, currentNumeratorChoice()); }

// Clamps "Phase steps" and writes the value used back to the field.
int clampedPhaseSteps() {
  const int steps = clampPhaseSteps(phaseStepsParameter());
  if (steps != phaseStepsParameter()) {
    phaseStepsField->text = intText(steps);
    ConvertFieldText(phaseStepsField);
  }
  return steps;
}

// How the samples are drawn, read once when a plot starts.
struct StepStyle {
  bool inputShown = true;
  bool outputStaircase = true;
};

// Moves to (x1, row of v[k - 1]), across to x2 and up or down to the row of v[k].
void drawStaircase(const ResponseArray& v, int k, int x1, int x2) {
  const int from = VoltToRow(v[static_cast<std::size_t>(k - 1)]);
  grMoveTo(x1, from);
  grLineTo(x2, from);
  grLineTo(x2, VoltToRow(v[static_cast<std::size_t>(k)]));
}

void drawImpulse(const ResponseArray& v, int k, int x2) {
  grLine(x2, VoltToRow(0), x2, VoltToRow(v[static_cast<std::size_t>(k)]));
}

// The step from sample k - 1 to k: the references beside the current curve
// (reference r in plotColours[6 - r]), the input, then the output on top.
void drawTransientStep(const StepStyle& style, int k) {
  const int x1 = SampleColumn(k - 1), x2 = SampleColumn(k);
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  for (std::size_t r = 0; r < transientReferences.size() && r < maxReferences; ++r) {
    const TransientReference& reference = transientReferences[r];
    if (reference.lastSample < k) continue;
    grSetColour(plotColours[5 - r]);
    if (reference.sampleAndHold) {
      drawStaircase(reference.output, k, x1, x2);
    } else {
      drawImpulse(reference.output, k, x2);
    }
  }
  if (style.inputShown) {
    grSetColour(plotColours[1]);
    drawStaircase(inputSamples, k, x1, x2);
  }
  grSetColour(plotColours[0]);
  if (style.outputStaircase) {
    drawStaircase(outputSamples, k, x1, x2);
  } else {
    drawImpulse(outputSamples, k, x2);
  }
}

// The cursor line moved to cursorIndex (drawn twice in exclusive-or, so
// the old one goes) and the readout of its sample in the strip above the plot.
void cursorUpdate(const UiObject* canvas) {
  TransientPlotState& plot = transientPlot;
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  grSetWriteMode(grXorPut);
  grSetColour(colours.pressedColour);
  grLine(plot.cursorColumn, 18, plot.cursorColumn, plot.scales.plotBottom);
  plot.cursorColumn = SampleColumn(plot.cursorIndex);
  grLine(plot.cursorColumn, 18, plot.cursorColumn, plot.scales.plotBottom);
  grSetWriteMode(grCopyPut);
  grSetFillStyle(grSolidFill, canvas->background);
  grBar(0, 0, canvas->width, 17);
  grSetColour(plotColours[0]);
  grSetTextStyle(grDefaultFont, 0, 1);
  grSetTextJustify(grLeftText, grTopText);
  grOutTextXY(1, 1, transientReadout(plot.cursorIndex, circuit.phaseCount));
}

void replot() { PlotTransient(nullptr); }

// New limits computed from the present ones with the traps held; a key
// whose result would overflow leaves them as they are.
template <class Change>
void changeVoltages(Change change) {
  const FpTrapsMasked masked;
  Real vmin = minimumVoltage(), vmax = maximumVoltage();
  change(vmin, vmax);
  if (!std::isfinite(vmin) || !std::isfinite(vmax)) return;
  minVoltageField->realValue = vmin;
  minVoltageField->text = FormatReal(vmin);
  maxVoltageField->realValue = vmax;
  maxVoltageField->text = FormatReal(vmax);
}

void setPhaseSteps(int steps) {
  steps = std::clamp(steps, 0, 32767);
  phaseStepsField->intValue = static_cast<std::int16_t>(steps);
  phaseStepsField->text = intText(steps);
  flags.transientValid = false;
}

}  // namespace

void plotTransientWith(UiObject* object, const std::function<bool()>& keyWaiting) {
  if (!flags.analysisMade) {
    if (object != transientCanvas) logLine("* No analysis made");
    return;
  }
  CloseWindow(transientParametersFrame);
  UiObject* canvas = transientCanvas;
  TransientRun run;
  run.function = selectedFunction();
  Real axisEnd = 0;
  if (!computeTransientTime(samplingFrequency(), run.function.phases, clampPhaseSteps(phaseStepsParameter()), run.dt,
                            axisEnd)) {
    logLine("* Invalid sampling frequency");
    return;
  }
  TransientScales scales;
  if (!computeTransientScales(canvas->width, canvas->height, minimumVoltage(), maximumVoltage(),
                              clampPhaseSteps(phaseStepsParameter()), scales)) {
    logLine("* Invalid voltage range");
    return;
  }
  flags.denominatorChosen = false;
  if (!flags.transientValid) transient.lastSample = -1;
  run.steps = clampedPhaseSteps();
  run.source = {transientInput(), transientAmplitude(), sinusoidFrequency(), sinusoidPhase(), run.function.phases};
  transientPlot.scales = scales;
  transientPlot.cursorColumn = -10;
  transientPlot.cursorIndex = 0;
  // Drawn only on the window in front (its canvas is the viewport then);
  // otherwise the samples are computed alone.
  const bool drawing = toolkit.topWindow == transientFrame;
  std::function<void(int)> drawStep;
  if (drawing) {
    DrawPlotFrame(canvas, 0, axisEnd, minimumVoltage(), maximumVoltage(), scales.plotRight, scales.plotBottom, false);
    grSetColour(plotColours[0]);
    grOutTextXY(42, 18, "Vi,Vo(V)");
    grOutTextXY(scales.plotRight - 32, scales.plotBottom - 8, "t(s)");
    const StepStyle style{transientPlotWanted(), outputSampleAndHold()};
    drawStep = [style](int k) { drawTransientStep(style, k); };
  }
  runTransient(run, transient, keyWaiting, drawStep);
  flags.transientValid = true;
}

// The program's key query (KeyWaiting, or a test's stand-in).
void PlotTransient(UiObject* object) { plotTransientWith(object, programIo().keyWaiting); }

void TransientEvent(UiObject* object) {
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

void transientPlotAction(UiObject*) {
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
