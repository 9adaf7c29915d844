#pragma once
// The "Noise Parameters" window: the noise of the output sample in the log
// ("List"), in the report file and on the frequency canvas ("Plot"), and
// the table of the plotted densities for the exports.
#include <optional>
#include <string>
#include <vector>

#include "engine/noise/noise.h"
#include "engine/reports/export.h"
#include "ui/object.h"

void noiseParameterChanged(UiObject*);
void noiseListAction(UiObject*);
void noisePlotAction(UiObject*);

// The settings as the controls hold them now.
NoiseSettings programNoiseSettings();
// The noise analysis for the current controls (recomputed when a control
// changed); false after its refusal in the log.
bool currentNoise();
// The frequencies of the "Frequency Response Parameters" grid, in Hz.
std::vector<Real> noiseGridHertz();
// The densities on that grid; false after a refusal in the log.
bool currentNoiseDensities();
// The lines of the noise listing (the log's and the report's).
std::vector<std::string> noiseListing();
// Appends them to the open report as the "Noise" table.
void writeNoiseReport(const std::vector<std::string>& lines);

// The export table of the densities on the grid.
std::optional<ExportTable> noiseExportTable();

// The noise plot on the frequency canvas: the density over the grid of the
// "Frequency Response Parameters" with a cursor readout (left and right
// arrows, the middle button). The canvas shows it until the frequency
// response is plotted again.
void drawNoisePlot(UiObject* canvas);
void PaintNoise(UiObject* canvas);
void NoiseEvent(UiObject* canvas);
bool noisePlotShown();
// Gives the canvas back to the frequency response.
void releaseNoiseCanvas();
