// The netlist reader, then "Analyze", the poles and the zeros of one
// numerator on every circuit it accepts, at any value it accepts, and the
// measurements of its first node's global function. The first
// byte chooses the number of phases (low four bits, plus one) and the
// "MOSFET Parameters" settings (bit 4: capacitances proportional to Gm,
// bit 5: Gds proportional to Gm); the rest is the netlist. Whatever the
// text, the reading ends in one of its verdicts, the analysis either fails
// with its message or gives finite polynomials, and the root searches end,
// all without a floating-point fault.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "engine/analysis/interpolation.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "engine/memory.h"
#include "engine/responses/measure.h"
#include "engine/roots/rootfinder.h"
#include "engine/session.h"
#include "fuzz_support.h"

namespace {
// Larger systems only make the runs slower: their code paths are the same.
constexpr int largestAnalysedSystem = 60;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enableProgramTraps();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int phases = 1 + (data[0] & 0x0F);
  MosfetOptions mos;
  mos.capacitancesProportional = (data[0] & 0x10) != 0;
  mos.gdsProportional = (data[0] & 0x20) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  NetlistReading reading = readNetlistText(text, phases, mos);
  if (reading.end != ReadingEnd::Complete) {
    if (reading.end == ReadingEnd::FatalError && reading.fatalMessage.empty()) std::abort();
    return 0;
  }
  if (reading.circuit.equationCount > largestAnalysedSystem) return 0;
  CountedMemory memory;
  auto session = std::make_unique<Session>(memory);
  Session& s = *session;
  s.circuit = reading.circuit;
  if (obtainNumeratorStorage(s.store, s.circuit.equationCount, s.circuit.phaseCount) !=
      NumeratorStorageResult::Obtained)
    return 0;
  AnalysisInputs inputs;
  inputs.complexityEstimate = s.circuit.complexityOrder;
  const ComputationIo quiet;
  if (sampleNetwork(s.circuit, inputs, s.store, s.linearSystem, quiet) == AnalysisFailure::None) {
    interpolateAll(s.circuit, inputs, s.store, quiet);
    const auto finite = [](const Polynomial& p) {
      for (StoredReal c : p.coef)
        if (!std::isfinite(c)) return false;
      return true;
    };
    if (!finite(s.store.denominator)) std::abort();
    for (const auto* table : {&s.store.normalNumerators, &s.store.adjointNumerators})
      for (const Polynomial& p : *table)
        if (!finite(p)) std::abort();
    // The poles, and the zeros of one numerator (which one follows the
    // input's length), with the default parameters: each search ends by itself.
    findRootsOf(recordProblem(s.store.denominator, s.circuit.phaseCount, true), RootParameters{}, s.poles, quiet);
    if (!s.store.normalNumerators.empty()) {
      const Polynomial& n = s.store.normalNumerators[size % s.store.normalNumerators.size()];
      findRootsOf(recordProblem(n, s.circuit.phaseCount, false), RootParameters{}, s.zeros, quiet);
    }
    assembleCurrentNumerator(s.circuit, NumeratorChoice{}, inputs.minimumNonZero, s.store);
    MeasureSettings m;
    m.phases = s.circuit.phaseCount;
    m.numerator = {s.store.currentNumerator, s.store.currentNumeratorDegree};
    m.denominator = &s.store.denominator;
    m.bandLow = 0.01L;
    m.bandHigh = 0.2L;
    m.delayFrequency = 0.1L;
    if (!measureFunction(m).refusal.empty()) std::abort();
  }
  releaseNumeratorStorage(s.store);
  // Every block went back to the budget.
  if (memory.totalFree() != CountedMemory().totalFree()) std::abort();
  return 0;
}
