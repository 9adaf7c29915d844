#pragma once
// The circuit equations of all phases at one point of the interpolation
// circle, their solution, and the samples of the network functions taken
// from it.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/analysis/complex.h"
#include "engine/analysis/kernel.h"
#include "engine/analysis/pattern.h"
#include "engine/analysis/plan.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/build.h"

// Point k of N on the circle of radius R: theta = 2 pi k / N and w, the
// principal P-th root of z = R e^(j theta).
struct SamplePoint {
  int k = 0;
  Real theta = 0;
  Complex w{1, 0};
};
SamplePoint samplePoint(int k, int count, Real radius, int phases);

// Everything one analysis keeps between its points; nothing in it is
// obtained per point.
struct SamplingContext {
  const Circuit* circuit = nullptr;
  PolynomialStore* store = nullptr;
  LinearSystem* system = nullptr;  // obtained for the analysis
  int count = 1;                 // N, points on the circle
  Real radius = 1.1;             // R > 0
  Real threshold = 1e-10;        // "Minimum non zero value"
  int sensitivityOutput = 1;     // slot of the adjoint excitation
  std::array<std::int16_t, rowPositionSize> identity{};
  std::array<std::int16_t, rowPositionSize> rowPosition{};
  // Phase of every unknown (ColumnMap) and every equation (RowMap): the
  // first phase in which a slot maps to it.
  std::array<std::int8_t, rowPositionSize> unknownPhase{};
  std::array<std::int8_t, rowPositionSize> equationPhase{};
  // Every sample is stored times 2^-sampleExponent, chosen at the first
  // point from its determinant (0 for determinants of ordinary size), so that
  // no sample underflows or overflows; the normalisation by the
  // denominator's leading coefficient takes the factor out again, exactly.
  int sampleExponent = 0;
  bool scaleChosen = false;  // by the first point solved
  // The determinant of the point, corrected and times 2^-sampleExponent.
  Complex sampleDeterminant{1, 0};
  // The circuit's plan (the caller's, kept from one analysis to the next),
  // and the matrix of the point being solved (the plan's entries and the
  // fill-in of the point's factorisation).
  AnalysisPlan* plan = nullptr;
  SparsePattern pattern;
  // When 0 or more, the point being solved is one of the accuracy check's:
  // its samples go to that slot of every polynomial's checkSample instead
  // of the circle's.
  int checkSlot = -1;
  // When set, the numerators' samples of the point go here instead, as
  // (re, im) of every record, the normal network's then the adjoint's, for
  // storeSample to put in place later: points solved side by side then
  // write no record in common.
  StoredReal* samples = nullptr;
};
// Fills the identity order and the phase tables from the circuit, and brings
// the plan up to date with it (updatePlan).
void prepareSampling(SamplingContext& context);

// Fills A, B and C of the system for the point w; false for an element of
// unknown kind. sensitivityOutput is the slot whose voltage excites the
// adjoint network (none when it is not a slot).
bool assembleSystem(LinearSystem& system, const Circuit& circuit, Complex w, int sensitivityOutput);
// The same with A's entries in the pattern (startPoint, then the stamps'
// values at their entries) for solveSparse; A is not touched. The plan is
// the circuit's (analysisPlan, or updatePlan after a change of the circuit).
bool assembleSystem(LinearSystem& system, SparsePattern& pattern, const AnalysisPlan& plan, const Circuit& circuit,
                    Complex w, int sensitivityOutput);

// v as sample k and N - k (its conjugate) of p, or as the accuracy check's
// sample of slot checkSlot when that is 0 or more.
void storeSample(Polynomial& p, int k, int mirror, Complex v, int checkSlot);
// The (corrected) determinant as sample k and N - k of the denominator.
void storeDenominatorSample(SamplingContext& context, const SamplePoint& point);
// Solutions times the determinant, shifted by the phase delay, as samples of
// the normal (B, identity order) or adjoint (C, rowPosition order) numerators.
void storeNumeratorSamples(SamplingContext& context, const SamplePoint& point, bool adjoint);

enum class PointOutcome { Solved, DeterminantTooSmall, UnknownElement };
// Assemble, solve, store all samples of point k. rowPosition is reset here.
// The solve is scale-free (solveSparseEquilibrated); the first point solved
// fixes sampleExponent and the store's equationExponent.
PointOutcome solveAtPoint(SamplingContext& context, const SamplePoint& point);
