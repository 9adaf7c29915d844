#include "roots/actions.h"

void listRootsAction(UiObject*) {}
void plotRootsAction(UiObject*) {}
void PaintRoots(UiObject*) {}
void RootsEvent(UiObject*) {}
