#pragma once
// The element table of the "Sensitivity Analysis Parameters" window: names
// in 60-pixel columns, each with its group letter in front when selected.

// Where element e (1-based) is drawn among the given columns: its letter
// cell starts at (x, y), its name at (x + 6, y).
struct GroupCell {
  int x = 0, y = 0;
};
GroupCell groupCellOf(int element, int columns);

// The element under a pointer at (eventX, eventY) relative to the canvas,
// or 0 when the pointer is beyond the last column or the last element.
int groupElementAt(int eventX, int eventY, int columns, int elementCount);

// Columns a canvas of this width holds; at least one, so that a canvas
// narrower than a column still lists every element.
int groupColumnsFor(int width);
