#pragma once
// The network functions at one point w from a solve of the circuit there:
// for the points where the interpolated coefficients cannot carry them
// (roots clustered near the point, a radius that amplified the noise of
// the samples). The system is obtained from the numerator tables' budget
// on the first solve and given back by releaseDirectPoint.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/analysis/complex.h"
#include "engine/analysis/kernel.h"
#include "engine/analysis/pattern.h"
#include "engine/analysis/plan.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/build.h"

struct DirectPoint {
  DirectPoint() = default;
  DirectPoint(const DirectPoint&) = delete;
  DirectPoint& operator=(const DirectPoint&) = delete;
  ~DirectPoint();

  const Circuit* circuit = nullptr;
  const PolynomialStore* store = nullptr;
  // Counted in the numerator tables' budget while it exists.
  std::unique_ptr<LinearSystem> system;
  AnalysisPlan plan;  // of the circuit as last solved
  SparsePattern pattern;
  std::array<std::int16_t, rowPositionSize> rowPosition{};
  bool obtained = false;
  bool refused = false;  // no memory: no direct solve until released
  // The last point solved, and whether for every record or only for one
  // function of the normal network (its input phases' right-hand sides
  // summed into the first): one substitution instead of two per phase.
  bool solved = false;
  bool recordsSolved = false;
  Complex w{1, 0};
  Complex denominator{1, 0};  // D(w^P) in the store's units
};

// Solves the circuit of the store's last analysis at w (z = w^P, theta the
// angle of z, so that z's fractional powers follow w). False when no
// analysis is there, the memory is short or the point is singular. With
// functionOnly (a function of the normal network) only that function is
// solved for; an adjoint one gets the whole solve.
bool solveDirectAt(DirectPoint& point, const Circuit& circuit, const PolynomialStore& store, Complex w, Real theta,
                   const NumeratorChoice* functionOnly = nullptr);
// After a solve of every record: record (i, p) of the normal or the adjoint
// table divided by the denominator at the point (the solution itself).
Complex directRatio(const DirectPoint& point, bool adjoint, int i, int p);
// The chosen function's numerator over the denominator, summed over the
// phase ranges of the choice: T times n, before any hold. After a
// function-only solve, the choice must be the one solved for.
Complex directFunctionRatio(const DirectPoint& point, const NumeratorChoice& choice);
void releaseDirectPoint(DirectPoint& point);
