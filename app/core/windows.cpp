#include "app/core/windows.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "app/analysis/actions.h"
#include "app/circuit/actions.h"
#include "app/core/help.h"
#include "app/core/menus.h"
#include "app/core/params.h"
#include "app/core/session.h"
#include "app/noise/noise_actions.h"
#include "app/reports/actions.h"
#include "app/reports/directory.h"
#include "app/reports/export_actions.h"
#include "app/responses/actions.h"
#include "app/responses/transient_actions.h"
#include "app/roots/actions.h"
#include "engine/responses/transient.h"
#include "ui/colours.h"
#include "ui/windows.h"

UiObject* mainMenu;
UiObject* plotMenu;
UiObject* messageMenu;
UiObject* messagesFrame;
UiObject* messageLog;
UiObject* mainFrame;
UiObject* responseCanvas;
UiObject* rootsFrame;
UiObject* rootsCanvas;
UiObject* transientFrame;
UiObject* transientCanvas;
UiObject* frequencyFrame;
UiObject* minFrequencyField;
UiObject* maxFrequencyField;
UiObject* minGainField;
UiObject* maxGainField;
UiObject* scaleSetting;
UiObject* frequencyUnitSetting;
UiObject* segmentsField;
UiObject* frequencyPlotButton;
UiObject* spectrumFrame;
UiObject* inputFrequencyField;
UiObject* spectrumPlotButton;
UiObject* spectrumListButton;
UiObject* transientParametersFrame;
UiObject* minVoltageField;
UiObject* maxVoltageField;
UiObject* phaseStepsField;
UiObject* inputSetting;
UiObject* transientPlotSetting;
UiObject* amplitudeField;
UiObject* sinFrequencyField;
UiObject* sinPhaseField;
UiObject* transientPlotButton;
UiObject* rootsParametersFrame;
UiObject* errorToleranceField;
UiObject* magnitudeToleranceField;
UiObject* realApproxField;
UiObject* imagApproxField;
UiObject* plotRealMinField;
UiObject* plotImagMinField;
UiObject* plotHeightField;
UiObject* rootsListButton;
UiObject* rootsPlotButton;
UiObject* netlistFrame;
UiObject* netlistNameField;
UiObject* phasesField;
UiObject* readButton;
UiObject* analysisFrame;
UiObject* sensitivityOutputField;
UiObject* radiusField;
UiObject* dispersionField;
UiObject* minNonZeroField;
UiObject* complexityField;
UiObject* samplingFrequencyField;
UiObject* outputSamplingSetting;
UiObject* analyzeButton;
UiObject* numeratorFrame;
UiObject* outputNodeField;
UiObject* typeSetting;
UiObject* inputPhaseField;
UiObject* outputPhaseField;
UiObject* networkSetting;
UiObject* numeratorListButton;
UiObject* sensitivityFrame;
UiObject* doSensitivitySetting;
UiObject* deviationSetting;
UiObject* variabilityField;
UiObject* groupReadButton;
UiObject* groupWriteButton;
UiObject* groupsCanvas;
UiObject* reportFrame;
UiObject* exportFrame;
UiObject* exportNameField;
UiObject* exportWriteButton;
UiObject* reportNameField;
UiObject* reportOpenButton;
UiObject* directoryFrame;
UiObject* maskField;
UiObject* directoryCanvas;
UiObject* mosfetFrame;
UiObject* cgsModeSetting;
UiObject* cgsField;
UiObject* cgdField;
UiObject* gdsModeSetting;
UiObject* gdsField;
UiObject* noiseFrame;
UiObject* temperatureField;
UiObject* onResistanceField;
UiObject* gammaField;
UiObject* noiseNodeField;
UiObject* noisePhaseField;
UiObject* bandMinimumField;
UiObject* bandMaximumField;
UiObject* noiseOutputSetting;
UiObject* noiseDensitySetting;
UiObject* noiseListButton;
UiObject* noisePlotButton;

namespace {

std::int16_t s16(int v) { return static_cast<std::int16_t>(v); }

UiObject* menu(const char* title, std::span<const MenuEntry> entries, Procedure notify) {
  UiObject* m = CreateObject(Menu);
  m->label = title;
  for (const MenuEntry& entry : entries) AddItem(entry.label);
  m->notify = notify;
  return m;
}

UiObject* frame(const char* title, int x, int y, int width, int height, bool withMainMenu = true) {
  UiObject* f = CreateObject(Frame);
  f->label = title;
  f->x = s16(x);
  f->y = s16(y);
  f->width = s16(width);
  f->height = s16(height);
  if (withMainMenu) f->menu = mainMenu;
  return f;
}

UiObject* control(int kind, const char* label, int x, int y, Procedure notify) {
  UiObject* c = CreateObject(kind);
  c->label = label;
  c->x = s16(x);
  c->y = s16(y);
  c->notify = notify;
  return c;
}

UiObject* realField(const char* label, int x, int y, int width, Real value, Procedure notify) {
  UiObject* f = control(TextField, label, x, y, notify);
  f->valueType = RealValue;
  f->fieldWidth = s16(width);
  f->realValue = value;
  return f;
}

UiObject* intField(const char* label, int x, int y, int width, int value, int minimum, int maximum,
                   Procedure notify) {
  UiObject* f = control(TextField, label, x, y, notify);
  f->valueType = IntegerValue;
  f->fieldWidth = s16(width);
  f->intValue = s16(value);
  f->minInt = s16(minimum);
  f->maxInt = s16(maximum);
  return f;
}

UiObject* textField(const char* label, int x, int y, int width, std::string_view text, Procedure notify) {
  UiObject* f = control(TextField, label, x, y, notify);
  f->valueType = TextValue;
  f->fieldWidth = s16(width);
  // Every text field names a file or a mask of files.
  f->maxLength = s16(maxPathLength);
  f->text = std::string(text.substr(0, static_cast<std::size_t>(maxPathLength)));
  return f;
}

UiObject* setting(const char* label, int x, int y, std::initializer_list<const char*> items, int value,
                  Procedure notify) {
  UiObject* s = control(Setting, label, x, y, notify);
  for (const char* item : items) AddItem(item);
  s->value = s16(value);
  return s;
}

UiObject* button(const char* label, int x, int y, Procedure notify) { return control(Button, label, x, y, notify); }

// Canvases draw light on dark: the two default colours swapped.
UiObject* canvas(int x, int y, Procedure paint, Procedure event, UiObject* attachedMenu, bool swapped) {
  UiObject* c = control(Canvas, "", x, y, paint);
  c->event = event;
  c->menu = attachedMenu;
  if (swapped) {
    c->foreground = s16(colours.defaultBackground);
    c->background = s16(colours.defaultForeground);
  }
  return c;
}

void mosfetWindowClosed(UiObject*) {
  OpenWindow(directoryFrame);
  OpenWindow(netlistFrame);
}

constexpr int noMaximum = 32767;

}  // namespace

void BuildWindows(const std::string& netlistName, int largestX, int largestY) {
  ResetObjects();

  mainMenu = menu("Main menu:", mainMenuEntries, mainMenuNotify);
  mainMenu->value = 6;
  plotMenu = menu("Plot menu:", plotMenuEntries, plotMenuNotify);
  messageMenu = menu("Msg menu", messageMenuEntries, messageMenuNotify);

  // Display windows.
  messagesFrame = frame("Messages", 320, 0, 319, 239);
  toolkit.defaultCapacity = 10000;
  messageLog = CreateObject(TextWindow);
  messageLog->menu = messageMenu;

  mainFrame = frame("KOLP", 0, 0, largestX, largestY);
  mainFrame->closable = false;
  // Its plot menu comes with the first plot (nothing to act on before).
  responseCanvas = canvas(0, 0, PaintFrequencyResponse, FrequencyResponseEvent, nullptr, true);

  rootsFrame = frame("Poles and Zeros", 0, 240, 319, 239);
  rootsCanvas = canvas(0, 0, PaintRoots, RootsEvent, plotMenu, true);

  transientFrame = frame("Transient Response", 320, 240, 319, 239);
  transientCanvas = canvas(0, 0, PlotTransient, TransientEvent, plotMenu, true);

  // Parameter windows.
  toolkit.defaultFieldWidth = 20;
  frequencyFrame = frame("Frequency Response Parameters", 100, 100, 319, 144);
  minFrequencyField = realField("Minimum frequency", 0, 0, 20, 0.2L, frequencyParameterChanged);
  maxFrequencyField = realField("Maximum frequency", 0, 15, 20, 5, frequencyParameterChanged);
  minGainField = realField("Minimum gain", 0, 30, 20, -80, nullptr);
  maxGainField = realField("Maximum gain", 0, 45, 20, 10, nullptr);
  scaleSetting = setting("Scale", 0, 60, {"log", "linear"}, 1, frequencyParameterChanged);
  frequencyUnitSetting = setting("Frequency unit", 0, 75, {"rad/s", "Hertz"}, 1, frequencyParameterChanged);
  toolkit.defaultFieldWidth = 7;
  segmentsField = intField("Segments", 0, 90, 7, 79, 1, 400, frequencyParameterChanged);
  frequencyPlotButton = button("Plot", 0, 105, plotFrequencyAction);

  spectrumFrame = frame("Spectrum Parameters", 150, 150, 319, 55);
  spectrumFrame->minHeight = 55;
  inputFrequencyField = realField("Input frequency", 0, 0, 20, 1, nullptr);
  spectrumPlotButton = button("Plot", 0, 15, PlotSpectrum);
  spectrumListButton = button("List", 42, 15, PlotSpectrum);

  transientParametersFrame = frame("Transient Response Parameters", 200, 200, 319, 144);
  toolkit.defaultFieldWidth = 20;
  minVoltageField = realField("Minimum voltage", 0, 0, 20, -1, nullptr);
  maxVoltageField = realField("Maximum voltage", 0, 15, 20, 3, nullptr);
  phaseStepsField = intField("Phase steps", 0, 30, 7, 79, 1, 400, transientParameterChanged);
  phaseStepsField->maxInt = maxLongTransientSteps;
  if (realModeMemory)
    phaseStepsField->rangeNote = std::string(programName) + " holds the samples of at most " +
                                 std::to_string(maxLongTransientSteps) + " steps in its 480 KiB heap; kolp takes up to " +
                                 std::to_string(kolpTransientSteps);
  inputSetting = setting("Input", 0, 45, {"step", "impulse", "sinusoid"}, 1, transientParameterChanged);
  transientPlotSetting = setting("Plot", 216, 45, {"yes", "no"}, 1, nullptr);
  amplitudeField = realField("Amplitude (A)", 0, 60, 20, 1, transientParameterChanged);
  sinFrequencyField = realField("Sin freq. (Hz)", 0, 75, 20, 0.1L, transientParameterChanged);
  sinPhaseField = realField("Sin phase", 0, 90, 20, 0, transientParameterChanged);
  transientPlotButton = button("Plot", 0, 105, transientPlotAction);

  rootsParametersFrame = frame("Poles and Zeros Parameters", 300, 300, 319, 144);
  errorToleranceField = realField("Error tolerance", 0, 0, 20, 1e-11L, rootParameterChanged);
  magnitudeToleranceField = realField("Magnitude tol. ", 0, 15, 20, 1e-11L, rootParameterChanged);
  realApproxField = realField("Real approx.", 0, 30, 20, 0.9L, rootParameterChanged);
  imagApproxField = realField("Imag approx.", 0, 45, 20, 0.1L, rootParameterChanged);
  plotRealMinField = realField("Plot real minimum", 0, 60, 20, -2, nullptr);
  plotImagMinField = realField("Plot imag minimum", 0, 75, 20, -2, nullptr);
  plotHeightField = realField("Plot height", 0, 90, 20, 4, nullptr);
  rootsListButton = button("List", 0, 105, listRootsAction);
  rootsPlotButton = button("Plot", 45, 105, plotRootsAction);

  netlistFrame = frame("Netlist File", 6, 23, 255, 55);
  netlistFrame->minHeight = 55;
  netlistNameField = textField("Filename", 0, 0, 21, netlistName, nullptr);
  SetPointerTarget();
  toolkit.defaultFieldWidth = 7;
  phasesField = intField("Number of phases", 0, 15, 7, 2, 1, 16, nullptr);
  readButton = button("Read", 204, 15, readNetlistAction);

  analysisFrame = frame("Analysis and Sampling Parameters", 0, 0, 319, 144);
  // Used as a slot number, so values below 1 are refused like any value
  // outside a field's limits.
  sensitivityOutputField = intField("Output node for sensitivity", 0, 0, 7, 1, 1, noMaximum, sensitivityOutputChanged);
  radiusField = realField("Interpolation circle radius", 0, 15, 7, 1.1L, analysisParameterChanged);
  dispersionField = realField("Polynomial dispersion factor", 0, 30, 7, 1000000, analysisParameterChanged);
  minNonZeroField = realField("Minimum non zero value", 0, 45, 7, 1e-10L, analysisParameterChanged);
  complexityField = intField("Estimated complexity order", 0, 60, 7, 0, 0, noMaximum, analysisParameterChanged);
  samplingFrequencyField = realField("Sampling frequency (Hz)", 0, 75, 13, 1, frequencyParameterChanged);
  outputSamplingSetting = setting("Output sampling", 0, 90, {"S/H", "impulse"}, 1, frequencyParameterChanged);
  analyzeButton = button("Analyze", 0, 105, analyzeAction);

  numeratorFrame = frame("Numerator Parameters", 0, 0, 319, 115);
  outputNodeField = intField("Output node", 0, 0, 7, 1, 1, noMaximum, numeratorParameterChanged);
  typeSetting = setting("Type", 0, 15, {"Partial", "Global"}, 2, numeratorParameterChanged);
  inputPhaseField = intField("Partial numerator input phase ", 0, 30, 7, 1, 1, noMaximum, numeratorParameterChanged);
  outputPhaseField = intField("Partial numerator output phase", 0, 45, 7, 1, 1, noMaximum, numeratorParameterChanged);
  networkSetting = setting("Network", 0, 60, {"normal", "adjoint"}, 1, numeratorParameterChanged);
  numeratorListButton = button("List", 0, 75, listAction);

  sensitivityFrame = frame("Sensitivity Analysis Parameters", 0, 0, 319, 239);
  doSensitivitySetting = setting("Do sensitivity analysis", 0, 0, {"yes", "no"}, 2, sensitivityChoiceChanged);
  deviationSetting = setting("Deviation", 0, 15, {"statistic", "deterministic"}, 1, frequencyParameterChanged);
  variabilityField = realField("Variability", 0, 30, 7, 0.05L, nullptr);
  groupReadButton = button("Read", 273, 0, readGroupsAction);
  groupWriteButton = button("Write", 265, 15, writeGroupsAction);
  groupsCanvas = canvas(0, 45, PaintGroups, GroupsEvent, nullptr, false);

  reportFrame = frame("Report File", 100, 100, 255, 60, false);
  reportFrame->minHeight = 60;
  reportNameField = textField("Filename", 0, 0, 21, "", nullptr);
  reportOpenButton = button("Open", 0, 15, openReportAction);

  exportFrame = frame("Export File", 100, 100, 255, 60, false);
  exportFrame->minHeight = 60;
  exportNameField = textField("Filename", 0, 0, 21, "", nullptr);
  exportWriteButton = button("Write", 0, 15, exportWriteAction);

  // Below "Netlist File" on every screen: on a small one it is shorter
  // rather than pushed up behind it.
  directoryFrame = frame("Directory", 6, 79, 255, std::clamp(largestY - 80, 60, 159));
  // It lists the folder of a netlist named with a path (as run from the
  // source tree with examples/NAME.net).
  const std::size_t folderEnd = netlistName.find_last_of("/\\");
  const std::string folder = folderEnd == std::string::npos ? std::string() : netlistName.substr(0, folderEnd + 1);
  maskField = textField("Mask", 0, 0, 24, folder + "*.net", maskChanged);
  SetPointerTarget();
  directoryCanvas = canvas(0, 15, PaintDirectory, DirectoryEvent, nullptr, false);

  mosfetFrame = frame("MOSFET Parameters", 64, 63, 255, 101);
  mosfetFrame->minHeight = 55;
  mosfetFrame->notify = mosfetWindowClosed;
  cgsModeSetting = setting("Cgs,Cgd", 0, 0, {"1,0", "proportional to Gm"}, 1, mosfetParameterChanged);
  cgsField = realField("Cgs for Gm=1", 0, 15, 6, 1, mosfetParameterChanged);
  cgdField = realField("Cgd for Gm=1", 0, 30, 6, 0.01L, mosfetParameterChanged);
  gdsModeSetting = setting("Gds", 0, 45, {"as read", "proportional to Gm"}, 1, mosfetParameterChanged);
  gdsField = realField("Gds for Gm=1", 0, 60, 6, 0.01L, mosfetParameterChanged);

  noiseFrame = frame("Noise Parameters", 250, 120, 319, 174);
  noiseFrame->minHeight = 55;
  temperatureField = realField("Temperature (K)", 0, 0, 20, 300, noiseParameterChanged);
  onResistanceField = realField("Switch on-resistance", 0, 15, 20, 100, noiseParameterChanged);
  gammaField = realField("Channel noise factor", 0, 30, 20, 2.0L / 3, noiseParameterChanged);
  noiseNodeField = intField("Output node", 0, 45, 7, 1, 1, maxSlots, noiseParameterChanged);
  noisePhaseField = intField("Output phase", 160, 45, 3, 1, 1, maxPhases, noiseParameterChanged);
  bandMinimumField = realField("Band minimum (Hz)", 0, 60, 20, 0, noiseParameterChanged);
  bandMaximumField = realField("Band maximum (Hz)", 0, 75, 20, 0.5L, noiseParameterChanged);
  noiseOutputSetting = setting("Output", 0, 90, {"sampled", "S/H"}, 1, noiseParameterChanged);
  noiseDensitySetting = setting("Density", 0, 105, {"dB re 1 V2/Hz", "nV/rtHz"}, 1, nullptr);
  noiseListButton = button("List", 0, 120, noiseListAction);
  noisePlotButton = button("Plot", 42, 120, noisePlotAction);

  BuildHelpWindow(largestX, largestY);
}

namespace {
// A name as a script may write it: surrounding spaces dropped, lower case.
std::string looseName(std::string_view name) {
  std::size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  std::size_t last = name.find_last_not_of(' ');
  std::string loose(name.substr(first, last - first + 1));
  for (char& c : loose)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return loose;
}

// The first candidate that matches exactly, else the first that matches
// when case and surrounding spaces are ignored.
UiObject* findNamed(std::string_view name, const std::vector<UiObject*>& candidates) {
  const std::string loose = looseName(name);
  UiObject* nearly = nullptr;
  for (UiObject* o : candidates) {
    if (o->label == name) return o;
    if (nearly == nullptr && looseName(o->label) == loose) nearly = o;
  }
  return nearly;
}
}  // namespace

std::vector<UiObject*> objectsOfKind(int kind) {
  std::vector<UiObject*> found;
  for (const auto& object : AllObjects())
    if (object->kind == kind) found.push_back(object.get());
  return found;
}

std::vector<UiObject*> controlsOf(UiObject* frame, int kind) {
  std::vector<UiObject*> found;
  if (frame == nullptr) return found;
  for (UiObject* c = frame->next; c != nullptr; c = c->next)
    if (kind < 0 || c->kind == kind) found.push_back(c);
  return found;
}

bool sameName(std::string_view a, std::string_view b) { return a == b || looseName(a) == looseName(b); }

UiObject* findWindow(std::string_view title) { return findNamed(title, objectsOfKind(Frame)); }

UiObject* findControl(UiObject* frame, std::string_view label, int kind) {
  return findNamed(label, controlsOf(frame, kind));
}

UiObject* findMenu(std::string_view title) { return findNamed(title, objectsOfKind(Menu)); }

int findItem(const UiObject* object, std::string_view item) {
  int nearly = 0;
  for (int i = 1; i <= object->itemCount; ++i) {
    if (object->item(i) == item) return i;
    if (nearly == 0 && sameName(object->item(i), item)) nearly = i;
  }
  return nearly;
}
