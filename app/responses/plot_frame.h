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
//   The limit labels keep their values (see limitTexts). A range that is
//   empty, a logarithmic axis whose limits are not both positive, or any
//   range too wide to compute gets no grid in this frame; gridOn changes
//   only by the user's key, so the next frame with usable limits has it.
//   Never divides by zero nor takes the logarithm of a non-positive number.
//
// plotPixel(v): the nearest integer to v as a pixel position (halves as the
//   build says), v limited to +-30000 first so that a far-off or
//   non-finite value never faults the conversion.
#include <array>
#include <string>
#include <vector>

#include "app/responses/plot_frame_legend.h"
#include "app/responses/plot_frame_text.h"
#include "engine/build.h"

struct UiObject;

// The row of the units' names above the plot area, in the strip that the
// readouts clear: they write them again with redrawAxisUnits.
inline constexpr int unitRow = 10;

int plotPixel(Real v);

// What the latest plot of a canvas shows in words, for the script's
// showcanvas: the title, the tick labels drawn on each axis and the units,
// the mark of an interrupted computation, the readout, the
// legend's entries and the boxes of the spectrum labels. DrawPlotFrame
// starts it afresh.
struct CanvasRecord {
  std::string title;
  std::vector<std::string> xTicks, yTicks, rightTicks;
  std::string xUnit, yUnit, rightUnit;  // rightUnit: a second y axis at the right edge
  int yUnitColour = 0, rightUnitColour = 0;
  std::string mark;
  std::string readout;  // the cursor's or the nearest root's, as drawn
  int readoutRoom = 0;  // the characters it had room for
  std::vector<LegendEntry> legend;
  std::vector<LegendBox> valueBoxes;
  std::vector<LegendBox> frameBoxes;  // texts of the frame inside the plot area
};

// The row under the plot's top line where a mark is written.
inline constexpr int markRow = 28;

