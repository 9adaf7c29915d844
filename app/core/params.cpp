/*
 * Keeps track of which results still match the parameters, and reads those parameters. The notify
 * procedures call the invalidate methods, which only clear flags; requireAnalysis and
 * requireNetlist test two of them. Clearing follows dependence: a netlist change drops the
 * analysis, and an analysis change drops the roots, the plot and the responses. The accessors keep
 * no copy but read the control at each call, so a new value counts at once.
 */
#include "app/core/params.h"
#include "app/core/app.h"

#include "app/core/windows.h"

// netlistRead stays set, so a new analysis does not need the netlist read again. denominatorChosen
// stays too: it records a choice, not a result.
void App::invalidateAnalysis() {
  flags.analysisMade = false;
  flags.polesComputed = false;
  flags.zerosComputed = false;
  flags.frequencyResponseValid = false;
  flags.polesZerosPlotValid = false;
  flags.transientValid = false;
}

void App::invalidateNetlist() {
  flags.netlistRead = false;
  invalidateAnalysis();
}

// The poles come from the denominator, so polesComputed stays. The plot shows poles and zeros
// together and has to go.
void App::invalidateNumerator() {
  flags.zerosComputed = false;
  flags.polesZerosPlotValid = false;
  flags.frequencyResponseValid = false;
  flags.transientValid = false;
}

void App::invalidateFrequencyResponse() { flags.frequencyResponseValid = false; }

void App::invalidateTransient() { flags.transientValid = false; }

void App::invalidateRoots() {
  // Only the roots of the polynomial last chosen depend on the tolerances.
  if (flags.denominatorChosen)
    flags.polesComputed = false;
  else
    flags.zerosComputed = false;
  // The plot holds both kinds of roots, so it goes in either case.
  flags.polesZerosPlotValid = false;
}

void App::analysisParameterChanged(UiObject*) { invalidateAnalysis(); }

void App::sensitivityOutputChanged(UiObject*) {
  // With the value copied, outputNode() and sensitivityOutputNode() agree, which is what
  // openSensitivity checks.
  outputNodeField->intValue = sensitivityOutputField->intValue;
  invalidateAnalysis();
}

void App::numeratorParameterChanged(UiObject*) { invalidateNumerator(); }
void App::frequencyParameterChanged(UiObject*) { invalidateFrequencyResponse(); }
void App::transientParameterChanged(UiObject*) { invalidateTransient(); }
void App::rootParameterChanged(UiObject*) { invalidateRoots(); }
// Clears netlistRead as well, so after a changed transistor parameter requireNetlist refuses until
// the netlist is read again.
void App::mosfetParameterChanged(UiObject*) { invalidateNetlist(); }

std::string App::netlistFileName() { return netlistNameField->text; }
// The --phases option is stored in this same field before the event loop starts, so readers need
// no second source.
int App::phasesParameter() { return phasesField->intValue; }
int App::sensitivityOutputNode() { return sensitivityOutputField->intValue; }
Real App::interpolationRadius() { return radiusField->realValue; }
Real App::dispersionFactor() { return dispersionField->realValue; }
Real App::minimumNonZero() { return minNonZeroField->realValue; }
int App::estimatedComplexityOrder() { return complexityField->intValue; }
Real App::samplingFrequency() { return samplingFrequencyField->realValue; }
// Settings number their items from 1, so a test for 1 asks for the first item and a test for 2 for
// the second.
bool App::outputSampleAndHold() { return outputSamplingSetting->value == 1; }
int App::outputNode() { return outputNodeField->intValue; }
bool App::partialNumerator() { return typeSetting->value == 1; }
int App::partialInputPhase() { return inputPhaseField->intValue; }
int App::partialOutputPhase() { return outputPhaseField->intValue; }
bool App::adjointNetwork() { return networkSetting->value == 2; }
Real App::minimumFrequency() { return minFrequencyField->realValue; }
Real App::maximumFrequency() { return maxFrequencyField->realValue; }
Real App::minimumGain() { return minGainField->realValue; }
Real App::maximumGain() { return maxGainField->realValue; }
bool App::logarithmicScale() { return scaleSetting->value == 1; }
bool App::unitIsHertz() { return frequencyUnitSetting->value == 2; }
int App::segmentsParameter() { return segmentsField->intValue; }
Real App::spectrumInputFrequency() { return inputFrequencyField->realValue; }
Real App::minimumVoltage() { return minVoltageField->realValue; }
Real App::maximumVoltage() { return maxVoltageField->realValue; }
int App::phaseStepsParameter() { return phaseStepsField->intValue; }
// Returns the item number itself, counted from 1, and leaves its meaning to the caller.
int App::transientInput() { return inputSetting->value; }
bool App::transientPlotWanted() { return transientPlotSetting->value == 1; }
Real App::transientAmplitude() { return amplitudeField->realValue; }
Real App::sinusoidFrequency() { return sinFrequencyField->realValue; }
Real App::sinusoidPhase() { return sinPhaseField->realValue; }
Real App::errorTolerance() { return errorToleranceField->realValue; }
Real App::magnitudeTolerance() { return magnitudeToleranceField->realValue; }
Real App::realApproximation() { return realApproxField->realValue; }
Real App::imaginaryApproximation() { return imagApproxField->realValue; }
Real App::plotRealMinimum() { return plotRealMinField->realValue; }
Real App::plotImaginaryMinimum() { return plotImagMinField->realValue; }
Real App::plotHeight() { return plotHeightField->realValue; }
bool App::sensitivityWanted() { return doSensitivitySetting->value == 1; }
bool App::statisticalDeviation() { return deviationSetting->value == 1; }
Real App::variability() { return variabilityField->realValue; }
std::string App::reportFileName() { return reportNameField->text; }
std::string App::directoryMask() { return maskField->text; }
bool App::gateCapacitancesProportional() { return cgsModeSetting->value == 2; }
Real App::cgsForUnitGm() { return cgsField->realValue; }
Real App::cgdForUnitGm() { return cgdField->realValue; }
bool App::gdsProportional() { return gdsModeSetting->value == 2; }
Real App::gdsForUnitGm() { return gdsField->realValue; }
