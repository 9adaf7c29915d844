// The Monte Carlo batch on its thread pool against the same batch on one
// thread and against analyses of each sample's values done one at a time,
// and a stop asked by the caller. Links the engine alone; run under
// ThreadSanitizer it shows the workers share nothing but their rows.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/batch/monte_carlo.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "engine/memory.h"
#include "engine/responses/frequency.h"

namespace {

int failures = 0;
void check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what);
    ++failures;
  }
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// T at theta of one circuit analysed on its own, as the batch computes it.
Complex directResponse(const Circuit& circuit, const MonteCarloSettings& s, Real theta) {
  CountedMemory memory;
  PolynomialStore store(memory);
  LinearSystem system(memory);
  obtainNumeratorStorage(store, circuit.equationCount, circuit.phaseCount);
  sampleNetwork(circuit, s.inputs, store, system, ComputationIo{});
  interpolateAll(circuit, s.inputs, store, ComputationIo{});
  assembleCurrentNumerator(circuit, s.choice, s.inputs.minimumNonZero, store);
  const int n = circuit.phaseCount;
  auto horner = [](auto coef, int degree, Complex x) {
    Complex v;
    for (int k = degree; k >= 0; --k) {
      v = complexMultiply(v, x);
      v.re += coef[static_cast<std::size_t>(k)];
    }
    return v;
  };
  const Complex N = horner(store.currentNumerator, store.currentNumeratorDegree, {std::cos(theta / n), std::sin(theta / n)});
  const Complex D = horner(store.denominator.coef, store.denominator.degree, {std::cos(theta), std::sin(theta)});
  Complex T = guardedDivide(N, D);
  releaseNumeratorStorage(store);
  return {T.re / n, T.im / n};
}

}  // namespace

int main() {
  MosfetOptions mos;
  mos.capacitancesProportional = true;
  mos.cgsForUnitGm = 1e-9L;
  mos.cgdForUnitGm = 0;
  const NetlistReading reading = readNetlistText(readFile(std::string(KOLP_SOURCE_DIR) + "/examples/si_biquad.net"), 2, mos);
  check(reading.end == ReadingEnd::Complete, "the SI biquad reads");
  MonteCarloSettings s;
  s.circuit = &reading.circuit;
  s.inputs.complexityEstimate = reading.circuit.complexityOrder;
  s.inputs.sensitivityOutput = 8;
  s.choice.outputNode = 8;
  for (int e = 1; e <= reading.circuit.elementCount; ++e)
    if (reading.circuit.elements[static_cast<std::size_t>(e)].selected) s.varied.push_back(e);
  s.sigma = 0.02L;
  s.seed = 99;
  s.samples = 48;
  s.angles = {0.05L, 0.5L, 2.0L};
  s.threads = 1;
  const MonteCarloResult alone = runMonteCarlo(s);
  s.threads = 6;
  const MonteCarloResult pooled = runMonteCarlo(s);
  check(alone.response == pooled.response && alone.values == pooled.values, "six threads give the rows of one");
  bool allDone = true;
  for (SampleOutcome o : pooled.outcomes) allDone = allDone && o == SampleOutcome::Done;
  check(allDone, "every sample is done");

  // Sample 5 analysed alone at the values the batch drew for it.
  Circuit five = reading.circuit;
  for (std::size_t k = 0; k < s.varied.size(); ++k)
    five.elements[static_cast<std::size_t>(s.varied[k])].value =
        reading.circuit.elements[static_cast<std::size_t>(s.varied[k])].value *
        (1 + s.sigma * static_cast<Real>(sampleDeviate(s.seed, 5, static_cast<int>(k))));
  for (std::size_t j = 0; j < s.angles.size(); ++j) {
    const Complex T = directResponse(five, s, s.angles[j]);
    const double re = pooled.response[2 * (5 * s.angles.size() + j)], im = pooled.response[2 * (5 * s.angles.size() + j) + 1];
    check(std::fabs(re - static_cast<double>(T.re)) <= 1e-12 * std::hypot(re, im) &&
              std::fabs(im - static_cast<double>(T.im)) <= 1e-12 * std::hypot(re, im),
          "a sample is the analysis of its values");
  }

  // A stop asked after three samples of the caller's: the rest stay undone.
  int asked = 0;
  s.samples = 5000;
  s.stopWanted = [&] { return ++asked > 3; };
  const MonteCarloResult stopped = runMonteCarlo(s);
  int notRun = 0;
  for (SampleOutcome o : stopped.outcomes) notRun += o == SampleOutcome::NotRun;
  check(stopped.stopped && notRun > 0, "a stop leaves samples undone");
  if (failures == 0) std::printf("monte carlo threads: ok\n");
  return failures == 0 ? 0 : 1;
}
