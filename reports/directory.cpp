/*
 * Handlers for the directory window; all three return without any effect.
 */
#include "reports/directory.h"

void PaintDirectory(UiObject*) {}
void DirectoryEvent(UiObject*) {}
void maskChanged(UiObject*) {}
