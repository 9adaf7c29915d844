#pragma once
// The polynomial store: the common denominator and, for every unknown and
// phase, the numerators of the normal and the adjoint network.
#include <array>
#include <cstdint>
#include <vector>

#include "core/build.h"

inline constexpr int maxCoefficients = 32;

// Stands for w^shift * sum coef[i] z^i, with w = z^(1/P).
struct Polynomial {
  std::array<StoredReal, maxCoefficients> coef{};
  std::int16_t degree = 0;
  std::int16_t shift = 0;
  std::array<StoredReal, maxCoefficients> scratch{};
};

inline constexpr int currentNumeratorSize = 512;

struct PolynomialStore {
  Polynomial denominator;
  Real denominatorScale = 0;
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

  Polynomial& normal(int i, int p) { return normalNumerators[static_cast<std::size_t>((i - 1) * phases + (p - 1))]; }
  Polynomial& adjoint(int i, int p) { return adjointNumerators[static_cast<std::size_t>((i - 1) * phases + (p - 1))]; }
};

extern PolynomialStore store;
