#include "app/analysis/actions.h"
#include "app/core/app.h"

#include "app/core/session.h"
#include "engine/analysis/interpolation.h"
#include "engine/analysis/parallel.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/windows.h"
#include "ui/windows.h"

AnalysisInputs App::currentAnalysisInputs() {
  return {interpolationRadius(), dispersionFactor(), minimumNonZero(), estimatedComplexityOrder(),
          sensitivityOutputNode()};
}

// A fatal error of the analysis ends it: the system of equations is given
// back already, the analysis stays not made, and the "Analysis and Sampling
// Parameters" window comes back for a correction.
bool App::failed(AnalysisFailure failure) {
  if (failure == AnalysisFailure::None) return false;
  const std::string hint =
      failure == AnalysisFailure::DeterminantTooSmall ? determinantHint(circuit, programSession.linearSystem) : "";
  fatalError(failureMessage(failure), hint);
  OpenWindow(analysisFrame);
  return true;
}

void App::analyzeAction(UiObject*) {
  if (!requireNetlist()) return;
  if (!flags.analysisMade) {
    // The logarithm of the radius and the division by F need positive values;
    // the window stays open for a correction. The radius is raised to powers
    // up to 31: within 1E-4..1E+4 those stay within 1E+-124, so no sample or
    // coefficient leaves the double that stores it on their account.
    AnalysisInputs inputs = currentAnalysisInputs();
    inputs.threads = analysisThreadsOfMachine();
    if (!(inputs.radius >= 1e-4L && inputs.radius <= 1e4L)) {
      logLine("* Invalid interpolation circle radius");
      return;
    }
    // Below 1 every coefficient, the largest too, would be cut to zero.
    if (!(inputs.dispersion >= 1)) {
      logLine("* Invalid polynomial dispersion factor");
      return;
    }
    CloseWindow(analysisFrame);
    const ComputationIo toLog{[this](std::string_view line) { logLine(line); },
                              [this](std::string_view text) { logText(text); }};
    if (failed(sampleNetwork(circuit, inputs, store, programSession.linearSystem, toLog)))
      return;
    interpolateAll(circuit, inputs, store, toLog);
    flags.analysisMade = true;
  } else {
    CloseWindow(analysisFrame);
  }
  listDenominator();
  OpenWindow(numeratorFrame);
  PopUpMenu(mainMenu);
}

void App::listAction(UiObject*) {
  if (!requireAnalysis()) return;
  flags.denominatorChosen = false;
  const NumeratorChoice choice = currentNumeratorChoice();
  if (choice.partial) {
    logLine("Partial numerator " + numeratorLabel() + ":");
    const Polynomial* chosen = chosenPolynomial(circuit, store, choice, choice.outputPhase, choice.inputPhase);
    if (chosen != nullptr) {
      listPolynomial(*chosen);
    } else {
      logLine("Zero");
    }
    return;
  }
  logLine("Global numerator " + numeratorLabel() + ":");
  assembleCurrentNumerator();
  listCurrentNumerator();
}

void App::listDenominator() {
  if (!requireAnalysis()) return;
  flags.denominatorChosen = true;
  logLine("Denominator:");
  listPolynomial(store.denominator);
}
