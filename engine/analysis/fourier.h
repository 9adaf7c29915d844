#pragma once
// From samples on the interpolation circle to polynomial coefficients: the
// radix-2 transform and the clean-up of the coefficients it gives.
#include <array>
#include <cstdint>
#include <span>

#include "engine/analysis/polynomial.h"
#include "engine/build.h"

// The reversal of the log2(count) low bits of x; count is a power of two.
int bitReverse(int x, int count);

// In place on the first count entries (a power of two, at most 32):
// X_k = (1/count) sum_n x_n e^(-j 2 pi n k / count), x = re + j im. Applied
// to the samples P(z_k) of a polynomial of degree below count on a circle of
// radius R it gives re[i] = c_i R^i. Arithmetic in Real, entries rounded to
// StoredReal whenever they are stored.
void fourierTransform(std::span<StoredReal> re, std::span<StoredReal> im, int count);

// The transcendentals of the transforms and clean-ups of one analysis,
// computed once: the cosine and sine of (t 2 pi) / count for every block
// index t, and exp(i ln R) for every coefficient i.
struct InterpolationTables {
  int count = 1;
  std::array<Real, maxCoefficients> twiddleCos{};
  std::array<Real, maxCoefficients> twiddleSin{};  // already negated: -sin
  std::array<Real, maxCoefficients> radiusPower{};
  std::array<std::int16_t, maxCoefficients> reversed{};  // bitReverse(t, count)
};
InterpolationTables makeInterpolationTables(int count, Real radius);
// The same transform with the tables' count and twiddles.
void fourierTransform(std::span<StoredReal> re, std::span<StoredReal> im, const InterpolationTables& tables);

// The user's thresholds of the interpolation.
struct CleanUpLimits {
  int count = 1;            // N, coefficients present
  Real radius = 1.1;        // R > 0
  Real dispersion = 1e6;    // F > 0: coefficients F times below the largest vanish
  Real minimumNonZero = 1e-10;  // epsilon: a numerator not above it (relative to the denominator) is zero
};

// Undoes the radius, drops the coefficients more than F times smaller than
// the largest, trims the degree and divides by denominatorScale, which the
// denominator sets (to its leading coefficient) before its own division.
// A polynomial whose leading coefficient is exactly zero, and a numerator
// whose leading coefficient is not above epsilon times denominatorScale
// times unitSize, become the zero polynomial. The shift is kept.
// unitSize: the size of a numerator of its kind against the denominator's
// (1 for voltages; for an adjoint numerator the transimpedance scale of its
// equation), which the epsilon test measures against.
void cleanUpCoefficients(Polynomial& p, bool isDenominator, const CleanUpLimits& limits, Real& denominatorScale,
                         Real unitSize = 1);
// The same with the powers of the radius from tables made for limits.count
// and limits.radius.
void cleanUpCoefficients(Polynomial& p, bool isDenominator, const CleanUpLimits& limits, Real& denominatorScale,
                         const InterpolationTables& tables, Real unitSize = 1);
