#include "app/responses/actions.h"

#include "app/core/session.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/windows.h"
#include "engine/reports/references.h"
#include "engine/responses/frequency.h"
#include "app/responses/program.h"
#include "engine/responses/spectrum.h"
#include "ui/windows.h"

SegmentHook frequencySegmentHook;
SpectrumHook spectrumComponentHook;
int cursorIndex = 0;

SweepSettings programSweepSettings() {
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
  settings.drawSegment = frequencySegmentHook;
  settings.io = programIo();
  return settings;
}

bool samplingFrequencyUsable() {
  if (samplingFrequency() != 0) return true;
  logLine("* Invalid sampling frequency");
  return false;
}

bool computeDeviationsShown() {
  deviationsShown = sensitivityWanted() && !adjointNetwork() && sensitivityOutputNode() == outputNode();
  return deviationsShown;
}

void listSensitivitiesAtPoint(int index) {
  if (index < 0) index = 0;
  if (index > computedCount) index = computedCount < 0 ? 0 : computedCount;
  listSensitivitiesAt(programSweepSettings(), programSession.sweep, frequencyValues[static_cast<std::size_t>(index)]);
}

void plotFrequencyAction(UiObject* object) { PaintFrequencyResponse(object); }

void PlotSpectrum(UiObject* object) {
  // 1.
  if (!requireAnalysis()) return;
  if (adjointNetwork()) return;
  if (!samplingFrequencyUsable()) return;
  // 2.
  SpectrumSettings settings;
  settings.inputFrequency = static_cast<StoredReal>(spectrumInputFrequency());
  PaintFrequencyResponse(nullptr);
  settings.samplingFrequency = samplingFrequency();
  settings.hertz = unitIsHertz();
  settings.sampleAndHold = outputSampleAndHold();
  settings.minimumFrequency = minimumFrequency();
  settings.maximumFrequency = maximumFrequency();
  settings.outputNode = outputNode();
  settings.circuit = &circuit;
  settings.store = &store;
  // 3.
  const bool listing = object != nullptr && object == spectrumListButton;
  if (listing) logLine(spectrumHeading(numeratorLabel(), settings.inputFrequency, settings.hertz));
  // 4. and 5.
  for (const SpectrumComponent& component : spectrumComponents(settings)) {
    if (listing)
      logLine(spectrumLine(component, settings.hertz));
    else if (spectrumComponentHook)
      spectrumComponentHook(component);
  }
}

void sensitivityChoiceChanged(UiObject*) {
  if (!sensitivityWanted()) return;
  flags.frequencyResponseValid = false;
  OpenWindow(frequencyFrame);
}

void deviationChanged(UiObject*) { flags.frequencyResponseValid = false; }
