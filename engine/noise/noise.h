#pragma once
// The sampled thermal noise of a switched-capacitor or switched-current
// circuit. Every phase settles: at its end the capacitors hold the
// steady-state noise of that phase's circuit (each closed switch its
// on-resistance, every resistor 4kT/R, every MOS channel 4kT gamma Gm,
// sources and amplifiers noiseless), apart from the charges no conductive
// path can move, which keep what they had. These end-of-phase deviations
// are a white sequence injected into the next phase through the capacitor
// charges (and, in the output phase, straight into the output sample); the
// output density comes from one adjoint solve of the circuit per frequency
// and the variance from the periodic steady state of the phase-to-phase
// recurrence, exactly.
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/circuit/circuit.h"
#include "engine/memory.h"
#include "engine/noise/dense.h"

inline constexpr Real boltzmann = 1.380649e-23L;  // J/K

struct NoiseSettings {
  Real temperature = 300;     // K
  Real onResistance = 100;    // ohms, for switches without their own value
  Real gamma = 2.0L / 3;      // channel noise factor
  int outputNode = 1;         // a node of the circuit
  int outputPhase = 1;        // 1..P
  Real samplingFrequency = 1; // Hz
  Real threshold = 1e-10;     // the solver's "Minimum non zero value"
};

// One noise source sampled in one phase and its share of the output variance.
struct NoiseContribution {
  std::string element;  // the element or switch name
  int phase = 1;        // the phase at whose end it is sampled
  Real variance = 0;    // V^2 (or A^2)
};

struct NoisePhase {
  // Covariance of the node deviations (nodes 1..N at indices 0..N-1) at the
  // end of the phase.
  noise::Matrix covariance;
  // Capacitor charge injections into the next phase: (row1, row2, n1, n2, C),
  // rows 0 where that end is not a charge balance.
  struct Injection {
    int row1 = 0, row2 = 0, node1 = 0, node2 = 0;
    Real capacitance = 0;
  };
  std::vector<Injection> injections;
  // The nodes the density reads (ends of the injections, the output), the
  // place of every node among them (-1: none), and their covariance.
  std::vector<int> active;
  std::vector<int> activeIndex;
  noise::Matrix activeCovariance;
};

struct NoiseAnalysis {
  bool ok = false;
  std::string message;  // why not, for the log ("* ..." lines)
  const Circuit* circuit = nullptr;
  NoiseSettings settings;
  std::vector<NoisePhase> phases;  // index 0..P-1
  Real variance = 0;               // of the output sample
  std::vector<NoiseContribution> contributions;  // sorted, largest first
  // The signal equations A(w) = k0 + w k1 (their non-zeros by row) and the
  // sources of all phases together, for the density's one solve per frequency.
  struct Entry {
    int column = 0;
    Real k0 = 0, k1 = 0;
  };
  std::vector<std::vector<Entry>> equations;
  std::vector<Real> sources;
  bool hasInput = false;           // a source drives the circuit
  bool currentInput = false;       // every source is a current source
};

// The whole noise model and the exact output variance with its contributions.
NoiseAnalysis analyseNoise(const Circuit& circuit, const NoiseSettings& settings, MemoryBudget& memory);

// Densities at frequencies in Hz (any f >= 0; beyond fs/2 the sampled density
// repeats, the held one carries the images).
struct NoisePoint {
  Real frequency = 0;
  Real sampled = 0;      // one-sided density of the sample sequence, per Hz
  Real held = 0;         // the output held for one phase (return to zero)
  Real signalGain2 = 0;  // |gain|^2 from the circuit's sources to the sample
  Real inputReferred = 0;  // sampled / signalGain2 (0 without an input)
  bool ok = true;          // false where the circuit cannot be solved (a pole on the circle)
};
// False with a message when the system cannot be obtained.
bool noiseDensities(const NoiseAnalysis& analysis, const std::vector<Real>& frequencies, MemoryBudget& memory,
                    std::vector<NoisePoint>& points, std::string& message);

// The integral of the sampled density over [f1, f2] (within 0..fs/2) by
// adaptive Gauss-Kronrod quadrature, with its error estimate.
struct BandNoise {
  bool ok = false;
  Real variance = 0;
  Real errorEstimate = 0;
};
BandNoise bandNoise(const NoiseAnalysis& analysis, Real f1, Real f2, MemoryBudget& memory, std::string& message);

// What the noise plot of a canvas shows: its scales and cursor.
struct NoisePlotView {
  bool shown = false;
  Real yMin = 0, yMax = 1;
  int right = 0, bottom = 0;
  int cursor = 0, cursorColumn = -100;
};
