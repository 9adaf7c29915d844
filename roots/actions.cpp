#include "roots/actions.h"

#include "core/log.h"
#include "core/params.h"
#include "core/windows.h"
#include "roots/rootfinder.h"
#include "ui/windows.h"

void listRootsAction(UiObject*) {
  if (!requireAnalysis()) return;
  computeRootsAction();
  flags.denominatorChosen = true;
  if (!flags.polesComputed) return;
  listRoots(poles);
  flags.denominatorChosen = false;
  if (flags.zerosComputed) listRoots(zeros);
}

void plotRootsAction(UiObject*) {
  if (!requireAnalysis()) return;
  CloseWindow(rootsParametersFrame);
  computeRootsAction();
  const bool wasOpen = rootsFrame->isOpen;
  OpenWindow(rootsFrame);
  // Opening an open window only raises it: its canvas is drawn again.
  if (wasOpen && toolkit.lastOpOk) PaintRoots(rootsCanvas);
}

// The plot of the roots comes with the plot canvases.
void PaintRoots(UiObject*) {}
void RootsEvent(UiObject*) {}
