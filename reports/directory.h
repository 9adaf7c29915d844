#pragma once
#include "ui/object.h"

// The "Directory" window: the file listing canvas and the "Mask" field.
void PaintDirectory(UiObject*);
void DirectoryEvent(UiObject*);
void maskChanged(UiObject*);
