#pragma once
// The frequency response plot on the main window's canvas: its scales, its
// display state for the whole run, the drawing of curve segments and
// spectrum components, the cursor and the rubber band.
#include <optional>
#include <vector>

#include "app/responses/plot_frame_legend.h"
#include "engine/build.h"
#include "engine/responses/frequency.h"
#include "engine/responses/spectrum.h"

struct UiObject;

// Recomputed at every paint; the scale factors are single precision.
struct FrequencyPlotScales {
  int bottom = 469;  // plotBottom: canvas height - 11
  int right = 628;   // plotRight: canvas width - 2
  bool logarithmic = true;
  float pointStep = 7;  // columns per point
  float kf = 1, cf = 0;  // frequency column: f (or ln f) * kf + cf
  float kg = 1, cg = 0;  // gain row
  float kp = 1, cp = 0;  // phase row
  // The current gain curve left the range below or above in this paint.
  bool gainBelow = false, gainAbove = false;
  // Kept between paints: the phase axis's range, which zooms with the
  // gain's (the band, + and -) and returns to -180..180 by key H;
  // and whether the phase is drawn unwrapped (key U) instead of broken at
  // each wrap.
  Real phaseLow = -180, phaseHigh = 180;
  bool phaseUnwrapped = false;
  bool legendShown = false;  // key K of this canvas
};

struct RubberBand {
  bool active = false;
  bool shown = false;  // a rectangle is on the screen
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Where a value label of width x height pixels goes beside a line at
// column reaching up to row: right of the line, else left of it, at the row
// or the nearest one above or below it, inside area and clear of every box
// taken. None when no such place exists.
std::optional<LegendBox> placeValueBox(int column, int row, int width, int height, const LegendBox& area,
                                       const std::vector<LegendBox>& taken);
