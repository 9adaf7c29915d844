#pragma once
// The root finder: Newton's iteration in complex arithmetic with deflation,
// a switch to the derivative near a multiple root, and the conversion of
// roots in z into roots in w = z^(1/P).
#include <array>
#include <span>
#include <string>
#include <vector>

#include "engine/analysis/complex.h"
#include "engine/analysis/polynomial.h"
#include "engine/build.h"
#include "engine/io.h"

inline constexpr int maxRoots = 511;

// Roots 1..count; entry 0 is unused.
struct RootSet {
  std::array<Complex, maxRoots + 1> root{};
  int count = 0;
};

struct RootParameters {
  Real errorTolerance = 1e-11L;      // tolE: a step shorter than this converged
  Real magnitudeTolerance = 1e-11L;  // tolM: |p| and |p'| below it mean a multiple root
  Complex start{0.9L, 0.1L};         // x0
};

// The polynomial to solve: coefficients of the powers 0..degree of its
// variable; shift is the factor w^shift of a stored record (0 for a global
// numerator, whose variable is w already).
struct RootProblem {
  std::span<const StoredReal> coefficients;
  int degree = 0;
  int shift = 0;
  int phases = 1;  // P
  bool isDenominator = false;  // monic already
  bool isGlobal = false;       // powers of w: no conversion
};

// The roots of a stored record (the denominator, or a partial numerator).
RootProblem recordProblem(const Polynomial& record, int phases, bool isDenominator);
// The roots of the store's current numerator, a polynomial in w.
RootProblem currentNumeratorProblem(const PolynomialStore& store, int phases);

// NoConvergence: the error tolerance grew a hundred times without a step
// converging (the search ends with "* No convergence: the search is stopped").
enum class RootOutcome { Found, Interrupted, NothingToCompute, NoConvergence };

// Finds every root into target (indices from the degree down) and, unless
// the problem is global, converts them into w. The key query is asked once
// per round; a waiting key stops the search without being taken.
RootOutcome findRootsOf(const RootProblem& problem, const RootParameters& parameters, RootSet& target,
                        const ComputationIo& io);

// Replaces the nz roots in z of target by the nz*P + shift roots in w.
void rootsToW(RootSet& target, int shift, int phases);

// The listing of a set under its heading (label, then " roots in the z^(1/").
std::vector<std::string> rootLines(const RootSet& set, const std::string& label, int phases, Real errorTolerance);
