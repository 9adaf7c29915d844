#include "engine/analysis/polynomial.h"

#include <cmath>

#include "engine/circuit/circuit.h"
#include "engine/text/numtext.h"

const Polynomial* chosenPolynomial(const Circuit& circuit, PolynomialStore& source, const NumeratorChoice& choice,
                                   int outputPhase, int inputPhase) {
  const int P = circuit.phaseCount;
  // Phases beyond the circuit's (kept from an earlier reading) and slots off the maps add nothing.
  if (outputPhase < 1 || outputPhase > P || inputPhase < 1 || inputPhase > P) return nullptr;
  if (choice.outputNode < 0 || choice.outputNode > maxSlots) return nullptr;
  const SlotMap& map = choice.adjoint ? circuit.RowMap : circuit.ColumnMap;
  const int idx = map[static_cast<std::size_t>(outputPhase)][static_cast<std::size_t>(choice.outputNode)];
  if (idx == 0 || idx > source.equations || P != source.phases) return nullptr;
  return choice.adjoint ? &source.adjoint(idx, inputPhase) : &source.normal(idx, inputPhase);
}

// Steps: the phase ranges of the choice; the sum cleared; every chosen
// record added at its powers of w; the highest powers below the threshold
// trimmed.
void assembleCurrentNumerator(const Circuit& circuit, const NumeratorChoice& choice, Real minimumNonZero,
                              PolynomialStore& target) {
  const int P = circuit.phaseCount;
  target.currentChoice = choice;
  if (choice.partial) {
    target.firstOutputPhase = target.lastOutputPhase = choice.outputPhase;
    target.firstInputPhase = target.lastInputPhase = choice.inputPhase;
  } else {
    target.firstOutputPhase = target.firstInputPhase = 1;
    target.lastOutputPhase = target.lastInputPhase = P;
  }
  target.currentNumerator.fill(0);
  target.currentNumeratorDegree = 0;
  // Coefficient i of a polynomial of shift s is the power s + i P of w.
  for (int q = target.firstOutputPhase; q <= target.lastOutputPhase; ++q) {
    for (int p = target.firstInputPhase; p <= target.lastInputPhase; ++p) {
      const Polynomial* r = chosenPolynomial(circuit, target, choice, q, p);
      if (r == nullptr) continue;
      for (int i = 0; i <= r->degree; ++i) {
        const int pw = r->shift + i * P;
        target.currentNumerator[static_cast<std::size_t>(pw)] += r->coef[static_cast<std::size_t>(i)];
        if (pw > target.currentNumeratorDegree) target.currentNumeratorDegree = static_cast<std::int16_t>(pw);
      }
    }
  }
  // The highest powers below the threshold times the largest coefficient
  // go: rounding left in the highest powers goes whatever the circuit's
  // scale, and a numerator whose coefficients are all small (an
  // oversampled circuit's, whose every coefficient vanishes near z = 1) is
  // kept whole.
  Real largest = 0;
  for (int j = 0; j <= target.currentNumeratorDegree; ++j) {
    largest = std::fmax(largest, std::fabs(Real{target.currentNumerator[static_cast<std::size_t>(j)]}));
  }
  const Real threshold = minimumNonZero * largest;
  auto negligible = [&](Real c) { return c == 0 || std::fabs(c) < threshold; };
  while (target.currentNumeratorDegree > 0 &&
         negligible(target.currentNumerator[static_cast<std::size_t>(target.currentNumeratorDegree)])) {
    --target.currentNumeratorDegree;
  }
}

std::string numeratorLabel(const NumeratorChoice& choice, bool denominatorChosen, int nodeCount) {
  if (denominatorChosen) return "Denominator";
  std::string label = "N(" + intText(choice.outputNode);
  if (choice.partial) label += "," + intText(choice.inputPhase) + "," + intText(choice.outputPhase);
  label += ")";
  if (choice.adjoint) label += "^";
  if (choice.outputNode > nodeCount) label += "(aux)";
  return label;
}

std::string powerText(int pw, int phases) {
  const int q = pw / phases;
  const int r = pw % phases;
  std::string text;
  if (r == 0) {
    text = intText(q);
  } else {
    if (q > 0) text = intText(q) + " ";
    text += intText(r) + "/" + intText(phases);
  }
  if (text.size() < 8) text.append(8 - text.size(), ' ');
  return text;
}

std::vector<std::string> polynomialLines(const Polynomial& p, int phases) {
  std::vector<std::string> lines;
  for (int i = 0; i <= p.degree; ++i) {
    lines.push_back(realText(p.coef[static_cast<std::size_t>(i)], 15, -1) + " z^(" +
                    powerText(i * phases + p.shift, phases) + ")");
  }
  return lines;
}

std::vector<std::string> currentNumeratorLines(const PolynomialStore& source, int phases) {
  std::vector<std::string> lines;
  for (int j = 0; j <= source.currentNumeratorDegree; ++j) {
    lines.push_back(realText(source.currentNumerator[static_cast<std::size_t>(j)], 15, -1) + " z^(" +
                    powerText(j, phases) + ")");
  }
  return lines;
}
