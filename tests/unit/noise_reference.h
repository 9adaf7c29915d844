#pragma once
// A time-domain reference for the noise analysis, independent of it: every
// node a voltage state (with a tiny parasitic capacitance to ground), each
// closed switch its on-resistance, ideal amplifiers as large
// transconductances, voltage sources as large conductances. Each phase is a
// linear ODE integrated exactly over its length (matrix exponential; the
// added noise covariance by Van Loan's method on a short step, then
// doubling); the periodic steady state of the sample's covariance and its
// autocovariance give the variance and the density.
#include <vector>

#include "engine/circuit/circuit.h"

struct ReferenceSettings {
  long double temperature = 300;
  long double onResistance = 100;
  long double gamma = 2.0L / 3;
  int outputNode = 1;
  int outputPhase = 1;
  long double samplingFrequency = 1;
  long double phaseLength = 0;  // seconds, the same for every phase
  long double parasitic = 0;    // capacitance of every node to ground
  long double stiff = 0;        // transconductance of amplifiers and sources
  long double outputLoad = 0;   // capacitance on every amplifier output
};

struct ReferenceResult {
  bool ok = false;
  long double variance = 0;
  std::vector<long double> density;  // one-sided, at the frequencies asked
};

ReferenceResult referenceNoise(const Circuit& circuit, const ReferenceSettings& settings,
                               const std::vector<long double>& frequencies);
