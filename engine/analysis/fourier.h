#pragma once
// From samples on the interpolation circle to polynomial coefficients: the
// radix-2 transform and the clean-up of the coefficients it gives.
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
