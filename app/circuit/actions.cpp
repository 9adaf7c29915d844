#include "app/circuit/actions.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/core/session.h"
#include "engine/circuit/circuit.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "app/core/errors.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/script.h"
#include "app/core/windows.h"
#include "platform/graphics.h"
#include "app/reports/actions.h"
#include "ui/draw.h"
#include "ui/pointer.h"
#include "ui/windows.h"

namespace {

// The whole file, or nothing when it is no regular file that can be read
// (a directory, a device or a pipe would never give a netlist).
std::optional<std::string> readWholeFile(const std::string& name) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(name, error)) return std::nullopt;
  std::ifstream file(name, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return text;
}

void setIntegerField(UiObject* field, int value) {
  field->intValue = static_cast<std::int16_t>(value);
  field->realValue = value;
  field->text = intText(value);
  RedrawControl(field);
}

void setMaximum(UiObject* field, int maximum) { field->maxInt = static_cast<std::int16_t>(maximum); }

MosfetOptions currentMosfetOptions() {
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
void abandonReading() {
  releaseNumeratorStorage(store);
  circuit = Circuit{};
  invalidateNetlist();
  OpenWindow(netlistFrame);
}

}  // namespace

void readNetlistAction(UiObject*) {
  CloseWindow(netlistFrame);
  CloseWindow(directoryFrame);

  releaseNumeratorStorage(store);
  flags.netlistRead = false;
  circuit = Circuit{};

  std::string name = netlistFileName();
  const std::string completed = completeNetlistName(name);
  if (completed != name) {
    name = completed;
    netlistNameField->text = name;
    RedrawControl(netlistNameField);
  }
  const std::string baseName = netlistBaseNameOf(name);
  circuit.netlistBaseName = baseName;

  std::optional<std::string> text = readWholeFile(name);
  if (!text) {
    logLine("* File " + name + " not found");
    return;
  }
  logLine("Reading file " + name);

  NetlistReading reading = readNetlistText(*text, phasesParameter(), currentMosfetOptions());
  for (const std::string& line : reading.lines) logLine(line);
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
      obtainNumeratorStorage(store, circuit.equationCount, circuit.phaseCount, *programSession.memory);
  if (storage != NumeratorStorageResult::Obtained) {
    fatalError(numeratorStorageMessage(storage));
    abandonReading();
    return;
  }
  // The netlist and the report file are never open at the same time. A
  // reading that fails leaves the report of the circuit before open.
  closeReportFileIfOpen();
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
