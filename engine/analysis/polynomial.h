#pragma once
// The polynomial store: the common denominator and, for every unknown and
// phase, the numerators of the normal and the adjoint network; the current
// numerator chosen by a NumeratorChoice; their listings.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/memory.h"

struct Circuit;
class WorkerPool;

inline constexpr int maxCoefficients = 32;
// Points of the unit circle where the accuracy check compares every
// polynomial with a direct solve.
inline constexpr int unitCheckPoints = 8;

// Stands for w^shift * sum coef[i] z^i, with w = z^(1/P).
struct Polynomial {
  std::array<StoredReal, maxCoefficients> coef{};
  std::int16_t degree = 0;
  std::int16_t shift = 0;
  std::array<StoredReal, maxCoefficients> scratch{};
  // Its direct samples at the accuracy check's points (re, im of each:
  // the extra point of the circle, then the points of the unit circle).
  // Kept with the record: the heap figures stay those of the coefficient
  // arrays.
  std::array<StoredReal, 2 * (1 + unitCheckPoints)> checkSample{};
};

// Asks for the cache lines of bytes from start ahead of their use: the
// records lie over 600 bytes apart, too far for the hardware to guess the
// next one in a pass over a table.
inline void prefetchBytes(const void* start, std::size_t bytes) {
  const char* at = static_cast<const char*>(start);
  for (std::size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(at + offset);
}

inline constexpr int currentNumeratorSize = 512;
inline constexpr int maxEquationsOfStore = 400;

// The network function the "Numerator Parameters" window chooses.
struct NumeratorChoice {
  int outputNode = 1;  // o, a slot
  bool partial = false;
  int inputPhase = 1;   // pin
  int outputPhase = 1;  // pout
  bool adjoint = false;
};

struct PolynomialStore {
  // The numerator tables are counted in this budget for the store's life.
  explicit PolynomialStore(MemoryBudget& budget) : numeratorMemory(budget) {}

  Polynomial denominator;
  Real denominatorScale = 0;
  // The power of two that brought each equation to unit size in the last
  // analysis: an adjoint numerator of equation i is about
  // 2^equationExponent[i] times as large as one of a circuit at unit values.
  std::array<int, maxEquationsOfStore + 1> equationExponent{};
  int phases = 0;     // P of the circuit the tables were obtained for
  int equations = 0;  // E
  // Polynomial (i, p) for i = 1..E and p = 1..P is entry (i - 1) * P + (p - 1).
  std::vector<Polynomial> normalNumerators;
  std::vector<Polynomial> adjointNumerators;
  // Coefficient of w^j = z^(j/P).
  std::array<StoredReal, currentNumeratorSize> currentNumerator{};
  std::int16_t currentNumeratorDegree = 0;
  // The phase ranges of the last assembleCurrentNumerator.
  int firstOutputPhase = 1, lastOutputPhase = 1;
  int firstInputPhase = 1, lastInputPhase = 1;
  // N of the last analysis: the smallest power of two above K, and log2 N.
  int interpolationCount = 1;
  int interpolationLog = 0;
  // The accuracy check between sampleNetwork and interpolateAll: whether
  // the samples at the extra point are kept, its angle, and the largest
  // relative error found.
  bool checkPending = false;
  Real checkAngle = 0;
  Real interpolationError = 0;
  // Which unit-circle check points were solved (a pole on the unit circle
  // leaves its point out), and their angles.
  std::array<bool, unitCheckPoints> unitCheckSolved{};
  std::array<Real, unitCheckPoints> unitCheckAngle{};
  // What a direct solve after the analysis needs to give values in the
  // store's units: the analysis' radius, threshold, adjoint excitation and
  // the power of two of its samples.
  Real analysisRadius = 1.1L;
  Real analysisThreshold = 1e-10L;
  int analysisSensitivityOutput = 1;
  int sampleExponent = 0;
  // The noise the solves leave in every record's value on the unit circle,
  // absolute in the store's units (an adjoint record's times its
  // equation's scale): the arithmetic's rounding of the largest samples of
  // the network, which a record of small values carries whole.
  Real normalNoise = 0;
  Real adjointNoise = 0;
  // The choice of the last assembleCurrentNumerator.
  NumeratorChoice currentChoice;
  // What the numerator tables hold of the store's budget.
  MemoryReservation numeratorMemory;
  // The threads of analyses on more than one, kept waiting from one to
  // the next (reset() ends them).
  std::shared_ptr<WorkerPool> workers;

  Polynomial& normal(int i, int p) { return normalNumerators[static_cast<std::size_t>((i - 1) * phases + (p - 1))]; }
  Polynomial& adjoint(int i, int p) { return adjointNumerators[static_cast<std::size_t>((i - 1) * phases + (p - 1))]; }
  const Polynomial& normal(int i, int p) const {
    return normalNumerators[static_cast<std::size_t>((i - 1) * phases + (p - 1))];
  }
  const Polynomial& adjoint(int i, int p) const {
    return adjointNumerators[static_cast<std::size_t>((i - 1) * phases + (p - 1))];
  }
};

// The table polynomial of index idx = map[q][o] for input phase p, or null
// when the pair adds nothing (idx 0, or o, p or q out of the circuit's range).
const Polynomial* chosenPolynomial(const Circuit& circuit, PolynomialStore& source, const NumeratorChoice& choice,
                                   int outputPhase, int inputPhase);

// currentNumerator as the sum over the chosen output and input phases, the
// highest coefficients below minimumNonZero times its largest coefficient
// trimmed. Records the ranges.
void assembleCurrentNumerator(const Circuit& circuit, const NumeratorChoice& choice, Real minimumNonZero,
                              PolynomialStore& target);

// "Denominator", or N(o), N(o,pin,pout), then "^" for the adjoint network and
// "(aux)" for a source slot.
std::string numeratorLabel(const NumeratorChoice& choice, bool denominatorChosen, int nodeCount);

// The power pw / P of z as "q r/P", "r/P" or "q", padded to 8 characters.
std::string powerText(int pw, int phases);

// The listing lines (without line ends) of a polynomial and of the current numerator.
std::vector<std::string> polynomialLines(const Polynomial& p, int phases);
std::vector<std::string> currentNumeratorLines(const PolynomialStore& source, int phases);
