/*
 * Turns the program's current results into titled tables of facts, columns and rows, and writes
 * one of them to a CSV or JSON file. Each kind of result has a builder that gives no table while
 * its data are not valid, and exportTableOf picks the builder. A script export goes straight to
 * exportTable. The plot menu instead remembers the kind of the front window in pendingKind,
 * proposes a file name and opens a window, whose write action then calls exportTable. Tables are
 * built from the live state of App at the moment of the call, so nothing is kept between the menu
 * choice and the writing.
 */
#include "app/reports/export_actions.h"
#include "app/core/app.h"

#include <algorithm>
#include <cmath>

#include "platform/process.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/session.h"
#include "app/core/windows.h"
#include "app/responses/program.h"
#include "engine/analysis/interpolation.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/reports/references.h"
#include "engine/responses/arrays.h"
#include "engine/responses/frequency.h"
#include "engine/responses/response_point.h"
#include "engine/responses/spectrum.h"
#include "app/noise/noise_actions.h"
#include "engine/responses/transient.h"
#include "engine/roots/rootfinder.h"
#include "ui/windows.h"

std::string App::frequencyUnit() { return unitIsHertz() ? "Hz" : "rad/s"; }

// The function a table belongs to: the numerator's label, even when the
// denominator was chosen for its roots since.
std::string App::functionLabel() { return ::numeratorLabel(currentNumeratorChoice(), false, circuit.nodeCount); }

// The builders in this file call this before adding facts of their own, so these come first in
// each of their tables.
void App::addCommonFacts(ExportTable& table) {
  table.facts.emplace_back("netlist", circuit.netlistBaseName);
  table.facts.emplace_back("phases", Real(circuit.phaseCount));
  table.facts.emplace_back("sampling frequency (Hz)", samplingFrequency());
  // The accuracy warning of the analysis, with its estimate.
  if (flags.analysisMade && store.interpolationError > interpolationTolerance)
    table.facts.emplace_back("interpolation error (relative)", store.interpolationError);
}

// Cells are matched to columns by position alone: the optional groups (deviations, references,
// error) must be added to the header and to each row under the same conditions and in the same
// order.
std::optional<ExportTable> App::responseTable() {
  if (!flags.frequencyResponseValid) return std::nullopt;
  ExportTable table;
  table.title = "frequency response";
  addCommonFacts(table);
  table.facts.emplace_back("function", functionLabel());
  table.facts.emplace_back("output sampling", outputSampleAndHold() ? "S/H" : "impulse");
  // The stored deviations are per unit of variability and are scaled by it in each row. With a
  // variability of 0.1, a gain of 20 dB and a stored deviation of 5, the row gets 0.5, then 19.5
  // and 20.5.
  const Real var = variability();
  if (deviationsShown) {
    table.facts.emplace_back("deviation", statisticalDeviation() ? "statistical" : "deterministic");
    table.facts.emplace_back("variability", var);
  }
  table.addColumn("frequency", frequencyUnit());
  table.addColumn("gain", "dB");
  table.addColumn("phase", "deg");
  if (deviationsShown) {
    table.addColumn("gain deviation", "dB");
    table.addColumn("phase deviation", "deg");
    table.addColumn("gain - deviation", "dB");
    table.addColumn("gain + deviation", "dB");
  }
  // References are numbered from 1 in the headings; the row loop below walks the same vector, so
  // pair r lands under its own two headings.
  for (std::size_t r = 0; r < frequencyReferences.size(); ++r) {
    const std::string name = "reference " + intText(static_cast<int>(r + 1));
    table.addColumn(name + " gain", "dB");
    table.addColumn(name + " phase", "deg");
  }
  // Only a sweep with flagged values has the column of their estimates.
  const bool flagged = programSession.sweep.worstError > responseTolerance;
  if (flagged) table.addColumn("error (relative)");
  // computedCount is the index of the last point, not the number of points: a value of 100 gives
  // 101 rows. The arrays of each reference are read at the same indices and so must reach as far.
  for (int k = 0; k <= computedCount; ++k) {
    const auto at = static_cast<std::size_t>(k);
    std::vector<ExportCell> row{Real{frequencyValues[at]}, Real{gainValues[at]}, Real{phaseValues[at]}};
    if (deviationsShown) {
      // As the report table computes them.
      const Real devG = var * gainDeviations[at], devP = var * phaseDeviations[at];
      row.insert(row.end(), {devG, devP, gainValues[at] - devG, gainValues[at] + devG});
    }
    for (const FrequencyReference& reference : frequencyReferences)
      row.insert(row.end(), {Real{reference.gain[at]}, Real{reference.phase[at]}});
    if (flagged) row.push_back(Real{programSession.sweep.errorValues[at]});
    table.rows.push_back(std::move(row));
  }
  return table;
}

// Only the facts and columns are made here. The rows come from a callback, so the data it reads
// must stay unchanged until the table has been written.
std::optional<ExportTable> App::transientTable() {
  if (!flags.transientValid) return std::nullopt;
  ExportTable table;
  table.title = "transient response";
  addCommonFacts(table);
  table.facts.emplace_back("function", functionLabel());
  const int input = transientInput();
  table.facts.emplace_back("input", input == StepInput ? "step" : input == ImpulseInput ? "impulse" : "sinusoid");
  table.facts.emplace_back("amplitude", transientAmplitude());
  if (input == SinusoidInput) {
    table.facts.emplace_back("sinusoid frequency (Hz)", sinusoidFrequency());
    table.facts.emplace_back("sinusoid phase (deg)", sinusoidPhase());
  }
  table.addColumn("time", "s");
  table.addColumn("phase");
  table.addColumn("input", "V");
  table.addColumn("output", "V");
  for (std::size_t r = 0; r < transientReferences.size(); ++r)
    table.addColumn("reference " + intText(static_cast<int>(r + 1)) + " output", "V");
  // A long run has up to a million rows: each is made as the writer reaches it.
  const int m = std::max(1, circuit.phaseCount);
  const TransientView samples = transientView(transient);
  const std::vector<TransientReference>& references = transientReferences;
  // The references are captured by reference to the member of App, not copied: the table must not
  // outlive App, and the list must not change before the rows are made. exportTable meets this by
  // writing the table at once.
  table.setRowSource(samples.output.size(), [m, samples, &references](std::size_t at, std::vector<ExportCell>& row) {
    const int k = static_cast<int>(at);
    row.emplace_back(Real{samples.time[at]});
    // Phases count from 1 and repeat: with 3 phases, samples 0, 1, 2, 3 give 1, 2, 3, 1.
    row.emplace_back(Real(k % m + 1));
    row.emplace_back(Real{samples.input[at]});
    row.emplace_back(Real{samples.output[at]});
    // A reference may be shorter than the present run. Past its last sample an empty cell keeps
    // the later columns in place and avoids reading beyond its data.
    for (const TransientReference& reference : references)
      row.emplace_back(k <= reference.lastSample ? ExportCell(Real{reference.output[at]}) : ExportCell());
  });
  return table;
}

std::optional<ExportTable> App::spectrumTable() {
  if (!flags.analysisMade || adjointNetwork() || samplingFrequency() == 0) return std::nullopt;
  assembleCurrentNumerator();
  const SpectrumSettings settings = programSpectrumSettings();
  ExportTable table;
  table.title = "output spectrum";
  addCommonFacts(table);
  table.facts.emplace_back("function", functionLabel());
  table.facts.emplace_back("input frequency (" + frequencyUnit() + ")", Real{settings.inputFrequency});
  table.facts.emplace_back("output sampling", settings.sampleAndHold ? "S/H" : "impulse");
  table.addColumn("image");
  table.addColumn("sign");
  table.addColumn("frequency", frequencyUnit());
  table.addColumn("gain", "dB");
  table.addColumn("phase", "deg");
  for (const SpectrumComponent& c : spectrumComponents(settings))
    table.rows.push_back({Real(c.i), Real(c.s), Real{c.frequency}, c.gain, c.phase});
  return table;
}

// Either set is enough for a table; when only one has been computed, the other has no rows and,
// for zeros, no "zeros of" fact.
std::optional<ExportTable> App::rootsTable() {
  if (!flags.polesComputed && !flags.zerosComputed) return std::nullopt;
  ExportTable table;
  table.title = "poles and zeros";
  addCommonFacts(table);
  // Roots are given in w, not z: with 2 phases, a root at w = 0.9 stands for z = 0.81.
  table.facts.emplace_back("plane", "w = z^(1/" + intText(circuit.phaseCount) + ")");
  if (flags.zerosComputed) table.facts.emplace_back("zeros of", functionLabel());
  table.addColumn("kind");
  table.addColumn("index");
  table.addColumn("real");
  table.addColumn("imaginary");
  auto add = [&](const RootSet& set, const char* kind) {
    // The root array is used from element 1 up to and including count, and the index column shows
    // the same number. The numbering starts again for zeros, so a root is identified by kind and
    // index together.
    for (int i = 1; i <= set.count; ++i) {
      const Complex& root = set.root[static_cast<std::size_t>(i)];
      table.rows.push_back({kind, Real(i), root.re, root.im});
    }
  };
  if (flags.polesComputed) add(poles, "pole");
  if (flags.zerosComputed) add(zeros, "zero");
  return table;
}

// Lists both polynomials by rising power of w. The denominator is stored in powers of z, so it has
// a coefficient only at every P-th row. With P = 2, numerator degree 3 and denominator degree 2,
// the rows run from 0 to 4, and the denominator's coefficients stand in rows 0, 2 and 4.
std::optional<ExportTable> App::polynomialsTable() {
  if (!flags.analysisMade) return std::nullopt;
  // Must come before the reads of currentNumerator and its degree below, so that they belong to
  // the function now chosen.
  assembleCurrentNumerator();
  // The lower limit of 1 keeps the divisions and the modulo by P defined.
  const int P = std::max(1, circuit.phaseCount);
  const Polynomial& d = store.denominator;
  ExportTable table;
  table.title = "polynomials";
  addCommonFacts(table);
  table.facts.emplace_back("function", functionLabel());
  table.facts.emplace_back("form", "N(w) / (" + intText(P) + " D(z)), w = z^(1/" + intText(P) + ")");
  table.facts.emplace_back("denominator scale", store.denominatorScale);
  table.addColumn("power of w");
  table.addColumn("power of z");
  table.addColumn("numerator");
  table.addColumn("denominator");
  const int top = std::max<int>(store.currentNumeratorDegree, d.degree * P);
  for (int j = 0; j <= top; ++j) {
    // Past its own degree a polynomial is written as 0 and its array is not read, since top
    // follows the longer of the two.
    const Real n = j <= store.currentNumeratorDegree ? Real{store.currentNumerator[static_cast<std::size_t>(j)]} : 0;
    const Real den = j % P == 0 && j / P <= d.degree ? Real{d.coef[static_cast<std::size_t>(j / P)]} : 0;
    table.rows.push_back({Real(j), Real(j) / Real(P), n, den});
  }
  return table;
}

namespace {

// There is no default case, so a compiler can warn when a new kind is left out; the return after
// the switch serves values outside the enumeration.
std::string titleOf(ExportKind kind) {
  switch (kind) {
    case ExportKind::Response: return "Frequency response";
    case ExportKind::Transient: return "Transient response";
    case ExportKind::Spectrum: return "Output spectrum";
    case ExportKind::Roots: return "Poles and zeros";
    case ExportKind::Polynomials: return "Polynomials";
    case ExportKind::Noise: return "Noise";
  }
  return "";
}

}  // namespace

// These words are also what exportKindNamed accepts and what the proposed file name contains, so
// changing one changes the script command. The usage text and the suggestions of that command
// repeat them and have to be kept in step.
std::string exportKindName(ExportKind kind) {
  switch (kind) {
    case ExportKind::Response: return "response";
    case ExportKind::Transient: return "transient";
    case ExportKind::Spectrum: return "spectrum";
    case ExportKind::Roots: return "roots";
    case ExportKind::Polynomials: return "polynomials";
    case ExportKind::Noise: return "noise";
  }
  return "";
}

// A kind missing from this list could not be chosen by name, even if exportKindName knows it.
std::optional<ExportKind> exportKindNamed(const std::string& name) {
  for (ExportKind kind : {ExportKind::Response, ExportKind::Transient, ExportKind::Spectrum, ExportKind::Roots,
                          ExportKind::Polynomials, ExportKind::Noise})
    if (sameName(exportKindName(kind), name)) return kind;
  return std::nullopt;
}

// Windows that show no plot are passed over: with a dialog on top, the transient window below it
// and the main window last, the answer is Transient. Polynomials is the answer when the walk meets
// none of the three frames.
ExportKind App::exportKindOfFrontWindow() {
  // The plot nearest the front; the main window is always open below.
  UiObject* w = toolkit.topWindow;
  while (w != nullptr) {
    if (w == mainFrame) return noisePlotShown() ? ExportKind::Noise : ExportKind::Response;
    if (w == transientFrame) return ExportKind::Transient;
    if (w == rootsFrame) return ExportKind::Roots;
    w = w->below;
    // Ends the walk if the links lead back to the top window, which the test for null would not
    // catch.
    if (w == toolkit.topWindow) break;
  }
  return ExportKind::Polynomials;
}

std::optional<ExportTable> App::exportTableOf(ExportKind kind) {
  switch (kind) {
    case ExportKind::Response: return responseTable();
    case ExportKind::Transient: return transientTable();
    case ExportKind::Spectrum: return spectrumTable();
    case ExportKind::Roots: return rootsTable();
    case ExportKind::Polynomials: return polynomialsTable();
    case ExportKind::Noise:
      // The other builders check their own data; for noise the check is made here, before the
      // table is asked for.
      if (!currentNoiseDensities()) return std::nullopt;
      return noiseExportTable();
  }
  return std::nullopt;
}

// The file name is checked first, so a wrong ending costs no table. Failures are only logged, not
// returned: the script command that calls this reports no error of its own for them.
void App::exportTable(ExportKind kind, const std::string& path) {
  const ExportFormat format = exportFormatOf(path);
  if (format == ExportFormat::Unknown) {
    logLine("* Export file name must end in .csv or .json");
    return;
  }
  const std::optional<ExportTable> table = exportTableOf(kind);
  if (!table) {
    logLine("* Nothing to export");
    return;
  }
  bool written = false;
  {
    // The inner block limits the deferral to the writing; it ends before the outcome is logged.
    // For a transient table the rows are also computed in this block, as the writer asks for them.
    BreakDeferred whole;  // a break waits for the file to be in place
    written = writeExportFile(path, *table, format);
  }
  if (!written) {
    logLine("* File " + path + " not written");
    return;
  }
  logLine(titleOf(kind) + " exported to file " + path);
}

// The kind is settled before the window opens, because that window would then be the front one.
// The table built here only tests that there is something to export and is dropped; for a
// transient this is cheap, as no rows are made. For a netlist "filter" and the response, the
// proposed name is "filter_response.csv".
void App::exportFromPlotMenu() {
  const ExportKind kind = exportKindOfFrontWindow();
  if (!exportTableOf(kind)) {
    logLine("* Nothing to export");
    return;
  }
  pendingKind = kind;
  exportNameField->text = circuit.netlistBaseName + "_" + exportKindName(kind) + ".csv";
  OpenWindow(exportFrame);
}

// Uses the remembered kind, but builds the table anew: results that changed while the window was
// open are exported as they are now, and results no longer valid end in "Nothing to export".
void App::exportWriteAction(UiObject*) {
  CloseWindow(exportFrame);
  exportTable(pendingKind, exportNameField->text);
}
