#pragma once
// Every menu, window and control of the program: one global per object,
// built once at start-up in the order the user interface is laid out.
#include <string_view>
#include <vector>

#include "ui/object.h"

// Menus.
extern UiObject* mainMenu;
extern UiObject* plotMenu;
extern UiObject* messageMenu;

// Display windows.
extern UiObject* messagesFrame;
extern UiObject* messageLog;
extern UiObject* mainFrame;
extern UiObject* responseCanvas;
extern UiObject* rootsFrame;
extern UiObject* rootsCanvas;
extern UiObject* transientFrame;
extern UiObject* transientCanvas;

// "Frequency Response Parameters".
extern UiObject* frequencyFrame;
extern UiObject* minFrequencyField;
extern UiObject* maxFrequencyField;
extern UiObject* minGainField;
extern UiObject* maxGainField;
extern UiObject* scaleSetting;
extern UiObject* frequencyUnitSetting;
extern UiObject* segmentsField;
extern UiObject* frequencyPlotButton;

// "Spectrum Parameters".
extern UiObject* spectrumFrame;
extern UiObject* inputFrequencyField;
extern UiObject* spectrumPlotButton;
extern UiObject* spectrumListButton;

// "Transient Response Parameters".
extern UiObject* transientParametersFrame;
extern UiObject* minVoltageField;
extern UiObject* maxVoltageField;
extern UiObject* phaseStepsField;
extern UiObject* inputSetting;
extern UiObject* transientPlotSetting;
extern UiObject* amplitudeField;
extern UiObject* sinFrequencyField;
extern UiObject* sinPhaseField;
extern UiObject* transientPlotButton;

// "Poles and Zeros Parameters".
extern UiObject* rootsParametersFrame;
extern UiObject* errorToleranceField;
extern UiObject* magnitudeToleranceField;
extern UiObject* realApproxField;
extern UiObject* imagApproxField;
extern UiObject* plotRealMinField;
extern UiObject* plotImagMinField;
extern UiObject* plotHeightField;
extern UiObject* rootsListButton;
extern UiObject* rootsPlotButton;

// "Netlist File".
extern UiObject* netlistFrame;
extern UiObject* netlistNameField;
extern UiObject* phasesField;
extern UiObject* readButton;

// "Analysis and Sampling Parameters".
extern UiObject* analysisFrame;
extern UiObject* sensitivityOutputField;
extern UiObject* radiusField;
extern UiObject* dispersionField;
extern UiObject* minNonZeroField;
extern UiObject* complexityField;
extern UiObject* samplingFrequencyField;
extern UiObject* outputSamplingSetting;
extern UiObject* analyzeButton;

// "Numerator Parameters".
extern UiObject* numeratorFrame;
extern UiObject* outputNodeField;
extern UiObject* typeSetting;
extern UiObject* inputPhaseField;
extern UiObject* outputPhaseField;
extern UiObject* networkSetting;
extern UiObject* numeratorListButton;

// "Sensitivity Analysis Parameters".
extern UiObject* sensitivityFrame;
extern UiObject* doSensitivitySetting;
extern UiObject* deviationSetting;
extern UiObject* variabilityField;
extern UiObject* groupReadButton;
extern UiObject* groupWriteButton;
extern UiObject* groupsCanvas;

// "Report File".
extern UiObject* reportFrame;
extern UiObject* reportNameField;
extern UiObject* reportOpenButton;

// "Export File".
extern UiObject* exportFrame;
extern UiObject* exportNameField;
extern UiObject* exportWriteButton;

// "Directory".
extern UiObject* directoryFrame;
extern UiObject* maskField;
extern UiObject* directoryCanvas;

// "MOSFET Parameters".
extern UiObject* mosfetFrame;
extern UiObject* cgsModeSetting;
extern UiObject* cgsField;
extern UiObject* cgdField;
extern UiObject* gdsModeSetting;
extern UiObject* gdsField;

// "Noise Parameters".
extern UiObject* noiseFrame;
extern UiObject* temperatureField;
extern UiObject* onResistanceField;
extern UiObject* gammaField;
extern UiObject* noiseNodeField;
extern UiObject* noisePhaseField;
extern UiObject* bandMinimumField;
extern UiObject* bandMaximumField;
extern UiObject* noiseOutputSetting;
extern UiObject* noiseDensitySetting;
extern UiObject* noiseListButton;
extern UiObject* noisePlotButton;

// Builds every object (the toolkit's objects are reset first). The main
// window covers the screen: its extent is the largest x and y coordinate.
void BuildWindows(const std::string& netlistName, int largestX, int largestY);

// Finds a window by its title and a control of it by its label (the script
// runner names objects by their on-screen texts); null when there is none.
// An exact match wins; otherwise case and surrounding spaces are ignored.
UiObject* findWindow(std::string_view title);
// With a kind, only a control of that kind matches (a window may have a
// setting and a button of the same label).
UiObject* findControl(UiObject* frame, std::string_view label, int kind = -1);
UiObject* findMenu(std::string_view title);
// The item number (1-based) of a setting or menu, matched the same way; 0
// when there is none.
int findItem(const UiObject* object, std::string_view item);
// Equal, or equal when case and surrounding spaces are ignored.
bool sameName(std::string_view a, std::string_view b);
// The objects of a kind in order of creation, and the controls of a window
// (of one kind, or all with kind < 0): the names a script may use.
std::vector<UiObject*> objectsOfKind(int kind);
std::vector<UiObject*> controlsOf(UiObject* frame, int kind = -1);
