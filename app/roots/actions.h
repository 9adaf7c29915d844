#pragma once
#include "engine/analysis/complex.h"
#include "app/roots/display.h"
#include "ui/object.h"

// What the last paint and the events since then left.
struct RootsPlotState {
  RootsScales scales;             // of the last paint
  int selectedRootIndex = 0;      // 0: none yet
  Complex selectedRootValue{};
  bool selectedIsPole = false;
  PixelPosition selectionBox{-2000, -2000};  // centre of the box on the screen
  bool bandActive = false;
  int bandX0 = 0, bandY0 = 0, bandX1 = 0, bandY1 = 0;
  bool legendShown = false;  // key K of this canvas
  // Key Z: the roots as points of the z plane (z = w^phases) instead of w.
  bool zPlane = false;
  // The roots as the last paint showed them (of the w or the z plane).
  RootSet shownPoles, shownZeros;
};
