#pragma once
// The value of a network function N(w) / (n D(z)) at one point of the unit
// circle: the one computation behind the sweep, the sensitivity listing,
// the spectrum and the Python module. The value comes from the
// coefficients where they carry it; where their sum cancels (roots
// clustered near the point, as in oversampled and many-phase circuits) it
// comes from a solve of the circuit at the point, and where neither is
// possible it carries an estimate of its error.
#include <span>

#include "engine/analysis/complex.h"
#include "engine/analysis/direct_point.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/build.h"

// Beyond this estimated relative error a value from the coefficients is
// replaced by a direct solve; beyond responseTolerance what is left is
// flagged.
inline constexpr Real directSolveTolerance = 1e-8L;
inline constexpr Real responseTolerance = 1e-6L;

// The size of a polynomial's rounding at |x| = 1: sum |a_j| for the rounding
// of the coefficients, plus the noise of samples taken on a circle of
// radius R, which the coefficient of z^i carries divided by R^i.
struct CoefficientNoise {
  Real bound = 0;  // absolute, in the polynomial's units
};
CoefficientNoise coefficientNoise(std::span<const StoredReal> coef, int degree, int powersPerZ, Real radius);

// What a response point evaluates: a numerator in powers of w and a
// denominator in powers of z, of a function of `phases` phases, from an
// analysis on a circle of `radius`; with a direct solver, the circuit,
// store and choice it can solve for instead.
struct ResponseFunction {
  std::span<const StoredReal> numerator;
  int numeratorDegree = 0;
  const Polynomial* denominator = nullptr;
  int phases = 1;
  Real radius = 1.1L;
  const Circuit* circuit = nullptr;
  const PolynomialStore* store = nullptr;
  NumeratorChoice choice;
  DirectPoint* direct = nullptr;
  // The direct solves give this function only, not every record (none of
  // the sensitivities is wanted at the points).
  bool functionOnly = false;
  // The CoefficientNoise bounds of both; negative until withNoise.
  Real numeratorNoise = -1, denominatorNoise = -1;
  // The least relative error of any value from the coefficients: the
  // analysis' accuracy check when it failed (a radius that amplified the
  // samples' noise, a degree cut short), else 0.
  Real knownError = 0;
};
// f with its noise bounds, for evaluating it at many points.
ResponseFunction withNoise(ResponseFunction f);
// The current numerator of the store over its denominator, solvable
// through `direct` when that is given, with its noise bounds.
ResponseFunction currentFunction(const Circuit& circuit, const PolynomialStore& store, DirectPoint* direct);

struct ResponsePointValue {
  Complex T;          // N / (n D), with the hold, kept off exact zero
  Complex N, D;       // at w and z, in the store's units
  Complex z{1, 0}, w{1, 0};
  Real error = 0;     // estimated relative error of T
  bool direct = false;  // N and D come from a solve of the circuit
};

// The point z = e^(j theta), w = e^(j theta / n); holdAngle is the x of the
// hold's (1 - e^(-jx)) / (jx) when sampleAndHold.
ResponsePointValue responseAt(const ResponseFunction& f, Real theta, bool sampleAndHold, Real holdAngle);

// A value more than zeroDepth dB below the largest of its curve counts as a
// zero of the function: its error is not flagged, since no relative
// accuracy is asked of a zero.
inline constexpr Real zeroDepth = 120;
// The error of a value of gainDb on a curve whose largest gain is peakDb
// when it is to be flagged, else 0.
Real flaggedError(Real error, Real gainDb, Real peakDb);
// The largest of gains[0..last].
Real peakGain(std::span<const StoredReal> gains, int last);

// T = N / D / n, then the hold, then the guard that turns an exact zero
// into about -220 dB.
Complex responseOf(Complex N, Complex D, int n, bool sampleAndHold, Real holdAngle);
