#include "app/core/params.h"

#include "app/core/windows.h"

ValidityFlags flags;

void invalidateAnalysis() {
  flags.analysisMade = false;
  flags.polesComputed = false;
  flags.zerosComputed = false;
  flags.frequencyResponseValid = false;
  flags.polesZerosPlotValid = false;
  flags.transientValid = false;
}

void invalidateNetlist() {
  flags.netlistRead = false;
  invalidateAnalysis();
}

void invalidateNumerator() {
  flags.zerosComputed = false;
  flags.polesZerosPlotValid = false;
  flags.frequencyResponseValid = false;
  flags.transientValid = false;
}

void invalidateFrequencyResponse() { flags.frequencyResponseValid = false; }

void invalidateTransient() { flags.transientValid = false; }

void invalidateRoots() {
  // Only the roots of the polynomial last chosen depend on the tolerances.
  if (flags.denominatorChosen)
    flags.polesComputed = false;
  else
    flags.zerosComputed = false;
  flags.polesZerosPlotValid = false;
}

void analysisParameterChanged(UiObject*) { invalidateAnalysis(); }

void sensitivityOutputChanged(UiObject*) {
  outputNodeField->intValue = sensitivityOutputField->intValue;
  invalidateAnalysis();
}

void numeratorParameterChanged(UiObject*) { invalidateNumerator(); }
void frequencyParameterChanged(UiObject*) { invalidateFrequencyResponse(); }
void transientParameterChanged(UiObject*) { invalidateTransient(); }
void rootParameterChanged(UiObject*) { invalidateRoots(); }
void mosfetParameterChanged(UiObject*) { invalidateNetlist(); }

std::string netlistFileName() { return netlistNameField->text; }
int phasesParameter() { return phasesField->intValue; }
int sensitivityOutputNode() { return sensitivityOutputField->intValue; }
Real interpolationRadius() { return radiusField->realValue; }
Real dispersionFactor() { return dispersionField->realValue; }
Real minimumNonZero() { return minNonZeroField->realValue; }
int estimatedComplexityOrder() { return complexityField->intValue; }
Real samplingFrequency() { return samplingFrequencyField->realValue; }
bool outputSampleAndHold() { return outputSamplingSetting->value == 1; }
int outputNode() { return outputNodeField->intValue; }
bool partialNumerator() { return typeSetting->value == 1; }
int partialInputPhase() { return inputPhaseField->intValue; }
int partialOutputPhase() { return outputPhaseField->intValue; }
bool adjointNetwork() { return networkSetting->value == 2; }
Real minimumFrequency() { return minFrequencyField->realValue; }
Real maximumFrequency() { return maxFrequencyField->realValue; }
Real minimumGain() { return minGainField->realValue; }
Real maximumGain() { return maxGainField->realValue; }
bool logarithmicScale() { return scaleSetting->value == 1; }
bool unitIsHertz() { return frequencyUnitSetting->value == 2; }
int segmentsParameter() { return segmentsField->intValue; }
Real spectrumInputFrequency() { return inputFrequencyField->realValue; }
Real minimumVoltage() { return minVoltageField->realValue; }
Real maximumVoltage() { return maxVoltageField->realValue; }
int phaseStepsParameter() { return phaseStepsField->intValue; }
int transientInput() { return inputSetting->value; }
bool transientPlotWanted() { return transientPlotSetting->value == 1; }
Real transientAmplitude() { return amplitudeField->realValue; }
Real sinusoidFrequency() { return sinFrequencyField->realValue; }
Real sinusoidPhase() { return sinPhaseField->realValue; }
Real errorTolerance() { return errorToleranceField->realValue; }
Real magnitudeTolerance() { return magnitudeToleranceField->realValue; }
Real realApproximation() { return realApproxField->realValue; }
Real imaginaryApproximation() { return imagApproxField->realValue; }
Real plotRealMinimum() { return plotRealMinField->realValue; }
Real plotImaginaryMinimum() { return plotImagMinField->realValue; }
Real plotHeight() { return plotHeightField->realValue; }
bool sensitivityWanted() { return doSensitivitySetting->value == 1; }
bool statisticalDeviation() { return deviationSetting->value == 1; }
Real variability() { return variabilityField->realValue; }
std::string reportFileName() { return reportNameField->text; }
std::string directoryMask() { return maskField->text; }
bool gateCapacitancesProportional() { return cgsModeSetting->value == 2; }
Real cgsForUnitGm() { return cgsField->realValue; }
Real cgdForUnitGm() { return cgdField->realValue; }
bool gdsProportional() { return gdsModeSetting->value == 2; }
Real gdsForUnitGm() { return gdsField->realValue; }
