/*
 * Turns a netlist on disk into a circuit with numerator storage, ready for sampling; the App
 * overload delegates to the Session one.
 */
#include "app/core/app.h"
#include "analysis_fixture.h"

#include <fstream>
#include <sstream>

#include "app/core/session.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "platform/memory.h"

bool loadAnalysisFixture(const std::string& name, int phases, Session& session) {
  std::ifstream file(std::string(KOLP_SOURCE_DIR) + "/tests/unit/data/" + name, std::ios::binary);
  if (!file) return false;
  std::stringstream text;
  text << file.rdbuf();
  NetlistReading reading = readNetlistText(text.str(), phases, MosfetOptions{});
  // Up to here a failure leaves the session untouched.
  if (reading.end != ReadingEnd::Complete) return false;
  session.circuit = reading.circuit;
  // The tables are sized by the new circuit's equation count, so a failure here leaves that
  // circuit in place.
  return obtainNumeratorStorage(session.store, session.circuit.equationCount, phases) ==
         NumeratorStorageResult::Obtained;
}

bool loadAnalysisFixture(const std::string& name, int phases, App& app) {
  app.memoryInit(0);
  return loadAnalysisFixture(name, phases, app.programSession);
}
