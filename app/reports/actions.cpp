/*
 * Writes tables and messages to the report file, keeps references of the plots and stores the
 * element groups in a file beside the netlist. A save goes straight to an open report; otherwise
 * the content is remembered, the report window opens, and its button creates the file, writes the
 * header and then that content. Tables are written from results already computed, so their
 * validity flags are tested first. The plot menu picks its target from the window on top.
 */
#include "app/reports/actions.h"
#include "app/core/app.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/core/session.h"
#include "app/noise/noise_actions.h"
#include "engine/analysis/interpolation.h"
#include "engine/responses/response_point.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "app/circuit/actions.h"
#include "platform/process.h"
#include "app/core/log.h"
#include "app/core/menus.h"
#include "app/core/params.h"
#include "app/core/windows.h"
#include "app/reports/export_actions.h"
#include "engine/files.h"
#include "platform/graphics.h"
#include "engine/reports/group_file.h"
#include "engine/reports/references.h"
#include "engine/reports/report_file.h"
#include "app/responses/actions.h"
#include "engine/responses/arrays.h"
#include "engine/responses/frequency.h"
#include "engine/responses/transient.h"
#include "app/responses/transient_actions.h"
#include "ui/windows.h"

namespace {
// The machine's clock; KOLP_CLOCK="2026-03-05 09:07:03" replaces it, so
// that tests and scripts get a fixed header.
ReportClock reportClockNow() {
  ReportClock clock;
  // A value that cannot be parsed is ignored, and the machine's clock is used as if the variable
  // were not set.
  if (const char* fixed = std::getenv("KOLP_CLOCK"); fixed != nullptr && parseReportClock(fixed, clock)) return clock;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  clock.day = local.tm_mday;
  // The library counts months from 0 and years from 1900, so March 2026 arrives as 2 and 126.
  clock.month = local.tm_mon + 1;
  clock.year = local.tm_year + 1900;
  clock.hour = local.tm_hour;
  clock.minute = local.tm_min;
  clock.second = local.tm_sec;
  return clock;
}

const char* const writeFailure = "* Failure in writting file";

}  // namespace

// The label of the function a table holds: the numerator's, even when the
// denominator was chosen for its roots since.
std::string App::tableLabel() { return ::numeratorLabel(currentNumeratorChoice(), false, circuit.nodeCount); }

// Writes a finished text and logs one outcome. The result is read while breaks are still deferred,
// and the message is logged after that.
void App::writeTable(const std::string& text, const char* written) {
  bool ok = false;
  {
    BreakDeferred whole;  // a table is written whole or not at all
    reportWrite(text);
    ok = reportWritesOk();
  }
  logLine(ok ? written : writeFailure);
}

// Collects values computed earlier and computes no response itself, so callers check first that
// the frequency response is valid.
void App::writeFrequencyTable() {
  FrequencyTable table;
  table.numeratorLabel = tableLabel();
  table.samplingFrequency = samplingFrequency();
  table.sampleAndHold = outputSampleAndHold();
  table.hertz = unitIsHertz();
  table.deviations = deviationsShown;
  table.statistical = statisticalDeviation();
  table.variability = variability();
  table.lastPoint = computedCount;
  table.frequencies = frequencyValues;
  table.gains = gainValues;
  table.phases = phaseValues;
  table.gainDeviations = gainDeviations;
  table.phaseDeviations = phaseDeviations;
  // Errors are handed to the table only when they exceed their tolerance; otherwise its fields
  // keep their initial values.
  if (programSession.sweep.worstError > responseTolerance) table.responseError = programSession.sweep.worstError;
  if (store.interpolationError > interpolationTolerance) table.interpolationError = store.interpolationError;
  writeTable(frequencyTableText(table), "Frequency response table written");
}

void App::writeTransientTable() {
  TransientTable table;
  table.input = transientInput();
  table.amplitude = transientAmplitude();
  table.sinFrequency = sinusoidFrequency();
  table.sinPhase = sinusoidPhase();
  table.numeratorLabel = tableLabel();
  table.samplingFrequency = samplingFrequency();
  const TransientView samples = transientView(transient);
  table.lastSample = transient.lastSample;
  table.times = samples.time;
  table.inputs = samples.input;
  table.outputs = samples.output;
  // Written as it is formatted: a long run's table is tens of megabytes.
  bool ok = false;
  {
    BreakDeferred whole;  // a table is written whole or not at all
    // Each formatted piece goes to the report through this callback, so the whole text is never
    // held in memory. Success is asked for once, after the last piece.
    writeTransientTableText(table, [&](std::string_view piece) { return programReport.write(piece); });
    ok = reportWritesOk();
  }
  logLine(ok ? "Transient response table written" : writeFailure);
}

// The text is taken from the log before the success message is added, so a saved listing does not
// contain its own "Messages written".
void App::writeMessages() { writeTable(messagesText(logContents()), "Messages written"); }

// Proposes the report's name and opens the "Report File" window; "Open"
// then writes the header and this content.
void App::openReportFor(PendingContent content) {
  // Stops before the window opens when there is no netlist, since the proposed name and the header
  // come from it. For a netlist with the base name "filter" the field shows "filter.klp".
  if (!requireNetlist()) return;
  reportNameField->text = circuit.netlistBaseName + ".klp";
  // Must be set before the button is pressed: openReportAction has no other way to know what to
  // write after the header.
  pendingContent = content;
  OpenWindow(reportFrame);
}

// A table must belong to the current parameters when it is written.
bool App::tableCurrent(PendingContent content) {
  if (content == NoiseContent) return programSession.noiseValid;
  // Every content other than noise and frequency is judged by the transient flag, so this must not
  // be asked about the messages, which need no check.
  return content == FrequencyContent ? flags.frequencyResponseValid : flags.transientValid;
}

// Tests validity before anything else, so an outdated table does not even open the report window.
// With a report already open the table is added to it at once.
void App::saveTable(PendingContent content) {
  if (!tableCurrent(content)) {
    logLine("* Nothing to save");
  } else if (!reportIsOpen()) {
    openReportFor(content);
  } else if (content == NoiseContent) {
    writeNoiseReport(noiseListing());
  } else if (content == FrequencyContent) {
    writeFrequencyTable();
  } else {
    writeTransientTable();
  }
}

// Copies the current response into the session's references, where it no longer depends on later
// computations. The argument chooses the frequency response when true and the transient one when
// false.
void App::saveReference(bool frequency) {
  if (!(frequency ? flags.frequencyResponseValid : flags.transientValid)) {
    logLine("* Nothing to save");
    return;
  }
  int number = 0;
  if (frequency) {
    // The numerator is assembled before it is copied, so that the reference holds the coefficients
    // of the function now chosen.
    assembleCurrentNumerator();
    FrequencyReference reference;
    reference.numerator = store.currentNumerator;
    reference.numeratorDegree = store.currentNumeratorDegree;
    reference.denominator = store.denominator;
    reference.gain = gainValues;
    reference.phase = phaseValues;
    reference.phases = circuit.phaseCount;
    reference.sampleAndHold = outputSampleAndHold();
    reference.label = numeratorLabel();
    reference.circuitName = circuit.netlistBaseName;
    number = saveFrequencyReference(programSession.references, reference);
  } else {
    TransientReference reference;
    // A reference keeps the first 401 samples of a longer run.
    reference.lastSample = std::min(transient.lastSample, responsePoints - 1);
    reference.sampleAndHold = outputSampleAndHold();
    reference.output = outputSamples;
    reference.label = numeratorLabel();
    reference.circuitName = circuit.netlistBaseName;
    number = saveTransientReference(programSession.references, reference);
  }
  // Zero is the sign of failure and is never a reference number. Nothing else is undone here.
  if (number == 0) {
    logLine("* Not enough memory or too much references");
    return;
  }
  logLine(std::string(frequency ? "Frequency" : "Transient") + " response reference #" + intText(number) + " saved");
}

// Removes the reference first and then repaints the matching plot, so that the curve disappears
// from the screen too. With none saved, nothing is repainted.
void App::deleteReference(bool frequency) {
  Session& s = programSession;
  const int number = frequency ? deleteFrequencyReference(s.references)
                               : deleteTransientReference(s.references);
  if (number == 0) {
    logLine("* No reference saved");
    return;
  }
  if (frequency) {
    PaintFrequencyResponse(nullptr);
  } else {
    PlotTransient(nullptr);
  }
  // Puts back the plain line after the repaint, so that later drawing does not take over a style
  // left by the plot.
  grSetLineStyle(grSolidLine, 0xFFFF, grNormalWidth);
  logLine(std::string(frequency ? "Frequency" : "Transient") + " response reference #" + intText(number) +
          " eliminated");
}

void App::closeReportItem() {
  if (!reportIsOpen()) {
    logLine("* No report file open");
    return;
  }
  reportClose();
  logLine("Report file " + reportNameField->text + " closed");
}

std::string App::groupFileName() { return circuit.netlistBaseName + ".sgr"; }

// Elements count from 1 and the choices from 0, so element 1 is the first entry. readGroupsAction
// relies on this order when it copies the choices back.
std::vector<GroupChoice> App::elementChoices() {
  std::vector<GroupChoice> choices;
  for (int e = 1; e <= circuit.elementCount; ++e) {
    const Element& element = circuit.elements[static_cast<std::size_t>(e)];
    choices.push_back({element.name, element.group, element.selected});
  }
  return choices;
}

namespace {

// The lines the elements need: a line longer than any element's (a letter,
// a mark, at most 8 characters, CR LF) can never match, so the reading
// never needs more than this many bytes per element, whatever the file.
constexpr std::size_t longestGroupLine = 66;

}  // namespace

// The file's first lines, or false (with the refusal written) when it is no
// regular file that can be read: a pipe or a device would never end.
bool App::readGroupLines(const std::string& path, std::size_t lineCount, std::string& text) {
  bool truncated = false;
  // One line more than the number of elements is allowed for: 20 elements give a limit of 21 times
  // 66, or 1386 bytes. Being cut off there is not treated as an error.
  switch (readRegularFile(path, (lineCount + 1) * longestGroupLine, text, truncated)) {
    case FileRead::Read:
      return true;
    case FileRead::NotFound:
    case FileRead::NotRegular:
      logLine("* File " + path + " not found");
      return false;
    case FileRead::Failed:
      break;
  }
  logLine("* File " + path + " cannot be read");
  return false;
}

// A report or group file never replaces the netlist it was made from.
bool App::isTheNetlist(const std::string& name) {
  // With no netlist loaded there is nothing to protect, and the name is not compared. The
  // comparison is by file, and the refusal is logged here so that callers only have to return.
  if (loadedNetlistFile().empty() || !sameFile(name, loadedNetlistFile())) return false;
  logLine("* File " + name + " is the netlist: it is not overwritten");
  return true;
}

// A read-only file is kept as it is, as an editor keeps it.
bool App::refusedReadOnly(const std::string& name) {
  // Logs its own refusal, as isTheNetlist does, so a caller can test both in one condition and
  // leave.
  if (destinationWritable(name)) return false;
  logLine("* File " + name + " not written");
  return true;
}

// Runs when the name is confirmed: it closes the window, checks the name, creates the file with
// its header, and then writes the content that was waiting.
void App::openReportAction(UiObject*) {
  CloseWindow(reportFrame);
  // Both tests come before the file is created, because creating it would already destroy the old
  // contents.
  if (isTheNetlist(reportNameField->text) || refusedReadOnly(reportNameField->text)) return;
  bool headerWritten = false;
  {
    BreakDeferred whole;
    if (!reportCreate(reportNameField->text)) {
      logLine(writeFailure);
      return;
    }
    reportWrite(reportHeaderText(reportClockNow(), circuit.netlistBaseName, circuit.nodeCount, circuit.phaseCount));
    headerWritten = reportWritesOk();
  }
  if (!headerWritten) {
    // Closing makes reportIsOpen false again, so the next save asks for a file instead of adding a
    // table to one without a complete header.
    reportClose();
    logLine(writeFailure);
    return;
  }
  switch (pendingContent) {
    case FrequencyContent:
    case TransientContent:
      // Tested again although saveTable did so before: the parameters may have changed while the
      // report window was open.
      if (!tableCurrent(pendingContent)) {
        logLine("* Nothing to save");
      } else if (pendingContent == FrequencyContent) {
        writeFrequencyTable();
      } else {
        writeTransientTable();
      }
      break;
    case MessagesContent: writeMessages(); break;
    case NoiseContent:
      if (!tableCurrent(pendingContent)) logLine("* Nothing to save");
      else writeNoiseReport(noiseListing());
      break;
  }
}

// Only the window on top counts. A plot that is open behind another window is reported as Other.
PlotInFront App::plotInFront() {
  if (toolkit.topWindow == mainFrame) return PlotInFront::Frequency;
  if (toolkit.topWindow == transientFrame) return PlotInFront::Transient;
  return PlotInFront::Other;
}

// Saves or deletes a reference of the plot in front; other windows have none.
void App::onReference(void (App::*action)(bool frequency)) {
  const PlotInFront front = plotInFront();
  if (front == PlotInFront::Other) {
    logLine("* Not implemented");
  } else {
    (this->*action)(front == PlotInFront::Frequency);
  }
}

void App::saveReferenceItem() { onReference(&App::saveReference); }

void App::deleteReferenceItem() { onReference(&App::deleteReference); }

void App::saveTableItem() {
  const PlotInFront front = plotInFront();
  if (front == PlotInFront::Other) {
    logLine("* Save the messages listing");
  } else {
    // The frequency window can show either of two plots, so the noise plot is asked about before
    // the frequency table is assumed.
    saveTable(front == PlotInFront::Transient ? TransientContent : noisePlotShown() ? NoiseContent : FrequencyContent);
  }
}

void App::parametersItem() {
  const PlotInFront front = plotInFront();
  // With the noise plot in front its own parameters open, not those of the frequency response. Any
  // window other than the two plots leads to the poles and zeros parameters.
  OpenWindow(front == PlotInFront::Frequency && noisePlotShown() ? noiseFrame
             : front == PlotInFront::Frequency                    ? frequencyFrame
             : front == PlotInFront::Transient ? transientParametersFrame
                                               : rootsParametersFrame);
}

namespace {

// The functions capture nothing and receive the App as an argument, so the table can be a constant
// built at compile time.
constexpr MenuEntry plotMenuTable[] = {
    {"save as reference", [](App& a) { a.saveReferenceItem(); }},
    {"delete reference", [](App& a) { a.deleteReferenceItem(); }},
    {"save in report file", [](App& a) { a.saveTableItem(); }},
    {"close report file", [](App& a) { a.closeReportItem(); }},
    {"parameters", [](App& a) { a.parametersItem(); }},
    {"export table", [](App& a) { a.exportFromPlotMenu(); }},
};

}  // namespace

// A view of the table above, not a copy. The table has static storage, so the view stays valid for
// the whole run.
const std::span<const MenuEntry> plotMenuEntries = plotMenuTable;

void App::plotMenuNotify(UiObject* menu) { runMenuEntry(*this, plotMenuEntries, menu->value); }

// The messages are always available, so there is no validity test as there is for tables. Without
// an open report the content waits for the report window.
void App::saveLogInReport() {
  if (reportIsOpen()) {
    writeMessages();
  } else {
    openReportFor(MessagesContent);
  }
}

// Unlike closeReportItem, this neither tests for an open report nor logs a message.
void App::closeReportFileIfOpen() { reportClose(); }

// Saves the group and selection of each element under the netlist's base name with ".sgr". Without
// a netlist it returns silently.
void App::writeGroupsAction(UiObject*) {
  if (!flags.netlistRead) return;
  const std::string name = groupFileName();
  if (isTheNetlist(name) || refusedReadOnly(name)) return;
  // The old file stays whole until the new one is.
  bool ok = false;
  {
    BreakDeferred whole;
    ok = replaceFile(name, groupFileText(elementChoices()));
  }
  logLine(ok ? "Selection saved on file " + name : std::string(writeFailure));
}

// Reads the choices back into the elements. The parameter window is closed first and opened again
// at the end, so that it shows the new values; if the file cannot be read it stays closed.
void App::readGroupsAction(UiObject*) {
  if (!flags.netlistRead) return;
  CloseWindow(sensitivityFrame);
  const std::string name = groupFileName();
  std::vector<GroupChoice> choices = elementChoices();
  std::string text;
  if (!readGroupLines(name, choices.size(), text)) return;
  // Works on a copy that starts with the present choices, so an entry the file does not change
  // keeps its value when the copy goes back.
  const bool matched = applyGroupFile(text, choices);
  for (int e = 1; e <= circuit.elementCount; ++e) {
    Element& element = circuit.elements[static_cast<std::size_t>(e)];
    // Element e takes entry e - 1, the order in which elementChoices built the list.
    element.group = choices[static_cast<std::size_t>(e - 1)].group;
    element.selected = choices[static_cast<std::size_t>(e - 1)].selected;
  }
  logLine(matched ? "Selection read from file " + name
                  : "* The file " + name + " does not correspond to the netlist");
  OpenWindow(sensitivityFrame);
  // The frequency table carries the deviations, which belong to the earlier groups, so it cannot
  // be saved until the response is computed again.
  flags.frequencyResponseValid = false;
}
