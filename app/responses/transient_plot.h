#pragma once
// Scales and cursor of the transient response plot. Column of sample k:
// k x colScale + 40; row of voltage v: v x rowScale + rowOffset, the three
// factors held as 32-bit floats.
#include <span>
#include <string>
#include <vector>

#include "engine/build.h"

struct TransientScales {
  float colScale = 1;
  float rowScale = -1;
  float rowOffset = 0;
  int plotRight = 0;   // canvas width - 2
  int plotBottom = 0;  // canvas height - 11
};

// The scales of a canvas of this extent showing samples 0..steps between
// vmin (bottom row) and vmax (row 18). False, with out unchanged, when the
// voltage range gives no usable scale: vmin = vmax, or a range so wide or so
// narrow that the factors leave the 32-bit range.
bool computeTransientScales(int canvasWidth, int canvasHeight, Real vmin, Real vmax, int steps, TransientScales& out);

// The time axis of a plot: the step dt = 1 / (phases x fs) and its end
// steps x dt. False when fs makes either unusable (0, or so small or so large
// that the step or the axis leaves the range the plot can scale).
bool computeTransientTime(Real samplingFrequency, int phases, int steps, Real& dt, Real& end);

// The scales of the latest plot, its cursor, and the column where the
// cursor line is drawn (-10 until the cursor is first shown).
struct TransientPlotState {
  TransientScales scales;
  int cursorIndex = 0;
  int cursorColumn = -10;
  bool legendShown = false;  // key K of this canvas
};

// The samples that share a canvas column at this column scale (columns as
// SampleColumn gives them): the first and last value drawn there and the
// least and greatest in between, so that a curve of more samples than
// columns keeps its peaks. One entry per column that has a sample, left to
// right.
struct ColumnExtent {
  int column = 0;
  StoredReal first = 0, last = 0, low = 0, high = 0;
};
std::vector<ColumnExtent> columnExtents(std::span<const StoredReal> samples, float colScale);
