/*
 * Builds the program's menus and windows from constant tables and finds them again by name.
 * BuildWindows makes the menus, then walks windowTable: a row gives a frame, and buildControl
 * turns the frame's control rows into its controls. Each new object's handle is stored in a member
 * of the App through the pointer to member in its row. Rows carry functions that bind procedures
 * rather than bound procedures, so the tables stay constant and meet an App only while building.
 * The lookups at the end compare labels, exactly first and then ignoring case and surrounding
 * spaces.
 */
#include "app/core/windows.h"
#include "app/core/app.h"

#include <algorithm>
#include <array>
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

namespace {

// Narrows to the 16 bits the toolkit's objects are given. Values outside -32768 to 32767 wrap
// round (32768 becomes -32768), so sizes and limits in the tables must stay within that range.
std::int16_t s16(int v) { return static_cast<std::int16_t>(v); }

}  // namespace

// AddItem is given no object, so it has to follow the CreateObject of the menu it fills; creating
// anything in between would upset that. The items keep the order of the entries.
UiObject* App::menu(const char* title, std::span<const MenuEntry> entries, Procedure notify) {
  UiObject* m = CreateObject(Menu);
  m->label = title;
  for (const MenuEntry& entry : entries) AddItem(entry.label);
  m->notify = notify;
  return m;
}

// Takes mainMenu as it is at this moment, so the main menu must be made before any frame that
// wants it. Without withMainMenu the frame keeps the menu setting that CreateObject gave it.
UiObject* App::frame(const char* title, int x, int y, int width, int height, bool withMainMenu) {
  UiObject* f = CreateObject(Frame);
  f->label = title;
  f->x = s16(x);
  f->y = s16(y);
  f->width = s16(width);
  f->height = s16(height);
  if (withMainMenu) f->menu = mainMenu;
  return f;
}

// The common start of fields, buttons, canvases and settings: creates the object and sets label,
// place and procedure. It is given no parent, so the frame it belongs to follows from the order of
// creation.
UiObject* App::control(int kind, const char* label, int x, int y, Procedure notify) {
  UiObject* c = CreateObject(kind);
  c->label = label;
  c->x = s16(x);
  c->y = s16(y);
  c->notify = notify;
  return c;
}

// Only the number is set here, not a text; valueType tells the toolkit which of the value members
// counts.
UiObject* App::realField(const char* label, int x, int y, int width, Real value, Procedure notify) {
  UiObject* f = control(TextField, label, x, y, notify);
  f->valueType = RealValue;
  f->fieldWidth = s16(width);
  f->realValue = value;
  return f;
}

// All three numbers go through s16, so the largest usable maximum is 32767. The minimum and
// maximum are stored with the field and are not applied to the starting value here: the caller
// must pass one that lies between them.
UiObject* App::intField(const char* label, int x, int y, int width, int value, int minimum, int maximum,
                   Procedure notify) {
  UiObject* f = control(TextField, label, x, y, notify);
  f->valueType = IntegerValue;
  f->fieldWidth = s16(width);
  f->intValue = s16(value);
  f->minInt = s16(minimum);
  f->maxInt = s16(maximum);
  return f;
}

UiObject* App::textField(const char* label, int x, int y, int width, std::string_view text, Procedure notify) {
  UiObject* f = control(TextField, label, x, y, notify);
  f->valueType = TextValue;
  f->fieldWidth = s16(width);
  // Every text field names a file or a mask of files.
  f->maxLength = s16(maxPathLength);
  // Cut to the same limit as maxLength, so a long netlist name given at start-up does not begin
  // longer than the field allows.
  f->text = std::string(text.substr(0, static_cast<std::size_t>(maxPathLength)));
  return f;
}

UiObject* App::button(const char* label, int x, int y, Procedure notify) {
  return control(Button, label, x, y, notify);
}

// Canvases draw light on dark: the two default colours swapped.
UiObject* App::canvas(int x, int y, Procedure paint, Procedure event, UiObject* attachedMenu, bool swapped) {
  // The paint procedure takes the notify place that control fills, and events get a procedure of
  // their own. The label is empty, so a canvas cannot be told from another by name.
  UiObject* c = control(Canvas, "", x, y, paint);
  c->event = event;
  c->menu = attachedMenu;
  // An unswapped canvas keeps the colours CreateObject gave it, as the groups and directory lists
  // do.
  if (swapped) {
    c->foreground = s16(colours.defaultBackground);
    c->background = s16(colours.defaultForeground);
  }
  return c;
}

// Bound as the closing procedure of "MOSFET Parameters". The order matters: both windows have a
// pointer target, and "Netlist File" is opened last, so its file name is the target left in force.
void App::mosfetWindowClosed(UiObject*) {
  OpenWindow(directoryFrame);
  OpenWindow(netlistFrame);
}

// A window's or control's procedure, bound to the program that builds it.
using ProcedureOf = Procedure (*)(App& app);
// Turns a member procedure known at compile time into a plain function that binds it later. A
// constant table can hold the address of on<F>, whereas a Procedure needs an App that does not
// exist yet.
template <auto F>
Procedure on(App& app) {
  return bind<F>(app);
}

// What a text field shows at start-up.
enum class FieldText : std::uint8_t { empty, netlistName, netlistFolderMask };

// One control of a window: where its handle goes, its kind, label and
// position, its kind's values and its procedures.
struct ControlRow {
  // Names a member, not an object. BuildWindows writes the finished control through
  // this->*row.handle, so two rows with one handle would leave only the later control reachable by
  // it.
  UiObject* Windows::*handle = nullptr;
  int kind = Button;
  std::uint8_t valueType = TextValue;
  const char* label = "";
  // The width is used for text fields only; for the other kinds buildControl ignores it.
  int x = 0, y = 0, width = 0;
  Real real = 0;
  // An integer field uses all three: its start value and its two limits. A real field takes its
  // start from real instead.
  int value = 0, minimum = 0, maximum = 0;  // a setting's value, a text window's capacity
  // Unused places stay null and are skipped when the items are added, so a setting has at most
  // three choices unless this array grows.
  std::array<const char*, 3> items{};
  FieldText text = FieldText::empty;
  ProcedureOf notify = nullptr;  // a canvas's paint
  // Used by canvases only, and called without a null test, so every canvas row has to name one.
  ProcedureOf event = nullptr;
  // The member is read when the control is built, so the menu it names must have been made by
  // then. Null means no menu for a canvas; a text window row must name one.
  UiObject* Windows::*menu = nullptr;
  bool swapped = false;
  bool pointerTarget = false;  // the pointer goes to it when the window opens
};

namespace {

// The largest value that passes through s16 unchanged; one more would turn into a negative limit.
constexpr int noMaximum = 32767;

// This and the next helpers fill just the members their kind uses and leave the rest at
// ControlRow's defaults. Being constexpr, they let the tables below be worked out at compile time.
constexpr ControlRow realRow(UiObject* Windows::*handle, const char* label, int x, int y, int width, Real value,
                             ProcedureOf notify = nullptr) {
  ControlRow r;
  r.handle = handle, r.kind = TextField, r.valueType = RealValue, r.label = label, r.x = x, r.y = y;
  r.width = width, r.real = value, r.notify = notify;
  return r;
}

constexpr ControlRow intRow(UiObject* Windows::*handle, const char* label, int x, int y, int width, int value,
                            int minimum, int maximum, ProcedureOf notify = nullptr) {
  ControlRow r;
  r.handle = handle, r.kind = TextField, r.valueType = IntegerValue, r.label = label, r.x = x, r.y = y;
  r.width = width, r.value = value, r.minimum = minimum, r.maximum = maximum, r.notify = notify;
  return r;
}

// Leaves valueType at its default, TextValue, which is what sends buildControl to textField. The
// starting text is only a choice here, as the netlist's name is not known until BuildWindows runs.
constexpr ControlRow textRow(UiObject* Windows::*handle, const char* label, int x, int y, int width, FieldText text,
                             ProcedureOf notify, bool pointerTarget = false) {
  ControlRow r;
  r.handle = handle, r.kind = TextField, r.label = label, r.x = x, r.y = y, r.width = width, r.text = text;
  r.notify = notify, r.pointerTarget = pointerTarget;
  return r;
}

// The starting value counts the items from 1: {"yes", "no"} with 2 starts at "no".
constexpr ControlRow settingRow(UiObject* Windows::*handle, const char* label, int x, int y,
                                std::array<const char*, 3> items, int value, ProcedureOf notify = nullptr) {
  ControlRow r;
  r.handle = handle, r.kind = Setting, r.label = label, r.x = x, r.y = y, r.items = items, r.value = value;
  r.notify = notify;
  return r;
}

constexpr ControlRow buttonRow(UiObject* Windows::*handle, const char* label, int x, int y, ProcedureOf notify) {
  ControlRow r;
  r.handle = handle, r.kind = Button, r.label = label, r.x = x, r.y = y, r.notify = notify;
  return r;
}

// Canvases draw light on dark (swapped): the two default colours exchanged.
constexpr ControlRow canvasRow(UiObject* Windows::*handle, int x, int y, ProcedureOf paint, ProcedureOf event,
                               UiObject* Windows::*menu, bool swapped) {
  ControlRow r;
  r.handle = handle, r.kind = Canvas, r.x = x, r.y = y, r.notify = paint, r.event = event, r.menu = menu;
  r.swapped = swapped;
  return r;
}

// The capacity travels in value, which a text window does not otherwise need. A log row has no
// label, position or procedure of its own.
constexpr ControlRow logRow(UiObject* Windows::*handle, int capacity, UiObject* Windows::*menu) {
  ControlRow r;
  r.handle = handle, r.kind = TextWindow, r.value = capacity, r.menu = menu;
  return r;
}

constexpr ControlRow messagesFrameControls[] = {
    logRow(&Windows::messageLog, 10000, &Windows::messageMenu),
};
constexpr ControlRow mainFrameControls[] = {
    // Its plot menu comes with the first plot (nothing to act on before).
    canvasRow(&Windows::responseCanvas, 0, 0, on<&App::PaintFrequencyResponse>, on<&App::FrequencyResponseEvent>,
              nullptr, true),
};
constexpr ControlRow rootsFrameControls[] = {
    canvasRow(&Windows::rootsCanvas, 0, 0, on<&App::PaintRoots>, on<&App::RootsEvent>, &Windows::plotMenu, true),
};
constexpr ControlRow transientFrameControls[] = {
    canvasRow(&Windows::transientCanvas, 0, 0, on<&App::PlotTransient>, on<&App::TransientEvent>, &Windows::plotMenu,
              true),
};
// Rows lie 15 apart, and the window's height has to leave room for the last one. The gain limits
// have no change procedure, unlike the values that go to frequencyParameterChanged, so editing
// them alone notifies nobody.
constexpr ControlRow frequencyFrameControls[] = {
    realRow(&Windows::minFrequencyField, "Minimum frequency", 0, 0, 20, 0.2L, on<&App::frequencyParameterChanged>),
    realRow(&Windows::maxFrequencyField, "Maximum frequency", 0, 15, 20, 5, on<&App::frequencyParameterChanged>),
    realRow(&Windows::minGainField, "Minimum gain", 0, 30, 20, -80),
    realRow(&Windows::maxGainField, "Maximum gain", 0, 45, 20, 10),
    settingRow(&Windows::scaleSetting, "Scale", 0, 60, {"log", "linear"}, 1, on<&App::frequencyParameterChanged>),
    settingRow(&Windows::frequencyUnitSetting, "Frequency unit", 0, 75, {"rad/s", "Hertz"}, 1,
               on<&App::frequencyParameterChanged>),
    intRow(&Windows::segmentsField, "Segments", 0, 90, 7, 79, 1, 400, on<&App::frequencyParameterChanged>),
    buttonRow(&Windows::frequencyPlotButton, "Plot", 0, 105, on<&App::plotFrequencyAction>),
};
// Both buttons are bound to the same procedure, so a change to PlotSpectrum affects "List" as well
// as "Plot".
constexpr ControlRow spectrumFrameControls[] = {
    realRow(&Windows::inputFrequencyField, "Input frequency", 0, 0, 20, 1),
    buttonRow(&Windows::spectrumPlotButton, "Plot", 0, 15, on<&App::PlotSpectrum>),
    buttonRow(&Windows::spectrumListButton, "List", 42, 15, on<&App::PlotSpectrum>),
};
// The limit of 400 phase steps is only what the row starts with; BuildWindows replaces it once the
// field exists. The voltage limits and the "Plot" setting have no change procedure.
constexpr ControlRow transientParametersFrameControls[] = {
    realRow(&Windows::minVoltageField, "Minimum voltage", 0, 0, 20, -1),
    realRow(&Windows::maxVoltageField, "Maximum voltage", 0, 15, 20, 3),
    intRow(&Windows::phaseStepsField, "Phase steps", 0, 30, 7, 79, 1, 400, on<&App::transientParameterChanged>),
    settingRow(&Windows::inputSetting, "Input", 0, 45, {"step", "impulse", "sinusoid"}, 1,
               on<&App::transientParameterChanged>),
    settingRow(&Windows::transientPlotSetting, "Plot", 216, 45, {"yes", "no"}, 1),
    realRow(&Windows::amplitudeField, "Amplitude (A)", 0, 60, 20, 1, on<&App::transientParameterChanged>),
    realRow(&Windows::sinFrequencyField, "Sin freq. (Hz)", 0, 75, 20, 0.1L, on<&App::transientParameterChanged>),
    realRow(&Windows::sinPhaseField, "Sin phase", 0, 90, 20, 0, on<&App::transientParameterChanged>),
    buttonRow(&Windows::transientPlotButton, "Plot", 0, 105, on<&App::transientPlotAction>),
};
// The tolerances and the starting approximation report their changes; the three values that place
// the plot do not.
constexpr ControlRow rootsParametersFrameControls[] = {
    realRow(&Windows::errorToleranceField, "Error tolerance", 0, 0, 20, 1e-11L, on<&App::rootParameterChanged>),
    realRow(&Windows::magnitudeToleranceField, "Magnitude tol. ", 0, 15, 20, 1e-11L, on<&App::rootParameterChanged>),
    realRow(&Windows::realApproxField, "Real approx.", 0, 30, 20, 0.9L, on<&App::rootParameterChanged>),
    realRow(&Windows::imagApproxField, "Imag approx.", 0, 45, 20, 0.1L, on<&App::rootParameterChanged>),
    realRow(&Windows::plotRealMinField, "Plot real minimum", 0, 60, 20, -2),
    realRow(&Windows::plotImagMinField, "Plot imag minimum", 0, 75, 20, -2),
    realRow(&Windows::plotHeightField, "Plot height", 0, 90, 20, 4),
    buttonRow(&Windows::rootsListButton, "List", 0, 105, on<&App::listRootsAction>),
    buttonRow(&Windows::rootsPlotButton, "Plot", 45, 105, on<&App::plotRootsAction>),
};
// The file name is the pointer's target when the window opens. Phases are limited to 1 to 16,
// starting at 2.
constexpr ControlRow netlistFrameControls[] = {
    textRow(&Windows::netlistNameField, "Filename", 0, 0, 21, FieldText::netlistName, nullptr, true),
    intRow(&Windows::phasesField, "Number of phases", 0, 15, 7, 2, 1, 16),
    buttonRow(&Windows::readButton, "Read", 204, 15, on<&App::readNetlistAction>),
};
// Not all fields here report to the same procedure: sampling frequency and output sampling go to
// frequencyParameterChanged, as the frequency window's values do, while the sensitivity output has
// one of its own.
constexpr ControlRow analysisFrameControls[] = {
    // Used as a slot number, so values below 1 are refused like any value
    // outside a field's limits.
    intRow(&Windows::sensitivityOutputField, "Output node for sensitivity", 0, 0, 7, 1, 1, noMaximum,
           on<&App::sensitivityOutputChanged>),
    realRow(&Windows::radiusField, "Interpolation circle radius", 0, 15, 7, 1.1L, on<&App::analysisParameterChanged>),
    realRow(&Windows::dispersionField, "Polynomial dispersion factor", 0, 30, 7, 1000000,
            on<&App::analysisParameterChanged>),
    realRow(&Windows::minNonZeroField, "Minimum non zero value", 0, 45, 7, 1e-10L, on<&App::analysisParameterChanged>),
    intRow(&Windows::complexityField, "Estimated complexity order", 0, 60, 7, 0, 0, noMaximum,
           on<&App::analysisParameterChanged>),
    realRow(&Windows::samplingFrequencyField, "Sampling frequency (Hz)", 0, 75, 13, 1,
            on<&App::frequencyParameterChanged>),
    settingRow(&Windows::outputSamplingSetting, "Output sampling", 0, 90, {"S/H", "impulse"}, 1,
               on<&App::frequencyParameterChanged>),
    buttonRow(&Windows::analyzeButton, "Analyze", 0, 105, on<&App::analyzeAction>),
};
// "Type" starts at 2, "Global". The phase fields accept any number from 1 up, since the limit in
// the row is not tied to the number of phases in the netlist window.
constexpr ControlRow numeratorFrameControls[] = {
    intRow(&Windows::outputNodeField, "Output node", 0, 0, 7, 1, 1, noMaximum, on<&App::numeratorParameterChanged>),
    settingRow(&Windows::typeSetting, "Type", 0, 15, {"Partial", "Global"}, 2, on<&App::numeratorParameterChanged>),
    intRow(&Windows::inputPhaseField, "Partial numerator input phase ", 0, 30, 7, 1, 1, noMaximum,
           on<&App::numeratorParameterChanged>),
    intRow(&Windows::outputPhaseField, "Partial numerator output phase", 0, 45, 7, 1, 1, noMaximum,
           on<&App::numeratorParameterChanged>),
    settingRow(&Windows::networkSetting, "Network", 0, 60, {"normal", "adjoint"}, 1,
               on<&App::numeratorParameterChanged>),
    buttonRow(&Windows::numeratorListButton, "List", 0, 75, on<&App::listAction>),
};
// Starts with the analysis off: 2 is "no". "Deviation" reports to frequencyParameterChanged,
// though it stands in another window than the frequency values. The groups canvas below is drawn
// in the ordinary, unswapped colours.
constexpr ControlRow sensitivityFrameControls[] = {
    settingRow(&Windows::doSensitivitySetting, "Do sensitivity analysis", 0, 0, {"yes", "no"}, 2,
               on<&App::sensitivityChoiceChanged>),
    settingRow(&Windows::deviationSetting, "Deviation", 0, 15, {"statistic", "deterministic"}, 1,
               on<&App::frequencyParameterChanged>),
    realRow(&Windows::variabilityField, "Variability", 0, 30, 7, 0.05L),
    buttonRow(&Windows::groupReadButton, "Read", 273, 0, on<&App::readGroupsAction>),
    buttonRow(&Windows::groupWriteButton, "Write", 265, 15, on<&App::writeGroupsAction>),
    canvasRow(&Windows::groupsCanvas, 0, 45, on<&App::PaintGroups>, on<&App::GroupsEvent>, nullptr, false),
};
constexpr ControlRow reportFrameControls[] = {
    textRow(&Windows::reportNameField, "Filename", 0, 0, 21, FieldText::empty, nullptr),
    buttonRow(&Windows::reportOpenButton, "Open", 0, 15, on<&App::openReportAction>),
};
constexpr ControlRow exportFrameControls[] = {
    textRow(&Windows::exportNameField, "Filename", 0, 0, 21, FieldText::empty, nullptr),
    buttonRow(&Windows::exportWriteButton, "Write", 0, 15, on<&App::exportWriteAction>),
};
constexpr ControlRow directoryFrameControls[] = {
    // It lists the folder of a netlist named with a path (as run from the
    // source tree with examples/NAME.net).
    textRow(&Windows::maskField, "Mask", 0, 0, 24, FieldText::netlistFolderMask, on<&App::maskChanged>, true),
    canvasRow(&Windows::directoryCanvas, 0, 15, on<&App::PaintDirectory>, on<&App::DirectoryEvent>, nullptr, false),
};
// Both mode settings start at their first item. Every row reports to mosfetParameterChanged, so a
// new row that affects the devices should name it too.
constexpr ControlRow mosfetFrameControls[] = {
    settingRow(&Windows::cgsModeSetting, "Cgs,Cgd", 0, 0, {"1,0", "proportional to Gm"}, 1,
               on<&App::mosfetParameterChanged>),
    realRow(&Windows::cgsField, "Cgs for Gm=1", 0, 15, 6, 1, on<&App::mosfetParameterChanged>),
    realRow(&Windows::cgdField, "Cgd for Gm=1", 0, 30, 6, 0.01L, on<&App::mosfetParameterChanged>),
    settingRow(&Windows::gdsModeSetting, "Gds", 0, 45, {"as read", "proportional to Gm"}, 1,
               on<&App::mosfetParameterChanged>),
    realRow(&Windows::gdsField, "Gds for Gm=1", 0, 60, 6, 0.01L, on<&App::mosfetParameterChanged>),
};
// The node and phase limits come from maxSlots and maxPhases, so they follow those constants.
// "Density" is the one value without a change procedure: choosing another unit notifies nobody.
constexpr ControlRow noiseFrameControls[] = {
    realRow(&Windows::temperatureField, "Temperature (K)", 0, 0, 20, 300, on<&App::noiseParameterChanged>),
    realRow(&Windows::onResistanceField, "Switch on-resistance", 0, 15, 20, 100, on<&App::noiseParameterChanged>),
    realRow(&Windows::gammaField, "Channel noise factor", 0, 30, 20, 2.0L / 3, on<&App::noiseParameterChanged>),
    intRow(&Windows::noiseNodeField, "Output node", 0, 45, 7, 1, 1, maxSlots, on<&App::noiseParameterChanged>),
    intRow(&Windows::noisePhaseField, "Output phase", 160, 45, 3, 1, 1, maxPhases, on<&App::noiseParameterChanged>),
    realRow(&Windows::bandMinimumField, "Band minimum (Hz)", 0, 60, 20, 0, on<&App::noiseParameterChanged>),
    realRow(&Windows::bandMaximumField, "Band maximum (Hz)", 0, 75, 20, 0.5L, on<&App::noiseParameterChanged>),
    settingRow(&Windows::noiseOutputSetting, "Output", 0, 90, {"sampled", "S/H"}, 1, on<&App::noiseParameterChanged>),
    settingRow(&Windows::noiseDensitySetting, "Density", 0, 105, {"dB re 1 V2/Hz", "nV/rtHz"}, 1),
    buttonRow(&Windows::noiseListButton, "List", 0, 120, on<&App::noiseListAction>),
    buttonRow(&Windows::noisePlotButton, "Plot", 42, 120, on<&App::noisePlotAction>),
};

// A window's extent: fixed, the screen's, or what is left below "Netlist File".
constexpr int screenExtent = -1;
// The markers are negative so that they cannot be taken for a real size. This one is understood
// for a height only; as a width it would be passed on as -2.
constexpr int restBelowNetlist = -2;

// One window with its controls. The controls are a span over one of the arrays above, which have
// static storage, so the view stays valid for the whole run.
struct WindowRow {
  UiObject* Windows::*handle;
  const char* title;
  int x, y, width, height;
  int minHeight;  // 0: the toolkit's
  bool withMainMenu, closable;
  ProcedureOf closed;
  std::span<const ControlRow> controls;
};

// Every window in the order the user interface is laid out.
constexpr WindowRow windowTable[] = {
    // Display windows.
    {&Windows::messagesFrame, "Messages", 320, 0, 319, 239, 0, true, true, nullptr, messagesFrameControls},
    {&Windows::mainFrame, "KOLP", 0, 0, screenExtent, screenExtent, 0, true, false, nullptr, mainFrameControls},
    {&Windows::rootsFrame, "Poles and Zeros", 0, 240, 319, 239, 0, true, true, nullptr, rootsFrameControls},
    {&Windows::transientFrame, "Transient Response", 320, 240, 319, 239, 0, true, true, nullptr,
     transientFrameControls},
    // Parameter windows.
    {&Windows::frequencyFrame, "Frequency Response Parameters", 100, 100, 319, 144, 0, true, true, nullptr,
     frequencyFrameControls},
    {&Windows::spectrumFrame, "Spectrum Parameters", 150, 150, 319, 55, 55, true, true, nullptr, spectrumFrameControls},
    {&Windows::transientParametersFrame, "Transient Response Parameters", 200, 200, 319, 144, 0, true, true, nullptr,
     transientParametersFrameControls},
    {&Windows::rootsParametersFrame, "Poles and Zeros Parameters", 300, 300, 319, 144, 0, true, true, nullptr,
     rootsParametersFrameControls},
    {&Windows::netlistFrame, "Netlist File", 6, 23, 255, 55, 55, true, true, nullptr, netlistFrameControls},
    {&Windows::analysisFrame, "Analysis and Sampling Parameters", 0, 0, 319, 144, 0, true, true, nullptr,
     analysisFrameControls},
    {&Windows::numeratorFrame, "Numerator Parameters", 0, 0, 319, 115, 0, true, true, nullptr, numeratorFrameControls},
    {&Windows::sensitivityFrame, "Sensitivity Analysis Parameters", 0, 0, 319, 239, 0, true, true, nullptr,
     sensitivityFrameControls},
    {&Windows::reportFrame, "Report File", 100, 100, 255, 60, 60, false, true, nullptr, reportFrameControls},
    {&Windows::exportFrame, "Export File", 100, 100, 255, 60, 60, false, true, nullptr, exportFrameControls},
    // Below "Netlist File" on every screen: on a small one it is shorter
    // rather than pushed up behind it.
    {&Windows::directoryFrame, "Directory", 6, 79, 255, restBelowNetlist, 0, true, true, nullptr,
     directoryFrameControls},
    {&Windows::mosfetFrame, "MOSFET Parameters", 64, 63, 255, 101, 55, true, true, on<&App::mosfetWindowClosed>,
     mosfetFrameControls},
    {&Windows::noiseFrame, "Noise Parameters", 250, 120, 319, 174, 55, true, true, nullptr, noiseFrameControls},
};

}  // namespace

// Makes the control of one row and returns it for the caller to store. The kind picks the builder,
// and a kind without a case of its own becomes a button.
UiObject* App::buildControl(const ControlRow& row, const std::string& netlistName) {
  // A row without a procedure gives an empty Procedure; the null test is needed because row.notify
  // is itself a function to be called.
  const Procedure notify = row.notify != nullptr ? row.notify(*this) : Procedure{};
  UiObject* c = nullptr;
  switch (row.kind) {
    case TextField:
      if (row.valueType == RealValue) {
        c = realField(row.label, row.x, row.y, row.width, row.real, notify);
      } else if (row.valueType == IntegerValue) {
        c = intField(row.label, row.x, row.y, row.width, row.value, row.minimum, row.maximum, notify);
      } else {
        // It lists the folder of a netlist named with a path (as run from
        // the source tree with examples/NAME.net).
        const std::size_t folderEnd = netlistName.find_last_of("/\\");
        const std::string folder =
            folderEnd == std::string::npos ? std::string() : netlistName.substr(0, folderEnd + 1);
        const std::string text = row.text == FieldText::netlistName         ? netlistName
                                 : row.text == FieldText::netlistFolderMask ? folder + "*.net"
                                                                            : std::string();
        c = textField(row.label, row.x, row.y, row.width, text, notify);
      }
      break;
    case Setting:
      c = control(Setting, row.label, row.x, row.y, notify);
      // AddItem goes to the object just created, so the items are added before anything else is
      // made. A two-item setting leaves the third place null, and adding that would be wrong.
      for (const char* item : row.items)
        if (item != nullptr) AddItem(item);
      c->value = s16(row.value);
      break;
    case Canvas:
      c = canvas(row.x, row.y, notify, row.event(*this), row.menu != nullptr ? this->*row.menu : nullptr, row.swapped);
      break;
    case TextWindow:
      // The capacity is not an argument of CreateObject, so it is set as the toolkit's default
      // beforehand. It stays set afterwards, for any text window made later without its own value.
      toolkit.defaultCapacity = row.value;
      c = CreateObject(TextWindow);
      c->menu = this->*row.menu;
      break;
    default:
      c = button(row.label, row.x, row.y, notify);
      break;
  }
  // Takes no object either, so it must come after this control is created and before the next one.
  if (row.pointerTarget) SetPointerTarget();
  return c;
}

// Rebuilds the whole set of objects, so handles kept from an earlier call must not be used after
// it. largestX and largestY stand in for the sizes marked screenExtent.
void App::BuildWindows(const std::string& netlistName, int largestX, int largestY) {
  ResetObjects();

  // Menus come before windows because frames and canvases copy the handles mainMenu, plotMenu and
  // messageMenu while they are built. Built later, the windows would get whatever those members
  // held before.
  mainMenu = menu("Main menu:", mainMenuEntries, bind<&App::mainMenuNotify>(*this));
  mainMenu->value = 6;
  plotMenu = menu("Plot menu:", plotMenuEntries, bind<&App::plotMenuNotify>(*this));
  messageMenu = menu("Msg menu", messageMenuEntries, bind<&App::messageMenuNotify>(*this));

  for (const WindowRow& w : windowTable) {
    // For the directory window, 80 is taken off the largest y and the result kept between 60 and
    // 159. A largest y of 199 gives 119, which from y = 79 ends at 198; a largest y of 479 would
    // give 399 and is cut to 159.
    const int width = w.width == screenExtent ? largestX : w.width;
    const int height = w.height == screenExtent       ? largestY
                       : w.height == restBelowNetlist ? std::clamp(largestY - 80, 60, 159)
                                                      : w.height;
    UiObject* f = frame(w.title, w.x, w.y, width, height, w.withMainMenu);
    // Stored before the controls are built. The frame has to be created right before its own
    // controls, because no call tells a control which window it belongs to.
    this->*w.handle = f;
    if (w.minHeight != 0) f->minHeight = s16(w.minHeight);
    f->closable = w.closable;
    // For a frame, notify is the procedure for closing. Frames without one keep what CreateObject
    // set.
    if (w.closed != nullptr) f->notify = w.closed(*this);
    for (const ControlRow& row : w.controls) this->*row.handle = buildControl(row, netlistName);
  }
  // The last width set while the windows were built stays the default.
  toolkit.defaultFieldWidth = 7;
  // Replaces the 400 from the table, and must therefore come after the loop that creates the
  // field. The note that explains the limit is added only when realModeMemory is set.
  phaseStepsField->maxInt = maxLongTransientSteps;
  if (realModeMemory)
    phaseStepsField->rangeNote = std::string(programName) + " holds the samples of at most " +
                                 std::to_string(maxLongTransientSteps) +
                                 " steps in its 480 KiB heap; kolp takes up to " + std::to_string(kolpTransientSteps);

  BuildHelpWindow(largestX, largestY);
}

namespace {
// A name as a script may write it: surrounding spaces dropped, lower case.
std::string looseName(std::string_view name) {
  // A name of nothing but spaces becomes empty, the same as an empty name. Spaces inside a name
  // are kept, and only the letters A to Z are lowered.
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
  // Remembers the first loose match but keeps looking, since an exact one may follow. With "plot"
  // before "Plot", asking for "Plot" gives the second, while "PLOT" gives the first. Null means
  // that neither kind of match was found.
  UiObject* nearly = nullptr;
  for (UiObject* o : candidates) {
    if (o->label == name) return o;
    if (nearly == nullptr && looseName(o->label) == loose) nearly = o;
  }
  return nearly;
}
}  // namespace

// The pointers are borrowed: the toolkit's list owns the objects. Their order is the list's order,
// which decides between several loose matches.
std::vector<UiObject*> App::objectsOfKind(int kind) {
  std::vector<UiObject*> found;
  for (const auto& object : AllObjects())
    if (object->kind == kind) found.push_back(object.get());
  return found;
}

// Follows the chain that starts after the frame. A null frame gives an empty list, so a failed
// window search can be passed straight in; a negative kind accepts controls of every kind.
std::vector<UiObject*> controlsOf(UiObject* frame, int kind) {
  std::vector<UiObject*> found;
  if (frame == nullptr) return found;
  for (UiObject* c = frame->next; c != nullptr; c = c->next)
    if (kind < 0 || c->kind == kind) found.push_back(c);
  return found;
}

bool sameName(std::string_view a, std::string_view b) { return a == b || looseName(a) == looseName(b); }

// Returns null for an unknown title, so callers test the result before using it, as stateCommand
// and memoryCommand do.
UiObject* App::findWindow(std::string_view title) { return findNamed(title, objectsOfKind(Frame)); }

// Thanks to the loose match, a label stored with a space at its end, such as "Magnitude tol. ", is
// found without it. If labels repeat in a window, the first of the wanted kind wins.
UiObject* findControl(UiObject* frame, std::string_view label, int kind) {
  return findNamed(label, controlsOf(frame, kind));
}

UiObject* App::findMenu(std::string_view title) { return findNamed(title, objectsOfKind(Menu)); }

// Items count from 1, as in a setting's value, which leaves 0 free to mean not found. An exact
// match wins over an earlier loose one, as in findNamed.
int findItem(const UiObject* object, std::string_view item) {
  int nearly = 0;
  for (int i = 1; i <= object->itemCount; ++i) {
    if (object->item(i) == item) return i;
    if (nearly == 0 && sameName(object->item(i), item)) nearly = i;
  }
  return nearly;
}
