#include "app/core/session.h"

#include "app/core/log.h"
#include "app/core/params.h"
#include "platform/memory.h"

namespace {
class PlatformMemory final : public MemoryBudget {
 public:
  std::int32_t totalFree() const override { return memoryTotalFree(); }
  std::int32_t largestFree() const override { return memoryLargestFree(); }
  bool obtain(std::int64_t bytes) override { return memoryObtain(bytes); }
  void release(std::int64_t bytes) override { memoryRelease(bytes); }
};
PlatformMemory platformMemory;
ReportChannel programReport;
}  // namespace

MemoryBudget& programMemory() { return platformMemory; }

Session programSession{platformMemory};
Circuit& circuit = programSession.circuit;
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

bool reportIsOpen() { return programReport.isOpen(); }
bool reportCreate(const std::string& path) { return programReport.create(path); }
void reportWrite(std::string_view text) { programReport.write(text); }
bool reportWritesOk() { return programReport.writesOk(); }
void reportClose() { programReport.close(); }

NumeratorChoice currentNumeratorChoice() {
  return {outputNode(), partialNumerator(), partialInputPhase(), partialOutputPhase(), adjointNetwork()};
}

void assembleCurrentNumerator() {
  assembleCurrentNumerator(circuit, currentNumeratorChoice(), minimumNonZero(), store);
}

std::string numeratorLabel() {
  return numeratorLabel(currentNumeratorChoice(), flags.denominatorChosen, circuit.nodeCount);
}

void listPolynomial(const Polynomial& p) {
  logLines(polynomialLines(p, circuit.phaseCount));
}

void listCurrentNumerator() {
  logLines(currentNumeratorLines(store, circuit.phaseCount));
}
