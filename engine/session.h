#pragma once
// Everything one user of the engine works on: the circuit read, its
// polynomials, the linear system of an analysis, the roots, the responses
// with their sweep state and the saved references. The caller owns it and
// gives it the heap budget its memory checks count against; two sessions
// share nothing, so two threads may each work on their own.
#include "engine/analysis/kernel.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/memory.h"
#include "engine/noise/noise.h"
#include "engine/reports/references.h"
#include "engine/responses/frequency.h"
#include "engine/responses/transient.h"
#include "engine/roots/rootfinder.h"

struct Session {
  explicit Session(MemoryBudget& budget) : memory(&budget), store(budget), linearSystem(budget), references(budget) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  MemoryBudget* const memory;
  Circuit circuit;
  PolynomialStore store;
  LinearSystem linearSystem;
  RootSet poles;
  RootSet zeros;
  FrequencySweep sweep;
  TransientState transient;
  References references;
  // The last noise analysis and its densities on the frequency grid.
  NoiseAnalysis noise;
  std::vector<NoisePoint> noisePoints;
  bool noiseValid = false;
  NoisePlotView noiseView;
};
