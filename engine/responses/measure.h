#pragma once
// Measurements of the current network function over the base band, from 0
// to half the sampling frequency: the gain at 0, the peak, the half-power
// (-3 dB) frequencies, the ripple over a band, the group delay at one
// frequency, and the natural frequency and Q of every complex pole pair.
// Extrema and delays come from the exact derivative of ln T (the
// polynomials' derivatives), so they are found to the arithmetic's
// precision, not to a grid's.
#include <optional>
#include <string>
#include <vector>

#include "engine/analysis/polynomial.h"
#include "engine/build.h"
#include "engine/responses/frequency.h"

struct MeasureSettings {
  Real samplingFrequency = 1;  // Hz, > 0
  bool hertz = false;          // the unit of the frequencies given and shown
  bool sampleAndHold = true;   // the hold of one phase, as the plot's "S/H"
  int phases = 1;              // n: T = N(w) / (n D(z))
  NumeratorValues numerator;   // powers of w
  const Polynomial* denominator = nullptr;  // powers of z
  // The pass band of the ripple, in the unit; none when not given.
  std::optional<Real> bandLow, bandHigh;
  // Where the group delay is taken, in the unit; none when not given.
  std::optional<Real> delayFrequency;
};

struct PolePair {
  Real naturalFrequency = 0;  // |s| in the unit (Hz: / 2 pi), s = fs ln z
  Real q = 0;                 // |s| / (-2 Re s); negative outside the unit circle
};

struct Measurements {
  Real dcGain = 0;         // dB
  Real peakGain = 0;       // dB, the largest gain over the base band
  Real peakFrequency = 0;  // in the unit
  // Frequencies where the gain crosses 3.0103 dB (half power) below the
  // peak, ascending.
  std::vector<Real> halfPowerFrequencies;
  bool rippleMeasured = false;
  Real bandLow = 0, bandHigh = 0;     // as given
  Real rippleMinimum = 0, rippleMaximum = 0;  // dB over the band
  bool delayMeasured = false;
  Real delayFrequency = 0;
  Real groupDelay = 0;  // s
  bool polesFound = false;  // the root finder converged
  std::vector<PolePair> polePairs;  // one per pair, by ascending natural frequency
};

// Refusals: "* Invalid sampling frequency", "* Invalid ripple band" (not
// within 0..fs/2 or empty), "* Invalid group delay frequency".
struct MeasureOutcome {
  std::string refusal;  // empty: measured
  Measurements values;
};
MeasureOutcome measureFunction(const MeasureSettings& settings);

// The log lines of the measurements, under "Measurements of <label>:".
std::vector<std::string> measurementLines(const Measurements& m, const std::string& label, bool hertz);
