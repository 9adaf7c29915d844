#pragma once
// The frame every plot starts with: the canvas cleared, the axes, the grid,
// the four limit labels and the title.
//
// DrawPlotFrame(canvas, xMin, xMax, yMin, yMax, right, bottom, logarithmic)
//   draws in the coordinates of the canvas's viewport (the toolkit sets it
//   before calling a paint or event procedure; with canvas == nullptr, in
//   the viewport in force, cleared to colour 0). The plot area spans
//   columns 40 to right and rows 18 to bottom; xMin maps to column 40, xMax
//   to right (linearly, or linearly in ln x when logarithmic), yMin to row
//   bottom and yMax to row 18. Axes, labels and title in plotColours[0],
//   dotted grid lines in plotColours[2], a logarithmic axis's decade lines
//   in plotColours[1]. Leaves: solid thin lines, copy mode, the pen just
//   after the title "KOLP - <netlist> <function>" so that a caller can go
//   on writing there, the drawing colour plotColours[0], the 8x8 font.
//   An empty range (xMin >= xMax or yMin >= yMax) switches gridOn off for
//   good (until g). A logarithmic axis whose limits are not both positive,
//   or any range too wide to compute, gets no grid in this frame only.
//   Never divides by zero nor takes the logarithm of a non-positive number.
//
// plotPixel(v): the nearest integer to v as a pixel position (halves as the
//   build says), v limited to +-30000 first so that a far-off or
//   non-finite value never faults the conversion.
#include "engine/build.h"

struct UiObject;

extern bool gridOn;

void DrawPlotFrame(UiObject* canvas, Real xMin, Real xMax, Real yMin, Real yMax, int right, int bottom,
                   bool logarithmic);

int plotPixel(Real v);
