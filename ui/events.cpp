// Placeholder event loop: the toolkit's event loop replaces this file.
#include "ui/events.h"

#include "platform/input.h"
#include "ui/windows.h"

void RunEventLoop(UiObject* firstWindow) {
  toolkit.quitRequested = false;
  OpenWindow(firstWindow);
  while (!toolkit.quitRequested) idleInput();
}
