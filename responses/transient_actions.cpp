#include "responses/transient_actions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/polynomial.h"
#include "circuit/circuit.h"
#include "core/log.h"
#include "core/params.h"
#include "core/windows.h"
#include "responses/transient.h"
#include "roots/computation.h"
#include "ui/fieldvalue.h"
#include "ui/windows.h"

namespace {

// The network function of the "Numerator Parameters" window as the
// difference equation needs it: for an output sample of phase p, the record
// of each input phase j that the choice includes.
TransientFunction selectedFunction() {
  TransientFunction function;
  const int m = std::clamp(circuit.phaseCount, 1, maxTransientPhases);
  function.phases = m;
  function.denominator = &store.denominator;
  const NumeratorChoice choice = currentNumeratorChoice();
  for (int p = 1; p <= m; ++p) {
    if (choice.partial && p != choice.outputPhase) continue;
    for (int j = 1; j <= m; ++j) {
      if (choice.partial && j != choice.inputPhase) continue;
      function.records[p][j] = chosenPolynomial(circuit, store, choice, p, j);
    }
  }
  return function;
}

// Drawing of the plot: the frame before the samples and one step per
// sample; filled in with the transient canvas.
void drawTransientFrame(const TransientRun&) {}
void drawTransientStep(int) {}

// Clamps "Phase steps" and writes the value used back to the field.
int clampedPhaseSteps() {
  const int steps = clampPhaseSteps(phaseStepsParameter());
  if (steps != phaseStepsParameter()) {
    phaseStepsField->text = intText(steps);
    ConvertFieldText(phaseStepsField);
  }
  return steps;
}

}  // namespace

void plotTransientWith(UiObject* object, const std::function<bool()>& keyWaiting) {
  if (!flags.analysisMade) {
    if (object != transientCanvas) logLine("* No analysis made");
    return;
  }
  CloseWindow(transientParametersFrame);
  // The time step divides by it and is stored.
  if (!(std::fabs(samplingFrequency()) >= std::numeric_limits<StoredReal>::min())) {
    logLine("* Invalid sampling frequency");
    return;
  }
  flags.denominatorChosen = false;
  TransientRun run;
  run.function = selectedFunction();
  if (!flags.transientValid) transient.lastSample = -1;
  run.steps = clampedPhaseSteps();
  run.dt = 1 / (run.function.phases * samplingFrequency());
  run.source = {transientInput(), transientAmplitude(), sinusoidFrequency(), sinusoidPhase(), run.function.phases};
  drawTransientFrame(run);
  runTransient(run, transient, keyWaiting, drawTransientStep);
  flags.transientValid = true;
}

// The program's key query (KeyWaiting, or a test's stand-in).
void PlotTransient(UiObject* object) { plotTransientWith(object, programIo().keyWaiting); }

// The canvas keys and the cursor come with the transient plot.
void TransientEvent(UiObject*) {}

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
