#include "app/circuit/actions.h"
#include "app/core/app.h"

#include <optional>
#include <string>

#include "app/core/session.h"
#include "engine/circuit/circuit.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "platform/process.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/script.h"
#include "app/core/windows.h"
#include "engine/files.h"
#include "platform/graphics.h"
#include "app/reports/actions.h"
#include "ui/draw.h"
#include "ui/pointer.h"
#include "ui/windows.h"

namespace {

// The file that the last reading read ("" when none).

}  // namespace

// The whole file, or the refusal written to the log when it is no regular
// file that can be read (a directory, a device or a pipe never gives a
// netlist, and reading one would hang or fail).
std::optional<std::string> App::readNetlistFile(const std::string& name) {
  std::string text;
  bool truncated = false;
  switch (readRegularFile(name, largestNetlist, text, truncated)) {
    case FileRead::Read:
      if (!truncated) return text;
      logLine("* File " + name + " cannot be read: it is too large for a netlist");
      return std::nullopt;
    case FileRead::NotFound:
    case FileRead::NotRegular:
      logLine("* File " + name + " not found");
      return std::nullopt;
    case FileRead::Failed:
      break;
  }
  logLine("* File " + name + " cannot be read");
  return std::nullopt;
}

// The "MOSFET Parameters" factors multiply Gm: the products must stay
// element values the analysis can take.
bool App::mosfetOptionsUsable(const MosfetOptions& mos) {
  const std::pair<Real, const char*> factors[] = {{mos.cgsForUnitGm, "* Invalid Cgs for Gm=1"},
                                                  {mos.cgdForUnitGm, "* Invalid Cgd for Gm=1"},
                                                  {mos.gdsForUnitGm, "* Invalid Gds for Gm=1"}};
  for (const auto& [factor, refusal] : factors) {
    if (!elementValueUsable(factor)) {
      logLine(refusal);
      return false;
    }
  }
  return true;
}

void App::setIntegerField(UiObject* field, int value) {
  field->intValue = static_cast<std::int16_t>(value);
  field->realValue = value;
  field->text = intText(value);
  RedrawControl(field);
}

namespace {

void setMaximum(UiObject* field, int maximum) { field->maxInt = static_cast<std::int16_t>(maximum); }

}  // namespace

MosfetOptions App::currentMosfetOptions() {
  MosfetOptions mos;
  mos.capacitancesProportional = gateCapacitancesProportional();
  mos.cgsForUnitGm = cgsForUnitGm();
  mos.cgdForUnitGm = cgdForUnitGm();
  mos.gdsProportional = gdsProportional();
  mos.gdsForUnitGm = gdsForUnitGm();
  return mos;
}

// After a fatal error of the reading: no circuit, no numerator storage, no
// result of the circuit before; the "Netlist File" window back for a
// correction. Everything else stays as it was.
void App::abandonReading() {
  releaseNumeratorStorage(store);
  circuit = Circuit{};
  invalidateNetlist();
  OpenWindow(netlistFrame);
}

const std::string& App::loadedNetlistFile() { return readNetlistPath; }

void App::readNetlistAction(UiObject*) {
  CloseWindow(netlistFrame);
  CloseWindow(directoryFrame);

  // Whatever happens next, nothing computed for the old circuit stays.
  releaseNumeratorStorage(store);
  invalidateNetlist();
  circuit = Circuit{};
  readNetlistPath.clear();

  std::string name = netlistFileName();
  const std::string completed = completeNetlistName(name);
  if (completed != name) {
    name = completed;
    netlistNameField->text = name;
    RedrawControl(netlistNameField);
  }
  const std::string baseName = netlistBaseNameOf(name);
  circuit.netlistBaseName = baseName;

  const MosfetOptions mos = currentMosfetOptions();
  if (!mosfetOptionsUsable(mos)) return;
  std::optional<std::string> text = readNetlistFile(name);
  if (!text) return;
  logLine("Reading file " + name);

  // Each listing line is written as soon as it is read.
  NetlistReading reading =
      readNetlistText(*text, phasesParameter(), mos, [this](std::string_view line) { logLine(line); });
  if (reading.end == ReadingEnd::FatalError) {
    fatalError(reading.fatalMessage, reading.hint);
    abandonReading();
    return;
  }
  if (reading.end == ReadingEnd::InvalidNumber) {
    invalidNumberError(reading.hint);
    abandonReading();
    return;
  }

  circuit = reading.circuit;
  circuit.netlistBaseName = baseName;
  const NumeratorStorageResult storage =
      obtainNumeratorStorage(store, circuit.equationCount, circuit.phaseCount);
  if (storage != NumeratorStorageResult::Obtained) {
    fatalError(numeratorStorageMessage(storage));
    abandonReading();
    return;
  }
  // The netlist and the report file are never open at the same time. A
  // reading that fails or is refused leaves the report of the circuit before
  // open.
  closeReportFileIfOpen();
  readNetlistPath = name;
  // Its element list is stale.
  CloseWindow(sensitivityFrame);
  setIntegerField(complexityField, circuit.complexityOrder);

  setMaximum(inputPhaseField, circuit.phaseCount);
  setMaximum(outputPhaseField, circuit.phaseCount);
  flags.netlistRead = true;
  invalidateAnalysis();

  for (UiObject* field : {sensitivityOutputField, outputNodeField}) {
    setMaximum(field, circuit.slotCount);
    if (field->intValue > circuit.slotCount) setIntegerField(field, 1);
  }
  OpenWindow(analysisFrame);
}
