/*
 * Hands the session's own circuit, store and numerator choice to the engine's free functions, and
 * passes the memory and report calls straight on.
 */
#include "app/core/session.h"
#include "app/core/app.h"

#include "app/core/log.h"
#include "app/core/params.h"
#include "platform/memory.h"

MemoryBudget& App::programMemory() { return platformMemory; }

bool App::reportIsOpen() { return programReport.isOpen(); }
bool App::reportCreate(const std::string& path) { return programReport.create(path); }
void App::reportWrite(std::string_view text) { programReport.write(text); }
bool App::reportWritesOk() { return programReport.writesOk(); }
void App::reportClose() { programReport.close(); }

// Gathered anew on each call, so assembling and labelling both ask for the choice as it stands
// then.
NumeratorChoice App::currentNumeratorChoice() {
  return {outputNode(), partialNumerator(), partialInputPhase(), partialOutputPhase(), adjointNetwork()};
}

// The leading :: is needed: inside App the bare name would find this member instead.
void App::assembleCurrentNumerator() {
  ::assembleCurrentNumerator(circuit, currentNumeratorChoice(), minimumNonZero(), store);
}

std::string App::numeratorLabel() {
  return ::numeratorLabel(currentNumeratorChoice(), flags.denominatorChosen, circuit.nodeCount);
}

void App::listPolynomial(const Polynomial& p) {
  logLines(polynomialLines(p, circuit.phaseCount));
}

void App::listCurrentNumerator() {
  logLines(currentNumeratorLines(store, circuit.phaseCount));
}
