#pragma once
// Two solves of one system compared bit for bit: the row order, the
// determinant and its exponent, and the solutions of both networks.
#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "engine/analysis/kernel.h"

inline bool sameBits(Complex a, Complex b) {
  const std::size_t size = sizeof(Real) > 8 ? 10 : sizeof(Real);
  return std::memcmp(&a.re, &b.re, size) == 0 && std::memcmp(&a.im, &b.im, size) == 0;
}

// a and b solved for E equations and P phases, with their row orders.
inline ::testing::AssertionResult sameSolution(const LinearSystem& a, std::span<const std::int16_t> aRows,
                                               const LinearSystem& b, std::span<const std::int16_t> bRows, int E,
                                               int P) {
  for (int i = 0; i <= E; ++i)
    if (aRows[static_cast<std::size_t>(i)] != bRows[static_cast<std::size_t>(i)])
      return ::testing::AssertionFailure() << "row order differs at " << i;
  if (!sameBits(a.determinant, b.determinant) || a.determinantExponent != b.determinantExponent)
    return ::testing::AssertionFailure() << "determinants differ";
  for (int i = 1; i <= E; ++i)
    for (int q = 1; q <= P; ++q) {
      if (!sameBits(a.B.at(i, q), b.B.at(i, q)))
        return ::testing::AssertionFailure() << "normal " << i << " phase " << q;
      if (!sameBits(a.C.at(i, q), b.C.at(i, q)))
        return ::testing::AssertionFailure() << "adjoint " << i << " phase " << q;
    }
  return ::testing::AssertionSuccess();
}
