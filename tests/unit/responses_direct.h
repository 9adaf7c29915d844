#pragma once
// A direct solve of a circuit's equations of all phases at one point w of
// the unit circle, for checking the responses computed from the
// interpolated polynomials. Shares nothing with the analysis but the
// circuit's maps.
#include <complex>
#include <vector>

#include "app/core/session.h"
#include "engine/circuit/circuit.h"

using DirectComplex = std::complex<long double>;

struct DirectSolution {
  // x[i][p]: unknown i (1..E) for the sources of input phase p (1..P).
  std::vector<std::vector<DirectComplex>> normal;
  // lambda[i][p]: equation i of the transposed system excited at the
  // sensitivity output in phase p.
  std::vector<std::vector<DirectComplex>> adjoint;
};

DirectSolution solveDirect(const Circuit& c, DirectComplex w, int sensitivityOutput);

// T = N / (n D) of a numerator choice straight from the solution: the sum
// over the output phases q and input phases p (one each when partial) of
// the unknown of the output node in phase q (normal), or of the equation of
// the node in phase q divided by w unless its row is capacitive (adjoint);
// divided by n.
DirectComplex directResponse(const Circuit& c, const DirectSolution& s, DirectComplex w, int outputNode,
                             bool partial, int inputPhase, int outputPhase, bool adjoint);
