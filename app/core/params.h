#pragma once
// Validity flags, the notify procedures that clear them, and the current
// values of the parameters read straight from their controls.
#include <cstdint>
#include <string>

#include "engine/build.h"
#include "ui/object.h"

struct ValidityFlags {
  bool netlistRead = false;
  bool analysisMade = false;
  bool polesComputed = false;
  bool zerosComputed = false;
  bool frequencyResponseValid = false;
  bool polesZerosPlotValid = false;
  bool transientValid = false;
  bool denominatorChosen = false;
};
extern ValidityFlags flags;

// What a change clears, one procedure per row kind of the parameter table.
void invalidateAnalysis();         // analysisMade and everything after it
void invalidateNetlist();          // netlistRead, then as invalidateAnalysis
void invalidateNumerator();        // zeros, poles-and-zeros plot, both responses
void invalidateFrequencyResponse();
void invalidateTransient();
void invalidateRoots();            // roots of the chosen polynomial and the plot

// Notify procedures attached to the controls.
void analysisParameterChanged(UiObject*);
void sensitivityOutputChanged(UiObject*);
void numeratorParameterChanged(UiObject*);
void frequencyParameterChanged(UiObject*);
void transientParameterChanged(UiObject*);
void rootParameterChanged(UiObject*);
void mosfetParameterChanged(UiObject*);

// Current parameter values.
std::string netlistFileName();
int phasesParameter();
int sensitivityOutputNode();
Real interpolationRadius();
Real dispersionFactor();
Real minimumNonZero();
int estimatedComplexityOrder();
Real samplingFrequency();
bool outputSampleAndHold();
int outputNode();
bool partialNumerator();
int partialInputPhase();
int partialOutputPhase();
bool adjointNetwork();
Real minimumFrequency();
Real maximumFrequency();
Real minimumGain();
Real maximumGain();
bool logarithmicScale();
bool unitIsHertz();
int segmentsParameter();
Real spectrumInputFrequency();
Real minimumVoltage();
Real maximumVoltage();
int phaseStepsParameter();
int transientInput();  // 1 step, 2 impulse, 3 sinusoid
bool transientPlotWanted();
Real transientAmplitude();
Real sinusoidFrequency();
Real sinusoidPhase();
Real errorTolerance();
Real magnitudeTolerance();
Real realApproximation();
Real imaginaryApproximation();
Real plotRealMinimum();
Real plotImaginaryMinimum();
Real plotHeight();
bool sensitivityWanted();
bool statisticalDeviation();
Real variability();
std::string reportFileName();
std::string directoryMask();
bool gateCapacitancesProportional();
Real cgsForUnitGm();
Real cgdForUnitGm();
bool gdsProportional();
Real gdsForUnitGm();
