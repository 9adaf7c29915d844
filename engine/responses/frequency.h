#pragma once
// The frequency response of the current network function N(w) / (n D(z))
// on a grid of frequencies mapped onto the unit circle, with the saved
// references evaluated on the same grid. A sweep stopped by a key is
// resumed after its last finished point (computedCount).
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "engine/analysis/complex.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/build.h"
#include "engine/reports/references.h"
#include "engine/responses/arrays.h"
#include "engine/responses/response_point.h"
#include "engine/io.h"

// The sweep's state and the arrays of the current curve, kept between
// sweeps and read by the sensitivity listing, the plot and the report table.
struct FrequencySweep {
  int computedCount = -1;       // highest point whose values are current; -1: none
  int pointIndex = 0;           // point being computed; after a sweep the last reached
  Real pointFrequency = 0;
  bool deviationsShown = false;  // the deviations are computed and drawn
  ResponseArray frequencyValues{};
  ResponseArray gainValues{};
  ResponseArray phaseValues{};
  ResponseArray gainDeviations{};
  ResponseArray phaseDeviations{};
  // The estimated relative error of each point's value: 0 where it is right
  // to the arithmetic, above responseTolerance where it is flagged.
  ResponseArray errorValues{};
  // The largest of the points 0..computedCount, references included.
  Real worstError = 0;
};

// Where a network function is evaluated: z = e^(j theta) and w = e^(j theta / n).
struct EvaluationPoint {
  Complex z{1, 0};
  Complex w{1, 0};
};

inline constexpr Real twoPi = 6.283185307179586476925286766559L;

struct GainPhase {
  Real gain = 0;   // dB
  Real phase = 0;  // degrees, in [-180, 180)
};
GainPhase ToGainPhase(Real re, Real im);
// The correction of a hold lasting one phase: (1 - e^(-jx)) / (jx).
Complex HoldFactor(Real x);
// x / y; when a part of y is exactly zero the squared modulus is used, and
// replaced by 1E-20 when it is zero too.
Complex guardedDivide(Complex x, Complex y);

// The value of w^shift P(z) at the point. It only reads the record, so any
// number of threads may evaluate the same store at once.
Complex EvaluateRecord(const Polynomial& record, const EvaluationPoint& at);

// The points 0..segments from fmin, each from the previous one.
struct FrequencyGrid {
  bool logScale = true;
  Real step = 0;  // added (linear) or multiplied by (logarithmic)
  Real next(Real f) const { return logScale ? f * step : f + step; }
};
// Limits that are not both positive make a logarithmic scale linear (the
// caller changes the setting); fs = 0 is refused before a grid is made.
bool logScaleUsable(Real fmin, Real fmax);
FrequencyGrid makeGrid(Real fmin, Real fmax, bool logScale, int segments);

// One segment of a curve, from point index - 1 to point index, computed:
// the caller draws it (or not) as it likes.
struct Segment {
  int index = 1;
  const ResponseArray* gains = nullptr;
  const ResponseArray* phases = nullptr;
  int reference = 0;  // 1..: the saved reference of that number; 0: the current function
  bool withDeviations = false;
};
using SegmentHook = std::function<void(const Segment&)>;

// A numerator in powers of w.
struct NumeratorValues {
  std::span<const StoredReal> coef;
  int degree = 0;
};

// Everything a sweep reads.
struct SweepSettings {
  Real samplingFrequency = 1;  // Hz, not 0
  bool hertz = false;
  bool sampleAndHold = true;
  Real minimumFrequency = 0.2L;
  Real maximumFrequency = 5;
  bool logScale = true;  // usable: see logScaleUsable
  int segments = 79;
  bool statistical = true;  // "Deviation"
  const Circuit* circuit = nullptr;
  PolynomialStore* store = nullptr;  // current numerator assembled
  std::span<FrequencyReference> references;
  SegmentHook segmentDone;  // may be empty
  ComputationIo io;         // key query; lines of the sensitivity listing
};

// One point of one curve of a function of phaseCount phases at the sweep's
// pointFrequency (stored at its pointIndex unless listOnly). Points already
// current are only handed on as segments.
// The value is responseAt's; its error estimate is returned (0 when the
// point was only handed on).
Real ResponsePoint(const SweepSettings& settings, FrequencySweep& sweep, const ResponseFunction& function,
                   ResponseArray& gains, ResponseArray& phases, int reference, bool sampleAndHold,
                   bool withDeviations, bool listOnly);

// The preparation before the frame: forget every point when the response
// is not valid.
void startResponseSweep(FrequencySweep& sweep, bool frequencyResponseValid);
// The point loop. Returns false when a waiting key stopped it (the key is
// not taken). Either way the response is valid afterwards.
bool runResponseSweep(const SweepSettings& settings, FrequencySweep& sweep);

// The listing of the selected sensitivities at a frequency (requires the
// current numerator assembled and deviationsShown).
void listSensitivitiesAt(const SweepSettings& settings, FrequencySweep& sweep, Real frequency);

// "rd/s" or "Hz".
std::string unitText(bool hertz);
