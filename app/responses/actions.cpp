#include "app/responses/actions.h"
#include "app/core/app.h"

#include <cmath>
#include <limits>

#include "app/core/session.h"
#include "app/noise/noise_actions.h"
#include "engine/fpguard.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/windows.h"
#include "engine/reports/references.h"
#include "engine/responses/frequency.h"
#include "app/responses/frequency_plot.h"
#include "app/responses/program.h"
#include "engine/responses/spectrum.h"
#include "ui/windows.h"

SweepSettings App::programSweepSettings() {
  SweepSettings settings;
  settings.samplingFrequency = samplingFrequency();
  settings.hertz = unitIsHertz();
  settings.sampleAndHold = outputSampleAndHold();
  settings.minimumFrequency = minimumFrequency();
  settings.maximumFrequency = maximumFrequency();
  settings.logScale = logarithmicScale();
  settings.segments = segmentsParameter();
  settings.statistical = statisticalDeviation();
  settings.circuit = &circuit;
  settings.store = &store;
  settings.references = std::span<FrequencyReference>(frequencyReferences);
  settings.segmentDone = frequencySegmentHook;
  settings.io = programIo();
  return settings;
}

SpectrumSettings App::programSpectrumSettings() {
  SpectrumSettings settings;
  settings.inputFrequency = static_cast<StoredReal>(spectrumInputFrequency());
  settings.samplingFrequency = samplingFrequency();
  settings.hertz = unitIsHertz();
  settings.sampleAndHold = outputSampleAndHold();
  settings.minimumFrequency = minimumFrequency();
  settings.maximumFrequency = maximumFrequency();
  settings.outputNode = outputNode();
  settings.circuit = &circuit;
  settings.store = &store;
  return settings;
}

namespace {
// Frequencies are stored in the response arrays' doubles: a larger one
// (possible in the extended builds) has no place there. Within that range
// the sweep and the spectrum handle any limits.
constexpr Real largestFrequency = std::numeric_limits<StoredReal>::max();

// A frequency is also taken in units of the sampling frequency (times 2 pi,
// the phases and a few factors more): the ratio keeps six decades of room
// below the largest value of the build's arithmetic.
constexpr Real largestRatio = std::numeric_limits<Real>::max() / 1e6L;

}  // namespace

bool App::frequencyUsable(Real f) {
  if (!(std::fabs(f) <= largestFrequency)) return false;
  FpTrapsMasked quiet;
  const Real fs = std::fabs(samplingFrequency());
  return fs == 0 || std::fabs(f) / fs <= largestRatio;
}

bool App::samplingFrequencyUsable(bool quiet) {
  // A negative one would mirror every response.
  const Real fs = samplingFrequency();
  // Below the smallest normal double it would be 0 or inexact where it is stored.
  if (fs >= std::numeric_limits<StoredReal>::min() && fs <= largestFrequency) return true;
  if (!quiet) logLine("* Invalid sampling frequency");
  return false;
}

bool App::frequencyRangeUsable(bool quiet) {
  const char* refusal = !frequencyUsable(minimumFrequency())   ? "* Invalid minimum frequency"
                        : !frequencyUsable(maximumFrequency()) ? "* Invalid maximum frequency"
                                                               : nullptr;
  if (refusal != nullptr && !quiet) logLine(refusal);
  return refusal == nullptr;
}

bool App::computeDeviationsShown() {
  deviationsShown = sensitivityWanted() && !adjointNetwork() && sensitivityOutputNode() == outputNode();
  return deviationsShown;
}

bool App::anyElementSelected() {
  for (int e = 1; e <= circuit.elementCount; ++e)
    if (circuit.elements[static_cast<std::size_t>(e)].selected) return true;
  return false;
}

void App::listSensitivitiesAtPoint(int index) {
  if (!anyElementSelected()) {
    logLine("* No element selected for sensitivity");
    return;
  }
  if (index < 0) index = 0;
  if (index > computedCount) index = computedCount < 0 ? 0 : computedCount;
  listSensitivitiesAt(programSweepSettings(), programSession.sweep, frequencyValues[static_cast<std::size_t>(index)]);
}

void App::plotFrequencyAction(UiObject* object) {
  releaseNoiseCanvas();
  PaintFrequencyResponse(object);
}

// Steps: the refusals; the response drawn first (so the spectrum's range
// and numerator are the plot's); the settings; the heading when listing;
// every component listed or handed to the plot.
void App::PlotSpectrum(UiObject* object) {
  if (!requireAnalysis()) return;
  if (adjointNetwork()) return;
  if (!samplingFrequencyUsable() || !frequencyRangeUsable()) return;
  if (!frequencyUsable(spectrumInputFrequency())) {
    logLine("* Invalid input frequency");
    return;
  }
  if (!drawFrequencyResponse(nullptr)) return;
  const SpectrumSettings settings = programSpectrumSettings();
  const bool listing = object != nullptr && object == spectrumListButton;
  if (listing) logLine(spectrumHeading(numeratorLabel(), settings.inputFrequency, settings.hertz));
  if (!listing) spectrumComponentsBegin();
  for (const SpectrumComponent& component : spectrumComponents(settings)) {
    if (listing)
      logLine(spectrumLine(component, settings.hertz));
    else if (spectrumComponentHook)
      spectrumComponentHook(component);
  }
  if (!listing) spectrumComponentsEnd();
}

void App::sensitivityChoiceChanged(UiObject*) {
  if (!sensitivityWanted()) return;
  flags.frequencyResponseValid = false;
  OpenWindow(frequencyFrame);
}

void App::deviationChanged(UiObject*) { flags.frequencyResponseValid = false; }
