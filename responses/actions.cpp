/*
 * Connects the program's windows and parameters to the frequency sweep, the sensitivity listing
 * and the spectrum. The parameters are read afresh into a settings object for each run, and the
 * results go to shared arrays, the log or the hooks. A completed sweep sets
 * flags.frequencyResponseValid, which the key handler requires; changes of the sensitivity or
 * deviation choice clear it. The spectrum runs a sweep first.
 */
#include "responses/actions.h"

#include "analysis/polynomial.h"
#include "circuit/circuit.h"
#include "core/log.h"
#include "core/params.h"
#include "core/windows.h"
#include "reports/references.h"
#include "responses/frequency.h"
#include "responses/program.h"
#include "responses/spectrum.h"
#include "ui/windows.h"

// Both hooks start empty. The spectrum hook is tested before it is called; the segment hook is
// copied into the sweep settings.
SegmentHook frequencySegmentHook;
SpectrumHook spectrumComponentHook;
int cursorIndex = 0;

// The references are a span over the global vector, not a copy, so the settings must not be kept
// across a change of that vector's size.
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

// Also stores the answer in the shared deviationsShown, which the key handler reads later.
bool computeDeviationsShown() {
  deviationsShown = sensitivityWanted() && !adjointNetwork() && sensitivityOutputNode() == outputNode();
  return deviationsShown;
}

// A repaint coming from the response canvas itself fails silently; every other caller gets the
// reason in the log.
void PaintFrequencyResponse(UiObject* object) {
  // 1.
  const bool ownRepaint = object != nullptr && object == responseCanvas;
  if (!flags.analysisMade) {
    if (!ownRepaint) logLine("* No analysis made");
    return;
  }
  if (samplingFrequency() == 0) {
    if (!ownRepaint) logLine("* Invalid sampling frequency");
    return;
  }
  // 2.
  startResponseSweep(flags.frequencyResponseValid);
  flags.denominatorChosen = false;
  assembleCurrentNumerator();
  // 3. The main window in front, titled for the plot.
  while (toolkit.topWindow != nullptr && toolkit.topWindow != mainFrame) {
    UiObject* top = toolkit.topWindow;
    CloseWindow(top);
    // If the top window is still the same after closing, it did not go away, and looping on would
    // never end.
    if (toolkit.topWindow == top) break;
  }
  SetLabel(mainFrame, "Frequency Response");
  // 4.
  computeDeviationsShown();
  // 5. No logarithm of a limit that is not positive.
  if (logarithmicScale() && !logScaleUsable(minimumFrequency(), maximumFrequency())) scaleSetting->value = 2;
  // 6. to 8. (the frame and the scales belong to the plot)
  cursorIndex = 0;
  // 9.
  runResponseSweep(programSweepSettings());
  // Set only after the sweep, so no key press is served from unfinished arrays.
  flags.frequencyResponseValid = true;
}

void FrequencyResponseEvent(UiObject*) {
  if (!flags.frequencyResponseValid) return;
  const int code = toolkit.eventCode;
  if ((code == 's' || code == 'S') && deviationsShown) listSensitivitiesAtPoint(cursorIndex);
}

void listSensitivitiesAtPoint(int index) {
  if (index < 0) index = 0;
  // computedCount is used as the last valid index; when it is negative, the index becomes 0.
  if (index > computedCount) index = computedCount < 0 ? 0 : computedCount;
  listSensitivitiesAt(programSweepSettings(), frequencyValues[static_cast<std::size_t>(index)]);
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
  // The null object makes this a full request with log messages. It also assembles the current
  // numerator before the components are computed.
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
  // Only the list button writes to the log; otherwise components go to the hook, if one is set.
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
  // Switching sensitivities off leaves the present sweep valid.
  if (!sensitivityWanted()) return;
  flags.frequencyResponseValid = false;
  OpenWindow(frequencyFrame);
}

void deviationChanged(UiObject*) { flags.frequencyResponseValid = false; }
