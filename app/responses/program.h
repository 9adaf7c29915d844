#pragma once
// The responses as the program runs them: settings read from the controls,
// and the hooks the plots fill in to draw what is computed.
#include <functional>

#include "engine/responses/frequency.h"
#include "engine/responses/spectrum.h"

// Draws one segment of a curve as soon as its point is known (empty: no plot).
extern SegmentHook frequencySegmentHook;
// Draws one spectrum component in plot mode (empty: no plot).
using SpectrumHook = std::function<void(const SpectrumComponent&)>;
extern SpectrumHook spectrumComponentHook;

// Point under the cursor of the frequency response plot.
extern int cursorIndex;
// The letter the group canvas gives to elements selected with the pointer.
extern char currentGroupLetter;
extern int groupColumns;

SweepSettings programSweepSettings();
// The spectrum of the current numerator at "Input frequency".
SpectrumSettings programSpectrumSettings();
// "* Invalid sampling frequency" (unless quiet) when "Sampling frequency
// (Hz)" is not positive, below the smallest normal double or beyond the
// largest (the extended builds hold more).
bool samplingFrequencyUsable(bool quiet = false);
// "* Invalid minimum frequency" or "* Invalid maximum frequency" (unless
// quiet) for a magnitude beyond the largest double, or beyond the sampling
// frequency times a millionth of the arithmetic's largest value.
bool frequencyRangeUsable(bool quiet = false);
// From "Do sensitivity analysis", "Network" and the two output nodes.
bool computeDeviationsShown();
// The sensitivity listing at point index of the last sweep (the cursor's).
void listSensitivitiesAtPoint(int index);
// Whether any element of the circuit varies in the sensitivity analysis.
bool anyElementSelected();
