// The root finder as the program runs it: parameters from the controls of
// "Poles and Zeros Parameters", text to the message log, the flags set when
// a search completes.
#include "app/core/session.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "engine/roots/rootfinder.h"
#include "ui/pointer.h"

namespace {
std::function<bool()> programKeyQuery;
}  // namespace

void setProgramKeyQuery(std::function<bool()> query) { programKeyQuery = std::move(query); }

ComputationIo programIo() {
  ComputationIo io;
  io.keyWaiting = programKeyQuery ? programKeyQuery : [] { return KeyWaiting(); };
  io.write = [](std::string_view text) { logText(text); };
  io.line = [](std::string_view text) { logLine(text); };
  return io;
}

namespace {

RootParameters rootParameters() {
  return {errorTolerance(), magnitudeTolerance(), Complex{realApproximation(), imaginaryApproximation()}};
}

}  // namespace

void findRoots(const Polynomial* polynomial, RootSet& target, bool isDenominator, bool isGlobal) {
  RootProblem problem;
  problem.phases = circuit.phaseCount;
  problem.isDenominator = isDenominator;
  problem.isGlobal = isGlobal;
  if (isGlobal) {
    problem.coefficients = std::span<const StoredReal>(store.currentNumerator);
    problem.degree = store.currentNumeratorDegree;
  } else {
    problem.coefficients = std::span<const StoredReal>(polynomial->coef);
    problem.degree = polynomial->degree;
    problem.shift = polynomial->shift;
  }
  if (findRootsOf(problem, rootParameters(), target, programIo()) != RootOutcome::Found) return;
  if (isDenominator)
    flags.polesComputed = true;
  else
    flags.zerosComputed = true;
}

void computeRootsAction() {
  // 1.
  flags.denominatorChosen = true;
  if (!flags.polesComputed) {
    logLine("Computing roots of " + numeratorLabel());
    findRoots(&store.denominator, poles, true, false);
  }
  // 2.
  flags.denominatorChosen = false;
  if (flags.zerosComputed) return;
  // 3.
  logLine("Computing roots of " + numeratorLabel());
  const NumeratorChoice choice = currentNumeratorChoice();
  if (!choice.partial) {
    // 4.
    assembleCurrentNumerator();
    findRoots(nullptr, zeros, false, true);
    return;
  }
  // 5.
  const Polynomial* chosen = chosenPolynomial(circuit, store, choice, choice.outputPhase, choice.inputPhase);
  if (chosen != nullptr)
    findRoots(chosen, zeros, false, false);
  else
    logLine("* No roots to compute");
}

void listRoots(const RootSet& set) {
  for (const std::string& line : rootLines(set, numeratorLabel(), circuit.phaseCount, errorTolerance())) logLine(line);
}
