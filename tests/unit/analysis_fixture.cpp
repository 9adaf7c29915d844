#include "analysis_fixture.h"

#include <fstream>
#include <sstream>

#include "app/core/session.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "platform/memory.h"

bool loadAnalysisFixture(const std::string& name, int phases) {
  std::ifstream file(std::string(KOLP_SOURCE_DIR) + "/tests/unit/data/" + name, std::ios::binary);
  if (!file) return false;
  std::stringstream text;
  text << file.rdbuf();
  NetlistReading reading = readNetlistText(text.str(), phases, MosfetOptions{});
  if (reading.end != ReadingEnd::Complete) return false;
  circuit = reading.circuit;
  memoryInit(0);
  return obtainNumeratorStorage(store, circuit.equationCount, phases, programMemory()) == NumeratorStorageResult::Obtained;
}
