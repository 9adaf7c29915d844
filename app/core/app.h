#pragma once
// The program as one object: its session, its windows, the state of its
// plots and of the script runner, and every procedure that works on them.
// main owns one; a test may run several side by side.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/analysis/actions.h"
#include "app/circuit/actions.h"
#include "platform/process.h"
#include "app/core/help.h"
#include "app/core/log.h"
#include "app/core/menus.h"
#include "app/core/params.h"
#include "app/core/program.h"
#include "app/core/script.h"
#include "app/core/session.h"
#include "app/core/windows.h"
#include "app/noise/noise_actions.h"
#include "app/reports/actions.h"
#include "app/reports/directory.h"
#include "app/reports/export_actions.h"
#include "app/responses/actions.h"
#include "app/responses/frequency_plot.h"
#include "app/responses/groups_canvas.h"
#include "app/responses/plot_frame.h"
#include "app/responses/plot_frame_legend.h"
#include "app/responses/plot_frame_text.h"
#include "app/responses/program.h"
#include "app/responses/transient_actions.h"
#include "app/responses/transient_plot.h"
#include "app/roots/actions.h"
#include "app/roots/display.h"
#include "engine/analysis/interpolation.h"
#include "engine/circuit/reader.h"
#include "engine/reports/group_file.h"
#include "engine/reports/references.h"
#include "engine/responses/measure.h"
#include "engine/reports/report_file.h"
#include "engine/session.h"
#include "platform/memory.h"
#include "ui/colours.h"
#include "ui/context.h"

// The platform's heap budget as the engine sees it.
class PlatformMemory final : public MemoryBudget {
 public:
  explicit PlatformMemory(Heap& heap) : heap_(heap) {}
  std::int32_t totalFree() const override { return heap_.memoryTotalFree(); }
  std::int32_t largestFree() const override { return heap_.memoryLargestFree(); }
  bool obtain(std::int64_t bytes) override { return heap_.memoryObtain(bytes); }
  void release(std::int64_t bytes) override { heap_.memoryRelease(bytes); }

 private:
  Heap& heap_;
};

// A script command and whether it acts on the screen directly.
struct RegisteredCommand {
  ScriptCommand run;
  bool actsDirectly = true;
};

// The functions drawn since the frequency canvas was last cleared, oldest
// first: with retainOldPlot each new one is drawn in the next line look.
struct PlotLayer {
  std::string circuitName, label;
};

// The values of the spectrum's lines, written once every line is drawn so
// that no line crosses a label.
struct PendingLabel {
  int column = 0, row = 0;
  Real frequency = 0, gain = 0, phase = 0;
};

// The legend on the screen and the picture under it, kept while the heap
// budget allows so that the legend can be taken off a plot that is not
// cleared (retainOldPlot).
struct LegendUnder {
  bool onScreen = false;
  LegendBox box;
  std::vector<std::uint8_t> image;
  std::int64_t bytes = 0;
};

// The limits as the frequency plot's keys read them. Their arithmetic stays
// within the reals for limits the fields hold.
struct KeyLimits {
  Real fmin, fmax, gmin, gmax;
  bool arithmetic;
  bool logarithmic;
};

// How the transient samples are drawn, read once when a plot starts.
struct StepStyle {
  bool inputShown = true;
  bool outputStaircase = true;
};

// What "Save in report" of the plot menu saves.
enum PendingContent { FrequencyContent = 0, TransientContent = 1, MessagesContent = 2, NoiseContent = 3 };
// The plot the menu was called on: the window in front.
enum class PlotInFront { Frequency, Transient, Other };

struct ControlRow;

class App : public UiContext, public Windows {
 public:
  App() = default;
  // A scratch directory of a script goes with the program.
  ~App() { removeScratchDirectory(); }
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The session and its parts under the names the program uses for them.
  PlatformMemory platformMemory{*this};
  ReportChannel programReport;
  Session programSession{platformMemory};
  Circuit& circuit = programSession.circuit;  // meaningful while flags.netlistRead
  PolynomialStore& store = programSession.store;
  RootSet& poles = programSession.poles;
  RootSet& zeros = programSession.zeros;
  int& computedCount = programSession.sweep.computedCount;
  int& pointIndex = programSession.sweep.pointIndex;
  bool& deviationsShown = programSession.sweep.deviationsShown;
  ResponseArray& frequencyValues = programSession.sweep.frequencyValues;
  ResponseArray& gainValues = programSession.sweep.gainValues;
  ResponseArray& phaseValues = programSession.sweep.phaseValues;
  ResponseArray& gainDeviations = programSession.sweep.gainDeviations;
  ResponseArray& phaseDeviations = programSession.sweep.phaseDeviations;
  TransientState& transient = programSession.transient;
  ResponseArray& timeSamples = programSession.transient.timeSamples;
  ResponseArray& inputSamples = programSession.transient.inputSamples;
  ResponseArray& outputSamples = programSession.transient.outputSamples;
  std::vector<FrequencyReference>& frequencyReferences = programSession.references.frequency;
  std::vector<TransientReference>& transientReferences = programSession.references.transient;

  ValidityFlags flags;
  // The screen's vertical aspect factor over its horizontal one, read once
  // at start-up: the poles-and-zeros plot keeps one unit equally long both ways.
  Real screenAspect = 1;

  // The message log.
  std::function<void(std::string_view)> logObserver;
  std::function<void()> fatalHandler;
  bool scriptFatalErrorsReturn = false;
  // The help window shows the keys of this window.
  UiObject* shownFor = nullptr;

  // The script runner.
  bool inScriptMode = false;
  bool strictMode = false;
  bool fileFault = false;
  // The log line being echoed, up to its line end.
  std::string echoedLine;
  std::vector<std::string> scriptLines;
  std::size_t nextScriptLine = 0;
  bool scriptEnded = false;
  std::map<std::string, RegisteredCommand> scriptCommands;
  // Set while a pop-up menu is being dismissed with the middle button.
  bool releaseMiddleButton = false;
  // The pointer state queued by the toolkit commands.
  bool queuedKnown = false;
  int queuedX = 0, queuedY = 0, queuedButtons = 0;
  std::int64_t heldBytes = 0;
  std::string scratchDirectory;
  // Tests replace the key query of the computations (empty: KeyWaiting).
  std::function<bool()> programKeyQuery;

  // The frequency response plot.
  FrequencyPlotScales frequencyScales;
  bool retainOldPlot = false;
  bool phaseShown = true;
  int cursorColumn = -100;  // column of the cursor line on screen; -100: none
  RubberBand rubberBand;
  PlotColourTable savedColours = defaultPlotColours;
  std::vector<PlotLayer> plotLayers;
  std::size_t currentLayer = 0;
  bool spectrumDrawn = false;
  bool deviationsDrawn = false;  // by a paint since the canvas was cleared
  std::vector<PendingLabel> pendingLabels;
  // Where the look of each curve (its gains array; gain or phase) has got to.
  // (The deviation curves are kept under their arrays, true for the + curve.)
  std::map<std::pair<const ResponseArray*, bool>, PatternPen> frequencyCurvePens;
  LegendUnder legendUnder;
  // Draws one segment of a curve as soon as its point is known (empty: no plot).
  SegmentHook frequencySegmentHook;
  // Draws one spectrum component in plot mode (empty: no plot).
  SpectrumHook spectrumComponentHook;
  // Point under the cursor of the frequency response plot.
  int cursorIndex = 0;

  // Every plot: the grid, and what each canvas shows (its record).
  bool gridOn = true;
  std::map<const UiObject*, CanvasRecord> canvasRecords;
  // The letter the group canvas gives to elements selected with the pointer.
  char currentGroupLetter = '*';
  int groupColumns = 1;
  RootsPlotState rootsPlot;
  TransientPlotState transientPlot;
  // Where the look of each transient curve (by its array) has got to; the
  // first step starts it afresh.
  std::map<const ResponseArray*, PatternPen> curvePens;

  // Reports, exports and the directory.
  PendingContent pendingContent = FrequencyContent;
  ExportKind pendingKind = ExportKind::Response;
  std::string readNetlistPath;
  int directoryColumns = 1;
  int lastListed = -1;

  // noise/noise_actions
  void noiseParameterChanged(UiObject*);
  void noiseListAction(UiObject*);
  void noisePlotAction(UiObject*);
  // The settings as the controls hold them now.
  NoiseSettings programNoiseSettings();
  // The noise analysis for the current controls (recomputed when a control
  // changed); false after its refusal in the log.
  bool currentNoise();
  // The frequencies of the "Frequency Response Parameters" grid, in Hz.
  std::vector<Real> noiseGridHertz();
  // The densities on that grid; false after a refusal in the log.
  bool currentNoiseDensities();
  // The lines of the noise listing (the log's and the report's).
  std::vector<std::string> noiseListing();
  // Appends them to the open report as the "Noise" table.
  void writeNoiseReport(const std::vector<std::string>& lines);
  // The export table of the densities on the grid.
  std::optional<ExportTable> noiseExportTable();
  // The noise plot on the frequency canvas: the density over the grid of the
  // "Frequency Response Parameters" with a cursor readout (left and right
  // arrows, the middle button). The canvas shows it until the frequency
  // response is plotted again.
  void drawNoisePlot(UiObject* canvas);
  void PaintNoise(UiObject* canvas);
  void NoiseEvent(UiObject* canvas);
  bool noisePlotShown();
  // Gives the canvas back to the frequency response.
  void releaseNoiseCanvas();

  // circuit/actions
  // "Read" of the "Netlist File" window.
  void readNetlistAction(UiObject*);
  // The file the circuit in memory was read from ("" when none is loaded).
  const std::string& loadedNetlistFile();

  // roots/actions
  // "List" and "Plot" of the "Poles and Zeros Parameters" window.
  void listRootsAction(UiObject*);
  void plotRootsAction(UiObject*);
  // Paint and event procedures of the "Poles and Zeros" canvas. A paint asked
  // by anything but the canvas itself (the "Plot" button, a key, the band)
  // says why it draws nothing.
  void PaintRoots(UiObject*);
  void RootsEvent(UiObject*);

  // roots/display

  // reports/actions
  // "Open" of the "Report File" window.
  void openReportAction(UiObject*);
  // The message menu's "Save in report".
  void saveLogInReport();
  // Closes the report file when one is open (end of the program, fatal errors).
  void closeReportFileIfOpen();
  // "Read" and "Write" of the "Sensitivity Analysis Parameters" window.
  void readGroupsAction(UiObject*);
  void writeGroupsAction(UiObject*);

  // reports/directory
  void PaintDirectory(UiObject*);
  void DirectoryEvent(UiObject*);
  void maskChanged(UiObject*);

  // reports/export_actions
  // The table of the plot window nearest the front: the frequency response
  // for the main window, the transient and the roots for their windows (the
  // polynomials only when no plot window is open).
  ExportKind exportKindOfFrontWindow();
  // The table as it is now; nothing when it is not computed for the current
  // parameters.
  std::optional<ExportTable> exportTableOf(ExportKind kind);
  // Writes the table to the file, in the format its extension names, and
  // reports in the log: "<Title> exported to file <name>", or a refusal.
  void exportTable(ExportKind kind, const std::string& path);
  // Plot menu "export table": proposes a file name in the "Export File"
  // window, whose "Write" button exports.
  void exportFromPlotMenu();
  void exportWriteAction(UiObject*);

  // responses/actions
  // The main window's canvas: the frequency response plot.
  void PaintFrequencyResponse(UiObject*);
  void FrequencyResponseEvent(UiObject*);
  // "Plot" of the "Frequency Response Parameters" window.
  void plotFrequencyAction(UiObject*);
  // "Plot" and "List" of the "Spectrum Parameters" window (the button tells
  // the mode).
  void PlotSpectrum(UiObject*);
  // Notify of "Do sensitivity analysis".
  void sensitivityChoiceChanged(UiObject*);
  // "Deviation": clears the frequency response.
  void deviationChanged(UiObject*);
  // The element-group canvas of the "Sensitivity Analysis Parameters" window.
  void PaintGroups(UiObject*);
  void GroupsEvent(UiObject*);

  // responses/frequency_plot
  // Pixel positions by the scales of the last paint.
  int pointColumn(int index);
  int frequencyColumn(Real f);
  int gainRow(Real gain);  // limited to rows 18 .. bottom
  int phaseRow(Real phase);
  // The segment from point index - 1 to point index of a curve.
  void drawFrequencySegment(const Segment& segment);
  // A component of the output spectrum: a line up to its gain; its values are
  // written by spectrumComponentsEnd, after every line.
  void drawSpectrumComponent(const SpectrumComponent& component);
  // The cursor line at cursorIndex and the readout above the plot.
  void frequencyCursorUpdate();
  // PaintFrequencyResponse telling whether it drew: false when it refused (no
  // analysis, a sampling frequency that is not positive, or a frequency or
  // gain range that is empty, reversed or not finite), with nothing changed.
  bool drawFrequencyResponse(UiObject* object);
  // Around the output spectrum's components: the legend goes off; at the end
  // the lines' values are written beside them, clear of each other, and the
  // legend comes back on top.
  void spectrumComponentsBegin();
  void spectrumComponentsEnd();

  // responses/plot_frame
  // titleTail: characters the caller writes after the title, which the
  // title leaves room for when it has to be shortened. xUnit is written once
  // at the right end of the x labels, yUnit above the y labels (row unitRow).
  void DrawPlotFrame(UiObject* canvas, Real xMin, Real xMax, Real yMin, Real yMax, int right, int bottom,
                     bool logarithmic, int titleTail = 0, const std::string& xUnit = "",
                     const std::string& yUnit = "");
  void redrawAxisUnits(const UiObject* canvas);
  CanvasRecord& canvasRecord(const UiObject* canvas);
  // A mark on the plot, at column 42 of markRow, in plotColours[0]: how an
  // interrupted computation is told on the canvas.
  void drawPlotMark(const UiObject* canvas, const std::string& text);
  // Records a readout written at column x of a canvas `width` pixels wide.
  void recordReadout(const UiObject* canvas, const std::string& text, int x, int width);

  // responses/plot_frame_legend
  // A reference in the legend: by its function ("ref 2" when it has none),
  // with its netlist when that is not the one read now.
  std::string referenceName(const std::string& label, const std::string& circuitName, int number);

  // responses/program
  SweepSettings programSweepSettings();
  // The spectrum of the current numerator at "Input frequency".
  SpectrumSettings programSpectrumSettings();
  // "* Invalid sampling frequency" (unless quiet) when "Sampling frequency
  // (Hz)" is not positive, below the smallest normal double or beyond the
  // largest (the extended builds hold more).
  bool samplingFrequencyUsable(bool quiet = false);
  // "* Invalid minimum frequency" or "* Invalid maximum frequency" (unless
  // quiet) for a magnitude beyond the largest double, or beyond the sampling
  // frequency times a millionth of the arithmetic's largest value.
  bool frequencyRangeUsable(bool quiet = false);
  // From "Do sensitivity analysis", "Network" and the two output nodes.
  bool computeDeviationsShown();
  // The sensitivity listing at point index of the last sweep (the cursor's).
  void listSensitivitiesAtPoint(int index);
  // Whether any element of the circuit varies in the sensitivity analysis.
  bool anyElementSelected();

  // responses/transient_actions
  // The "Transient Response" canvas and the "Plot" button of its parameters.
  void PlotTransient(UiObject*);
  void TransientEvent(UiObject*);
  void transientPlotAction(UiObject*);
  // PlotTransient with the key query it asks after every sample (the program
  // passes KeyWaiting; the script runner a stand-in for a key that arrives
  // after a given sample).
  void plotTransientWith(UiObject* object, const std::function<bool()>& keyWaiting);

  // responses/transient_plot
  // Row of a voltage with the latest scales, kept between row 18 and
  // plotBottom.
  int VoltToRow(Real v);
  // Column of sample k with the latest scales.
  int SampleColumn(int k);
  // The sample under canvas column x, limited to 0..lastSample.
  int SampleAtColumn(int x, int lastSample);
  // The readout of sample c: time, phase, output and input, in the fullest
  // form that takes at most `pixels` of the 8x8 font.
  std::string transientReadout(int c, int phases, int pixels = 1 << 20);

  // analysis/actions
  // "Analyze" of the "Analysis and Sampling Parameters" window.
  void analyzeAction(UiObject*);
  // "List" of the "Numerator Parameters" window.
  void listAction(UiObject*);
  // The main menu's "denominator".
  void listDenominator();

  // core/help
  // Creates the "Help" window; called last while the windows are built.
  void BuildHelpWindow(int largestX, int largestY);
  // The help text for a window (the general part when it has none of its own).
  std::string helpTextFor(const UiObject* window);
  // Fills the help window for the window in front and opens it on top.
  void ShowHelp(UiObject* front);

  // core/log
  // Appends the text and CR LF to the log, bringing the "Messages" window to
  // the front (the text is lost when it cannot be).
  void logLine(std::string_view text);
  // Appends text as it is, without a line end.
  void logText(std::string_view text);
  // logLine for each line, drawn as a few writes: the observer sees every line
  // as logLine gives it, and the window shows what the lines one by one would
  // leave there, drawing only the pages that stay.
  void logLines(const std::vector<std::string>& lines);
  // analysisMade; when false, first writes "* No analysis made".
  bool requireAnalysis();
  // netlistRead; when false, first writes "* No netlist read".
  bool requireNetlist();
  // A fatal error of the circuit: writes "* Error: " and the message, the hint
  // line for the user when there is one (where and how to mend the input),
  // and the prompt, then waits for a key. A script run
  // then ends with exit code 3, unless it chose to go on as the user does
  // (setScriptFatalErrorsReturn). Otherwise it returns, and the caller ends
  // its action with what it had obtained given back.
  void fatalError(std::string_view message, std::string_view hint = {});
  // "Invalid numerical format" of a netlist field: a script run writes the
  // hint line and ends with exit code 106 and its report; otherwise as
  // fatalError.
  void invalidNumberError(std::string_view hint = {});
  // In a script run, fatal circuit errors return as in the interactive
  // program (for tests of the recovery); off by default.
  void setScriptFatalErrorsReturn(bool on);
  // Receives every text written to the log, as it is written (the script
  // runner echoes it).
  void setLogObserver(std::function<void(std::string_view)> observer);
  // The text the log holds now (its ring, oldest first).
  std::string logContents();
  // "Clear messages": empties the log and redraws it empty.
  void clearMessages();
  // Tests replace the end of a fatal error (the wait for the key); a handler
  // that returns lets fatalError return.
  void setFatalHandler(std::function<void()> handler);

  // core/menus
  // Notify procedures of the main menu, the message menu and the plot menu.
  void mainMenuNotify(UiObject* menu);
  void messageMenuNotify(UiObject* menu);
  void plotMenuNotify(UiObject* menu);
  // The "informations" entry of the main menu.
  void writeInformations();

  // core/params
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

  // core/program
  // The program run by main: the command line, the windows, the event loop.
  int run(int argc, char** argv);

  // core/script
  // A command that acts on controls directly (the default) runs as the user
  // would do it: a pop-up menu still on the screen is dismissed first. Commands
  // that feed the event loop (keys, pointer) pass false.
  void registerScriptCommand(const std::string& name, ScriptCommand command, bool actsDirectly = true);
  // The window of a title as a script writes it, or null with the error.
  UiObject* findScriptWindow(const std::string& title, std::string& error);
  bool scriptMode();
  // Loads the script ("-": standard input); false (after a message on
  // standard error) when it cannot be read.
  bool loadScript(const std::string& path);
  // With strict on, a refusal written to the log ("* " at the start of a
  // line, the fatal "* Error: " excepted) ends the run with exitRefused once
  // its line is complete.
  void setScriptStrict(bool strict);
  // The code a run that reached its end (or "quit") ends with: exitFileFault
  // when a netlist could not be read or a file could not be written, else 0.
  int scriptExitCode();
  // Registers every module's commands (once; loadScript does it).
  void registerScriptCommands();
  // Performs one line as the runner does, without its pop-up menu handling,
  // and returns the error the runner would end with ("" when none): for
  // tests and the fuzz target, which must not end.
  std::string runScriptLine(const std::string& line);
  // Performs the next command (the idle hook of script mode); at the end of
  // the script it ends the run as "quit" does.
  void runNextScriptCommand();
  // The echo of the message log: as scriptEcho, and it watches the lines for
  // refusals (strict mode) and file faults.
  void scriptLogEcho(std::string_view text);
  // Each module registers its own commands here (called once at start-up).
  void registerToolkitScriptCommands();
  void registerResponseScriptCommands();
  void registerReportScriptCommands();

  // core/session
  // The platform's heap budget, which the toolkit's window images share.
  MemoryBudget& programMemory();
  // The program's report channel.
  bool reportIsOpen();
  bool reportCreate(const std::string& path);
  void reportWrite(std::string_view text);
  bool reportWritesOk();
  void reportClose();
  // The program's: KeyWaiting() of the pointer unit and the message log.
  ComputationIo programIo();
  // Replaces the program's key query (null restores KeyWaiting); for tests
  // that run the actions without the pointer unit.
  void setProgramKeyQuery(std::function<bool()> query);
  // The numerator choice as the "Numerator Parameters" controls hold it now.
  NumeratorChoice currentNumeratorChoice();
  // assembleCurrentNumerator for the circuit, the store and the controls.
  void assembleCurrentNumerator();
  std::string numeratorLabel();
  // Write the listings to the message log (phases of the circuit read).
  void listPolynomial(const Polynomial& p);
  void listCurrentNumerator();
  // The root finder with the parameters of its controls, text to the log,
  // flags set when a search completes.
  void findRoots(const Polynomial* polynomial, RootSet& target, bool isDenominator, bool isGlobal);
  void computeRootsAction();
  void listRoots(const RootSet& set);

  // core/windows
  // Builds every object (the toolkit's objects are reset first). The main
  // window covers the screen: its extent is the largest x and y coordinate.
  void BuildWindows(const std::string& netlistName, int largestX, int largestY);
  // One control of a window table, made in the window being built.
  UiObject* buildControl(const ControlRow& row, const std::string& netlistName);

  // responses/plot_frame
  // The cursor line of a plot at column, rows 18..bottom, drawn in
  // exclusive-or (a second call takes it off). Its colour differs from the
  // background and from the grid both over the background and over a grid
  // line; in the 2-colour mode, where no colour can, it is two pixels wide,
  // so that it never merges with a dotted grid line. Leaves copy mode.
  void drawCursorLine(const UiObject* canvas, int column, int bottom);
  // responses/plot_frame_legend
  // True in the 2-colour mode, where every plot colour is the same.
  bool plotColoursAlike();
  // True where the colours cannot keep every curve apart (the 4- and 2-colour
  // modes, or the plot made monochrome): the references then get line looks.
  bool fewPlotColours();
  // Reference 1..4: a colour of its own, and where the mode has few colours
  // a look of its own.
  CurveStyle referenceStyle(int number);
  CurveStyle deviationStyle();
  // Draws the box: filled in the canvas background, outlined and written in
  // plotColours[0], each entry's sample in its colour. Leaves solid lines.
  void drawLegend(const UiObject* canvas, const std::vector<LegendEntry>& entries, int right);
  // core/windows
  // Finds a window by its title and a control of it by its label (the script
  // runner names objects by their on-screen texts); null when there is none.
  // An exact match wins; otherwise case and surrounding spaces are ignored.
  UiObject* findWindow(std::string_view title);
  UiObject* findMenu(std::string_view title);
  // The objects of a kind in order of creation, and the controls of a window
  // (of one kind, or all with kind < 0): the names a script may use.
  std::vector<UiObject*> objectsOfKind(int kind);

  // Helpers of the procedures above, by source file.
  // circuit/actions
  void setIntegerField(UiObject* field, int value);
  // roots/actions
  // A mirrored view (negative height) has a negative kx: the radius is its
  // size. Drawn in a viewport of the plot area alone, so that it never runs
  // through the labels.
  void drawUnitCircle(const RootsScales& s);
  // responses/plot_frame
  // The grid's lines strictly inside the range (those at the limits lie on
  // the frame); a logarithmic axis's decades in plotColours[1].
  void drawVerticalLines(const std::vector<AxisTick>& ticks, Real xMin, Real xMax, Real kx, Real x0, int bottom,
                         bool logarithmic);
  // core/script
  // A user can only work a control of the window in front.
  bool bringToFront(UiObject* control, std::string& error);
  std::string menuCommand(const std::vector<std::string>& words);
  // core/windows
  UiObject* menu(const char* title, std::span<const MenuEntry> entries, Procedure notify);
  UiObject* control(int kind, const char* label, int x, int y, Procedure notify);
  UiObject* realField(const char* label, int x, int y, int width, Real value, Procedure notify);
  UiObject* intField(const char* label, int x, int y, int width, int value, int minimum, int maximum,
                     Procedure notify);
  UiObject* textField(const char* label, int x, int y, int width, std::string_view text, Procedure notify);
  UiObject* button(const char* label, int x, int y, Procedure notify);
  // Canvases draw light on dark: the two default colours swapped.
  UiObject* canvas(int x, int y, Procedure paint, Procedure event, UiObject* attachedMenu, bool swapped);

  // noise/noise_actions
  // The noise state lives with the rest of the session's results.
  NoiseAnalysis& noiseState();
  NoisePlotView& plotState();
  bool decibels();
  bool heldOutput();
  Real plotted(const NoisePoint& p);
  int noiseColumnOf(Real f, bool logScale);
  int rowOf(Real y);
  void noiseCursorUpdate();

  // circuit/actions
  // The whole file, or the refusal written to the log when it is no regular
  // file that can be read (a directory, a device or a pipe never gives a
  // netlist, and reading one would hang or fail).
  std::optional<std::string> readNetlistFile(const std::string& name);
  // The "MOSFET Parameters" factors multiply Gm: the products must stay
  // element values the analysis can take.
  bool mosfetOptionsUsable(const MosfetOptions& mos);
  MosfetOptions currentMosfetOptions();
  // After a fatal error of the reading: no circuit, no numerator storage, no
  // result of the circuit before; the "Netlist File" window back for a
  // correction. Everything else stays as it was.
  void abandonReading();

  // roots/actions
  RootsView currentView();
  void setView(const RootsView& view);
  // The roots of the w plane, or their points in the z plane.
  void chooseShownRoots();
  void drawRoots(const RootsScales& s);
  std::vector<std::string> figuresTexts(const Complex& root);
  void repaintRoots();
  void drawRootsBand();
  // The readout of the root nearest to the pointer, and its box.
  void showNearestRoot();
  // A band's view to a tenth of a pixel, in few digits.
  RootsView roundedView(const RootsView& v);
  // A new view from a key or the band, refused when it could not be drawn.
  void changeView(const RootsView& next);
  void bandEvent(int code);

  // roots/program
  RootParameters rootParameters();
  // A tolerance of 0 (or one that is 0 in the build's arithmetic) lets no step
  // converge; a start beyond 1E60 has a polynomial value no build can hold.
  bool rootParametersUsable();

  // reports/actions
  // The label of the function a table holds: the numerator's, even when the
  // denominator was chosen for its roots since.
  std::string tableLabel();
  void writeTable(const std::string& text, const char* written);
  void writeFrequencyTable();
  void writeTransientTable();
  void writeMessages();
  // Proposes the report's name and opens the "Report File" window; "Open"
  // then writes the header and this content.
  void openReportFor(PendingContent content);
  // A table must belong to the current parameters when it is written.
  bool tableCurrent(PendingContent content);
  void saveTable(PendingContent content);
  void saveReference(bool frequency);
  void deleteReference(bool frequency);
  void closeReportItem();
  std::string groupFileName();
  std::vector<GroupChoice> elementChoices();
  // The file's first lines, or false (with the refusal written) when it is no
  // regular file that can be read: a pipe or a device would never end.
  bool readGroupLines(const std::string& path, std::size_t lineCount, std::string& text);
  // A report or group file never replaces the netlist it was made from.
  bool isTheNetlist(const std::string& name);
  // A read-only file is kept as it is, as an editor keeps it.
  bool refusedReadOnly(const std::string& name);
  PlotInFront plotInFront();
  // Saves or deletes a reference of the plot in front; other windows have none.
  void onReference(void (App::*action)(bool frequency));
  void saveReferenceItem();
  void deleteReferenceItem();
  void saveTableItem();
  void parametersItem();

  // reports/directory
  void drawListing(UiObject* canvas, bool clear);
  // Shows the picked name in the "Filename" field when its window is in view.
  void showFilename();

  // reports/export_actions
  std::string frequencyUnit();
  // The function a table belongs to: the numerator's label, even when the
  // denominator was chosen for its roots since.
  std::string functionLabel();
  void addCommonFacts(ExportTable& table);
  std::optional<ExportTable> responseTable();
  std::optional<ExportTable> transientTable();
  std::optional<ExportTable> spectrumTable();
  std::optional<ExportTable> rootsTable();
  std::optional<ExportTable> polynomialsTable();

  // reports/script_commands
  std::string plotMenuCommand(const std::vector<std::string>& words);
  std::string transientCommand(const std::vector<std::string>& words);
  std::string exportCommand(const std::vector<std::string>& words);
  void removeScratchDirectory();
  std::string scratchDirCommand(const std::vector<std::string>& words);

  // responses/actions
  bool frequencyUsable(Real f);

  // responses/frequency_plot
  // The phase axis zooms with the gain axis: the rows that showed
  // gains low..high now show newLow..newHigh, and the phase limits follow.
  void phaseFollowsGain(Real low, Real high, Real newLow, Real newHigh);
  void computeScales(UiObject* canvas);
  void computeFrequencyScale();
  // A row limited to the plot area.
  int clampedRow(Real row);
  void recompute();
  void repaintFrequency();
  // Draws or, drawn again, erases the band's rectangle.
  void drawFrequencyBand();
  // Frequency of a column, or false when the scale cannot give one.
  bool frequencyAt(int column, Real& f);
  void bandReleased();
  void pointerEvent(int code);
  // Multiplies (log) or adds a quarter of the range to both frequency limits.
  void shiftFrequencies(bool up, bool logarithmic);
  // The frequency keys work on limits the scale can take; a result beyond
  // the range of reals leaves the limits as they are.
  void setMaximumFrequency(Real fmax);
  void invertColours();
  void toggleMonochrome();
  // "+stat dev" or "+det dev" after the title; with no element selected the
  // deviations are all zero, which the title says.
  std::string deviationTitleNote();
  // The phase axis at the right edge: ticks in the phase's colour and their
  // labels on boxes of the background, drawn after the curves so that no
  // curve crosses them.
  void drawPhaseAxis();
  // The texts the paint writes into the plot area, which labels keep clear of.
  std::vector<LegendBox> frameTextBoxes();
  std::string layerName(const PlotLayer& layer);
  std::vector<LegendEntry> frequencyLegend();
  // The cursor line drawn again in exclusive-or: taken off, or put back.
  void toggleCursorLine();
  void forgetLegendImage();
  // Takes the legend off the plot: the picture under it comes back when it
  // was kept; otherwise it stays until the canvas is cleared.
  bool takeLegendOff();
  void putLegendOn();
  // Gain limits from a key, taken only when the plot can be drawn over them.
  bool setGainLimits(Real gmin, Real gmax);
  // The cursor's readout in the room the canvas has: the full texts, then
  // shorter ones.
  std::string frequencyReadout(std::size_t at, int room);
  // A gain beyond the range is drawn along the border; an arrow head there,
  // pointing out of the plot, tells it from a curve that runs on the border.
  void noteClipped(const Segment& segment, Real before, Real after);
  // A line between two points of a curve whose rows may lie beyond the plot
  // area: the part inside it, none when it lies wholly beyond one side.
  void clippedLine(PatternPen& pen, int c1, Real r1, int c2, Real r2);
  Real phaseRowReal(Real phase);
  // A phase segment; a step of more than 180 degrees is a wrap between -180
  // and +180, drawn as two pieces that leave at one edge and come back at the
  // other instead of a line across the plot.
  void phaseLine(PatternPen& pen, int c1, Real p1, int c2, Real p2);
  // 'L', 'R', 'A', '>' and '<' (or '.' and ','): the frequency scale or
  // range, then the response computed again. False for any other key.
  bool frequencyRangeKey(int key, const KeyLimits& k);
  // A gain range of whole steps around the current curve's computed points.
  void fitGainToCurve();
  // '+', '-' and the up and down arrows: the gain range, then the plot drawn
  // again. False for any other key.
  bool gainRangeKey(int key, const KeyLimits& k);
  // 'G', 'F', 'C', 'I', 'K' and 'X': how the plot looks and whether a new plot
  // keeps the old one. False for any other key.
  bool appearanceKey(int key);
  // 'S' (with deviations shown), 'E' and 'W': the sensitivities at the
  // cursor, the spectrum plotted or listed. False for any other key.
  bool listingKey(int key);

  // responses/script_commands
  // sensitivities N: what the key s of the plot lists with the cursor at point N.
  std::string sensitivitiesCommand(const std::vector<std::string>& words);
  // showresponse: the points of the frequency response now current, on
  // standard output (not in the log).
  std::string showResponseCommand(const std::vector<std::string>& words);
  // showplot: the display state of the frequency response plot and the
  // limits it was drawn with, on standard output.
  std::string showPlotCommand(const std::vector<std::string>& words);
  // showcanvas frequency|roots|transient: what the latest plot of that canvas
  // shows in words: title, limit labels, mark, legend and value boxes.
  std::string showCanvasCommand(const std::vector<std::string>& words);

  // responses/selection_commands
  template <typename Change>
  std::string forNamedElements(const std::vector<std::string>& words, std::size_t first, Change change);
  std::string selectCommand(const std::vector<std::string>& words);
  std::string deselectCommand(const std::vector<std::string>& words);
  std::string groupCommand(const std::vector<std::string>& words);
  std::string selectionCommand(const std::vector<std::string>& words);
  // The measurements as a table: one row per quantity.
  ExportTable measurementsTable(const Measurements& m, const std::string& label);
  std::string measureCommand(const std::vector<std::string>& words);
  void registerSelectionScriptCommands();

  // responses/transient_actions
  // The network function of the "Numerator Parameters" window.
  TransientFunction selectedFunction();
  // Clamps "Phase steps" and writes the value used back to the field.
  int clampedPhaseSteps();
  PatternPen& penOf(const ResponseArray& v, int k, std::uint16_t pattern);
  // Moves to (x1, row of v[k - 1]), across to x2 and up or down to the row of v[k].
  void drawStaircase(const ResponseArray& v, int k, int x1, int x2, std::uint16_t pattern);
  void drawImpulse(const ResponseArray& v, int k, int x2, std::uint16_t pattern);
  // The step from sample k - 1 to k: the references beside the current curve
  // (each in its own colour and look), the input, then the output on top.
  // "Phase steps" within what this program holds.
  int usablePhaseSteps();
  // The references' step from sample k - 1 to k, each in its own colour and look.
  void drawReferenceStep(int k, int x1, int x2);
  void drawTransientStep(const StepStyle& style, int k);
  // A curve of more samples than columns: in each column a line through all
  // its samples, so that no peak is lost; the staircase holds the column's
  // last value across to the next.
  void drawColumns(std::span<const StoredReal> v, bool staircase, std::uint16_t pattern);
  // A long run drawn once it is done: the references (at most 401 samples)
  // step by step, then the input and the output by columns.
  void drawLongTransient(const StepStyle& style);
  // The cursor line moved to cursorIndex (drawn twice in exclusive-or, so
  // the old one goes) and the readout of its sample in the strip above the plot.
  void cursorUpdate(const UiObject* canvas);
  void replot();
  std::vector<LegendEntry> transientLegend(const StepStyle& style);
  template <class Change>
  void changeVoltages(Change change);
  void setPhaseSteps(int steps);

  // analysis/actions
  AnalysisInputs currentAnalysisInputs();
  // A fatal error of the analysis ends it: the system of equations is given
  // back already, the analysis stays not made, and the "Analysis and Sampling
  // Parameters" window comes back for a correction.
  bool failed(AnalysisFailure failure);

  // core/help
  std::string_view ownHelp(const UiObject* window);
  // The help key, before the event goes to the object under the pointer.
  bool helpKeyPressed(int code);

  // core/menus
  void openNetlist();
  void openSensitivity();

  // core/program
  void closeReportAtExit();

  // core/script
  std::map<std::string, RegisteredCommand>& commands();
  // A user closes a pop-up menu before working a control: the middle button
  // dismisses it (Escape stands for it without a mouse). True while that is
  // still going on.
  bool dismissPopUpMenu();
  // Finds a window's control, or says what is missing.
  UiObject* findNamedControl(const std::string& window, const std::string& label, int kind, std::string& error);
  std::string setCommand(const std::vector<std::string>& words);
  std::string chooseCommand(const std::vector<std::string>& words);
  std::string pressCommand(const std::vector<std::string>& words);
  std::string faultCommand(const std::vector<std::string>& words);
  void registerBuiltins();
  void watchLogLine(std::string_view line);

  // core/toolkit_commands
  std::string queueStep(int x, int y, int buttons);
  // With no steps pending the pointer is where the program left it (opening a
  // window moves it onto the window's target).
  void knowQueued();
  std::string pointerCommand(const std::vector<std::string>& words);
  std::string buttonsCommand(const std::vector<std::string>& words);
  std::string clickCommand(const std::vector<std::string>& words);
  std::string stateCommand(const std::vector<std::string>& words);
  // memory short "Title": leaves one byte less free than opening the window
  // needs; memory free: gives back what was held.
  std::string memoryCommand(const std::vector<std::string>& words);

  // core/windows
  UiObject* frame(const char* title, int x, int y, int width, int height, bool withMainMenu = true);
  void mosfetWindowClosed(UiObject*);
};
