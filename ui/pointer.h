#pragma once
// One pointer with a position and held buttons, with or without a mouse.
struct PointerState {
  int pointerX = 0, pointerY = 0;
  int buttons = 0;
  bool softPointer = false;
  bool pointerShown = false;
  int xScale = 1;
  int stepLength = 8;
  bool keyPending = false;
  // The drawn pointer's shape: a cross-hair while Scroll Lock gives the
  // arrow keys to the program (cursor mode), else the arrow.
  bool drawnInCursorMode = false;
};

