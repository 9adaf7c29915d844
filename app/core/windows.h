#pragma once
// Every menu, window and control of the program: one handle per object,
// built at start-up in the order the user interface is laid out.
#include <string_view>
#include <vector>

#include "ui/object.h"

struct Windows {
  // Menus.
  UiObject* mainMenu = nullptr;
  UiObject* plotMenu = nullptr;
  UiObject* messageMenu = nullptr;

  // Display windows.
  UiObject* messagesFrame = nullptr;
  UiObject* messageLog = nullptr;
  UiObject* mainFrame = nullptr;
  UiObject* responseCanvas = nullptr;
  UiObject* rootsFrame = nullptr;
  UiObject* rootsCanvas = nullptr;
  UiObject* transientFrame = nullptr;
  UiObject* transientCanvas = nullptr;

  // "Frequency Response Parameters".
  UiObject* frequencyFrame = nullptr;
  UiObject* minFrequencyField = nullptr;
  UiObject* maxFrequencyField = nullptr;
  UiObject* minGainField = nullptr;
  UiObject* maxGainField = nullptr;
  UiObject* scaleSetting = nullptr;
  UiObject* frequencyUnitSetting = nullptr;
  UiObject* segmentsField = nullptr;
  UiObject* frequencyPlotButton = nullptr;

  // "Spectrum Parameters".
  UiObject* spectrumFrame = nullptr;
  UiObject* inputFrequencyField = nullptr;
  UiObject* spectrumPlotButton = nullptr;
  UiObject* spectrumListButton = nullptr;

  // "Transient Response Parameters".
  UiObject* transientParametersFrame = nullptr;
  UiObject* minVoltageField = nullptr;
  UiObject* maxVoltageField = nullptr;
  UiObject* phaseStepsField = nullptr;
  UiObject* inputSetting = nullptr;
  UiObject* transientPlotSetting = nullptr;
  UiObject* amplitudeField = nullptr;
  UiObject* sinFrequencyField = nullptr;
  UiObject* sinPhaseField = nullptr;
  UiObject* transientPlotButton = nullptr;

  // "Poles and Zeros Parameters".
  UiObject* rootsParametersFrame = nullptr;
  UiObject* errorToleranceField = nullptr;
  UiObject* magnitudeToleranceField = nullptr;
  UiObject* realApproxField = nullptr;
  UiObject* imagApproxField = nullptr;
  UiObject* plotRealMinField = nullptr;
  UiObject* plotImagMinField = nullptr;
  UiObject* plotHeightField = nullptr;
  UiObject* rootsListButton = nullptr;
  UiObject* rootsPlotButton = nullptr;

  // "Netlist File".
  UiObject* netlistFrame = nullptr;
  UiObject* netlistNameField = nullptr;
  UiObject* phasesField = nullptr;
  UiObject* readButton = nullptr;

  // "Analysis and Sampling Parameters".
  UiObject* analysisFrame = nullptr;
  UiObject* sensitivityOutputField = nullptr;
  UiObject* radiusField = nullptr;
  UiObject* dispersionField = nullptr;
  UiObject* minNonZeroField = nullptr;
  UiObject* complexityField = nullptr;
  UiObject* samplingFrequencyField = nullptr;
  UiObject* outputSamplingSetting = nullptr;
  UiObject* analyzeButton = nullptr;

  // "Numerator Parameters".
  UiObject* numeratorFrame = nullptr;
  UiObject* outputNodeField = nullptr;
  UiObject* typeSetting = nullptr;
  UiObject* inputPhaseField = nullptr;
  UiObject* outputPhaseField = nullptr;
  UiObject* networkSetting = nullptr;
  UiObject* numeratorListButton = nullptr;

  // "Sensitivity Analysis Parameters".
  UiObject* sensitivityFrame = nullptr;
  UiObject* doSensitivitySetting = nullptr;
  UiObject* deviationSetting = nullptr;
  UiObject* variabilityField = nullptr;
  UiObject* groupReadButton = nullptr;
  UiObject* groupWriteButton = nullptr;
  UiObject* groupsCanvas = nullptr;

  // "Report File".
  UiObject* reportFrame = nullptr;
  UiObject* reportNameField = nullptr;
  UiObject* reportOpenButton = nullptr;

  // "Export File".
  UiObject* exportFrame = nullptr;
  UiObject* exportNameField = nullptr;
  UiObject* exportWriteButton = nullptr;

  // "Directory".
  UiObject* directoryFrame = nullptr;
  UiObject* maskField = nullptr;
  UiObject* directoryCanvas = nullptr;

  // "MOSFET Parameters".
  UiObject* mosfetFrame = nullptr;
  UiObject* cgsModeSetting = nullptr;
  UiObject* cgsField = nullptr;
  UiObject* cgdField = nullptr;
  UiObject* gdsModeSetting = nullptr;
  UiObject* gdsField = nullptr;

  // "Noise Parameters".
  UiObject* noiseFrame = nullptr;
  UiObject* temperatureField = nullptr;
  UiObject* onResistanceField = nullptr;
  UiObject* gammaField = nullptr;
  UiObject* noiseNodeField = nullptr;
  UiObject* noisePhaseField = nullptr;
  UiObject* bandMinimumField = nullptr;
  UiObject* bandMaximumField = nullptr;
  UiObject* noiseOutputSetting = nullptr;
  UiObject* noiseDensitySetting = nullptr;
  UiObject* noiseListButton = nullptr;
  UiObject* noisePlotButton = nullptr;

  // Help.
  UiObject* helpFrame = nullptr;
  UiObject* helpText = nullptr;
};

// The item number (1-based) of a setting or menu, matched the same way; 0
// when there is none.
int findItem(const UiObject* object, std::string_view item);
// Equal, or equal when case and surrounding spaces are ignored.
bool sameName(std::string_view a, std::string_view b);
// With a kind, only a control of that kind matches (a window may have a
// setting and a button of the same label).
UiObject* findControl(UiObject* frame, std::string_view label, int kind = -1);
std::vector<UiObject*> controlsOf(UiObject* frame, int kind = -1);
