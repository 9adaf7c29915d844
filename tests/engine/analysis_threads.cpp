// Analyses on several threads against the same analyses on one: the log
// (countdown and dots included), every record's samples, coefficients and
// check samples, and every verdict of the check, bit for bit; a budget with
// room for no second system; a pole on a point of the circle that a thread
// other than the caller's meets; a stop asked in the progress. Then the
// sweeps with deviations whose points the analysis' threads compute ahead,
// against the same sweeps on one thread: every stored value, the log, and
// a sweep stopped by a key, resumed. Links the engine alone; run under
// ThreadSanitizer it shows the threads share nothing but what they hand
// over.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/analysis/interpolation.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "engine/memory.h"
#include "engine/responses/frequency.h"

namespace {

int failures = 0;
void check(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what.c_str());
    ++failures;
  }
}

std::string readFile(const std::string& path) {
  std::ifstream file(std::string(KOLP_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

constexpr std::int32_t unlimited = std::numeric_limits<std::int32_t>::max();

struct Case {
  const char* file;
  int phases;
  int output;
};

struct Run {
  explicit Run(std::int32_t bytes) : memory(bytes), store(memory), system(memory) {}
  CountedMemory memory;
  PolynomialStore store;
  LinearSystem system;
  std::string log;
  AnalysisFailure failure = AnalysisFailure::None;
};

std::unique_ptr<Run> analyse(const Circuit& circuit, int output, int threads,
                             std::int32_t bytes = unlimited, int stopAfter = -1) {
  auto run = std::make_unique<Run>(bytes);
  if (obtainNumeratorStorage(run->store, circuit.equationCount, circuit.phaseCount) !=
      NumeratorStorageResult::Obtained) {
    run->failure = AnalysisFailure::NoMemory;
    return run;
  }
  AnalysisInputs inputs;
  inputs.complexityEstimate = circuit.complexityOrder;
  inputs.sensitivityOutput = output;
  inputs.threads = threads;
  int writes = 0;
  const ComputationIo io{[&](std::string_view line) { run->log += std::string(line) + "\n"; },
                         [&](std::string_view text) {
                           if (stopAfter >= 0 && ++writes > stopAfter) throw std::runtime_error("stop");
                           run->log += text;
                         }};
  try {
    run->failure = sampleNetwork(circuit, inputs, run->store, run->system, io);
    if (run->failure == AnalysisFailure::None) interpolateAll(circuit, inputs, run->store, io);
  } catch (const std::runtime_error&) {
    releaseSystem(run->system);
    run->log += "<stopped>";
  }
  return run;
}

bool samePolynomial(const Polynomial& a, const Polynomial& b) {
  return a.degree == b.degree && a.shift == b.shift &&
         std::memcmp(a.coef.data(), b.coef.data(), sizeof a.coef) == 0 &&
         std::memcmp(a.scratch.data(), b.scratch.data(), sizeof a.scratch) == 0 &&
         std::memcmp(a.checkSample.data(), b.checkSample.data(), sizeof a.checkSample) == 0;
}

bool sameBits(Real a, Real b) { return std::memcmp(&a, &b, sizeof(Real) > 8 ? 10 : sizeof(Real)) == 0; }

void compare(const Run& one, const Run& many, const std::string& name) {
  check(one.failure == many.failure, name + ": the same outcome");
  check(one.log == many.log, name + ": the same log\n--- one:\n" + one.log + "\n--- many:\n" + many.log);
  const PolynomialStore& x = one.store;
  const PolynomialStore& y = many.store;
  check(samePolynomial(x.denominator, y.denominator), name + ": the same denominator");
  bool records = x.normalNumerators.size() == y.normalNumerators.size();
  for (std::size_t r = 0; records && r < x.normalNumerators.size(); ++r)
    records = samePolynomial(x.normalNumerators[r], y.normalNumerators[r]) &&
              samePolynomial(x.adjointNumerators[r], y.adjointNumerators[r]);
  check(records, name + ": the same numerators");
  check(sameBits(x.denominatorScale, y.denominatorScale) && sameBits(x.interpolationError, y.interpolationError) &&
            sameBits(x.normalNoise, y.normalNoise) && sameBits(x.adjointNoise, y.adjointNoise) &&
            sameBits(x.analysisRadius, y.analysisRadius) && x.unitCheckSolved == y.unitCheckSolved &&
            x.equationExponent == y.equationExponent && x.sampleExponent == y.sampleExponent,
        name + ": the same scales and check");
  check(one.memory.totalFree() == many.memory.totalFree(), name + ": the budget given back");
}

bool sameArray(const ResponseArray& a, const ResponseArray& b) {
  return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

// A 401-point sweep with deviations of the global numerator of `output`
// after an analysis on `threads`, stopped by a key after `stopAt` points
// and resumed when stopAt >= 0. Returns the sweep; log gets its lines.
FrequencySweep sweepAfter(const Circuit& circuit, int output, int threads, int stopAt, std::string& log) {
  Circuit selected = circuit;
  for (int e = 1; e <= selected.elementCount; ++e) selected.elements[static_cast<std::size_t>(e)].selected = true;
  const auto run = analyse(selected, output, threads);
  assembleCurrentNumerator(selected, NumeratorChoice{output, false, 1, 1, false}, 1e-10L, run->store);
  FrequencySweep sweep;
  sweep.deviationsShown = true;
  SweepSettings settings;
  settings.segments = 400;
  settings.hertz = true;
  settings.samplingFrequency = 1;
  settings.minimumFrequency = 1e-4L;
  settings.maximumFrequency = 0.5L;
  settings.circuit = &selected;
  settings.store = &run->store;
  int asked = 0;
  settings.io = ComputationIo{[&](std::string_view line) { log += std::string(line) + "\n"; }, TextSink{}};
  settings.io.keyWaiting = [&] { return stopAt >= 0 && ++asked == stopAt; };
  startResponseSweep(sweep, false);
  if (!runResponseSweep(settings, sweep)) {
    log += "<stopped at " + std::to_string(sweep.computedCount) + ">\n";
    runResponseSweep(settings, sweep);
  }
  return sweep;
}

void compareSweeps(const Circuit& circuit, int output, int stopAt, const std::string& name) {
  std::string oneLog, manyLog;
  const FrequencySweep one = sweepAfter(circuit, output, 1, stopAt, oneLog);
  const FrequencySweep many = sweepAfter(circuit, output, 8, stopAt, manyLog);
  check(oneLog == manyLog, name + ": the same sweep log\n--- one:\n" + oneLog + "--- many:\n" + manyLog);
  check(one.computedCount == many.computedCount && sameBits(one.worstError, many.worstError),
        name + ": the same points and worst error");
  check(sameArray(one.frequencyValues, many.frequencyValues) && sameArray(one.gainValues, many.gainValues) &&
            sameArray(one.phaseValues, many.phaseValues) && sameArray(one.gainDeviations, many.gainDeviations) &&
            sameArray(one.phaseDeviations, many.phaseDeviations) && sameArray(one.errorValues, many.errorValues),
        name + ": the same values, deviations and errors");
}

Circuit readCircuit(const Case& c) {
  MosfetOptions mos;
  mos.capacitancesProportional = true;
  mos.cgsForUnitGm = 1e-9L;
  mos.cgdForUnitGm = 0;
  const NetlistReading reading = readNetlistText(readFile(c.file), c.phases, mos);
  check(reading.end == ReadingEnd::Complete, std::string(c.file) + " reads");
  return reading.circuit;
}

}  // namespace

int main() {
  const Case cases[] = {
      {"examples/si_biquad.net", 2, 8},
      {"examples/sc_lowpass.net", 2, 5},
      {"examples/sc_integrator.net", 2, 5},  // a pole on the unit circle: a check point not solved
      {"tests/families/comb16.net", 16, 3},  // inaccurate: the warning and its figure
      {"tests/families/lowpass5_osr1000.net", 2, 29},
      {"tests/families/cascade30.net", 2, 179},
      {"tests/cases/analysis_pole_on_circle.net", 2, 5},  // the first point singular
      {"tests/engine/analysis_pole_behind.net", 2, 5},    // the last point singular
      {"tests/cases/analysis_singular_unused.net", 2, 1},
  };
  for (const Case& c : cases) {
    const Circuit circuit = readCircuit(c);
    const auto one = analyse(circuit, c.output, 1);
    for (int threads : {2, 3, 8}) compare(*one, *analyse(circuit, c.output, threads), std::string(c.file) + " on " +
                                                                                         std::to_string(threads));
  }
  const Circuit biquad = readCircuit(cases[0]);
  {
    // Room for the storage and one system only: the caller solves alone.
    const auto one = analyse(biquad, 8, 1);
    const std::int64_t E = biquad.equationCount + 1, P = biquad.phaseCount + 1;
    const auto used = static_cast<std::int32_t>(one->store.numeratorMemory.bytes() + 6 * E * rowReferenceBytes +
                                                2 * E * E * realBytes + 4 * E * P * realBytes);
    compare(*analyse(biquad, 8, 1, used), *analyse(biquad, 8, 8, used), "a budget of one system");
  }
  {
    // A stop in the progress ends the analysis on every thread and gives
    // its memory back.
    const auto stopped = analyse(biquad, 8, 8, unlimited, 3);
    check(stopped->log.find("<stopped>") != std::string::npos, "the stop ends the analysis");
    check(stopped->memory.totalFree() == unlimited - stopped->store.numeratorMemory.bytes(),
          "a stopped analysis gives its systems back");
  }
  // Sweeps: a ladder-like filter, the 16-path comb (most points solved
  // directly, left to the loop), and a sweep stopped after 100 points.
  compareSweeps(biquad, 8, -1, "the biquad's sweep");
  compareSweeps(readCircuit(cases[1]), 5, 100, "the SC lowpass's sweep, stopped");
  compareSweeps(readCircuit(cases[3]), 3, -1, "the comb's sweep");
  if (failures == 0) std::printf("analysis threads: ok\n");
  return failures == 0 ? 0 : 1;
}
