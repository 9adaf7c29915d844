// The root finder as the program runs it: parameters from the controls of
// "Poles and Zeros Parameters", text to the message log, the flags set when
// a search completes.
#include <cmath>
#include "app/core/app.h"

#include "app/core/session.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "engine/roots/rootfinder.h"
#include "ui/pointer.h"

void App::setProgramKeyQuery(std::function<bool()> query) { programKeyQuery = std::move(query); }

ComputationIo App::programIo() {
  ComputationIo io;
  io.keyWaiting = programKeyQuery ? programKeyQuery : std::function<bool()>([this] { return KeyWaiting(); });
  io.write = [this](std::string_view text) { logText(text); };
  io.line = [this](std::string_view text) { logLine(text); };
  return io;
}

RootParameters App::rootParameters() {
  return {errorTolerance(), magnitudeTolerance(), Complex{realApproximation(), imaginaryApproximation()}};
}

// A tolerance of 0 (or one that is 0 in the build's arithmetic) lets no step
// converge; a start beyond 1E60 has a polynomial value no build can hold.
bool App::rootParametersUsable() {
  constexpr Real farthestStart = 1e60L;
  const char* refusal = nullptr;
  if (!(errorTolerance() > 0)) {
    refusal = "* Invalid error tolerance";
  } else if (!(std::fabs(realApproximation()) <= farthestStart)) {
    refusal = "* Invalid real approximation";
  } else if (!(std::fabs(imaginaryApproximation()) <= farthestStart)) {
    refusal = "* Invalid imag approximation";
  }
  if (refusal != nullptr) logLine(refusal);
  return refusal == nullptr;
}

void App::findRoots(const Polynomial* polynomial, RootSet& target, bool isDenominator, bool isGlobal) {
  RootProblem problem = isGlobal ? currentNumeratorProblem(store, circuit.phaseCount)
                                 : recordProblem(*polynomial, circuit.phaseCount, isDenominator);
  problem.isDenominator = isDenominator;
  if (findRootsOf(problem, rootParameters(), target, programIo()) != RootOutcome::Found) return;
  if (isDenominator)
    flags.polesComputed = true;
  else
    flags.zerosComputed = true;
}

// Steps: the poles unless computed, with the denominator chosen; then, with
// the numerator chosen, the zeros unless computed: of the global numerator
// assembled, or of the one record a partial numerator is.
void App::computeRootsAction() {
  if (!rootParametersUsable()) return;
  flags.denominatorChosen = true;
  if (!flags.polesComputed) {
    logLine("Computing roots of " + numeratorLabel());
    findRoots(&store.denominator, poles, true, false);
  }
  flags.denominatorChosen = false;
  if (flags.zerosComputed) return;
  logLine("Computing roots of " + numeratorLabel());
  const NumeratorChoice choice = currentNumeratorChoice();
  if (!choice.partial) {
    assembleCurrentNumerator();
    findRoots(nullptr, zeros, false, true);
    return;
  }
  const Polynomial* chosen = chosenPolynomial(circuit, store, choice, choice.outputPhase, choice.inputPhase);
  if (chosen != nullptr)
    findRoots(chosen, zeros, false, false);
  else
    logLine("* No roots to compute");
}

void App::listRoots(const RootSet& set) {
  logLines(rootLines(set, numeratorLabel(), circuit.phaseCount, errorTolerance()));
}
