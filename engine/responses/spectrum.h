#pragma once
// The output spectrum for a sinusoidal input: the component at the input
// frequency and its images around the multiples of the sampling frequency.
#include <string>
#include <vector>

#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/build.h"

struct SpectrumSettings {
  StoredReal inputFrequency = 1;  // fin, in the display unit
  Real samplingFrequency = 1;     // Hz, not 0
  bool hertz = false;
  bool sampleAndHold = true;
  Real minimumFrequency = 0.2L;
  Real maximumFrequency = 5;
  int outputNode = 1;
  const Circuit* circuit = nullptr;
  PolynomialStore* store = nullptr;  // current numerator assembled (phase ranges)
};

struct SpectrumComponent {
  int i = 0;
  int s = 1;             // -1 or +1
  StoredReal frequency;  // i F + s fin
  Real gain = 0;         // dB
  Real phase = 0;        // degrees
  Real error = 0;        // estimated relative error of the component's value
};

// The components inside the frequency range, by increasing i, s = -1 first;
// of a range wider than maxImageIndices multiples of the sampling frequency,
// those of the lowest maxImageIndices values of i.
inline constexpr long maxImageIndices = 1000;
std::vector<SpectrumComponent> spectrumComponents(const SpectrumSettings& settings);
// The listing lines: heading (label given), then one per component.
std::string spectrumHeading(const std::string& label, StoredReal inputFrequency, bool hertz);
std::string spectrumLine(const SpectrumComponent& component, bool hertz);
