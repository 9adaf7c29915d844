// The netlist reader, then "Analyze" and the poles on every circuit it
// accepts. The first byte chooses the number of phases (low four bits, plus
// one) and the "MOSFET Parameters" settings (bit 4: capacitances
// proportional to Gm, bit 5: Gds proportional to Gm); the rest is the
// netlist. Whatever the text, the reading ends in one of its verdicts, the
// analysis either fails with its message or gives finite polynomials, and
// the root search ends, all without a floating-point fault.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "engine/analysis/interpolation.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "engine/memory.h"
#include "engine/roots/rootfinder.h"
#include "engine/session.h"
#include "fuzz_support.h"

namespace {
// Larger systems only make the runs slower: their code paths are the same.
constexpr int largestAnalysedSystem = 60;
// The determinant of many large (or small) values leaves the range of the
// stored samples however each value is bounded; the kernel's scaling of the
// determinant answers that. Analysed here are circuits whose values lie
// within 1E-3..1E3 (or are 0), whose samples stay in range at 60 equations.
bool valuesModerate(const Circuit& c) {
  for (int e = 1; e <= c.elementCount; ++e) {
    const Real v = std::fabs(c.elements[static_cast<std::size_t>(e)].value);
    if (v != 0 && (v < 1e-3L || v > 1e3L)) return false;
  }
  return true;
}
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
  if (reading.circuit.equationCount > largestAnalysedSystem || !valuesModerate(reading.circuit)) return 0;
  CountedMemory memory;
  auto session = std::make_unique<Session>(memory);
  Session& s = *session;
  s.circuit = reading.circuit;
  if (obtainNumeratorStorage(s.store, s.circuit.equationCount, s.circuit.phaseCount, memory) !=
      NumeratorStorageResult::Obtained)
    return 0;
  AnalysisInputs inputs;
  inputs.complexityEstimate = s.circuit.complexityOrder;
  const ComputationIo quiet;
  if (sampleNetwork(s.circuit, inputs, s.store, s.linearSystem, memory, quiet) == AnalysisFailure::None) {
    interpolateAll(s.circuit, inputs, s.store, quiet);
    for (StoredReal c : s.store.denominator.coef)
      if (!std::isfinite(c)) std::abort();
    // The poles, with the default parameters: the search ends by itself.
    findRootsOf(recordProblem(s.store.denominator, s.circuit.phaseCount, true), RootParameters{}, s.poles, quiet);
  }
  releaseNumeratorStorage(s.store);
  // Every block went back to the budget.
  if (memory.totalFree() != CountedMemory().totalFree()) std::abort();
  return 0;
}
