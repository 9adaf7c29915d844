// Placeholder window ring without screen work: the toolkit's window stack
// replaces this file.
#include "ui/windows.h"

void OpenWindow(UiObject* frame) {
  toolkit.lastOpOk = true;
  if (toolkit.topWindow == frame) return;
  if (frame->isOpen) {
    // Unlink, then put on top.
    frame->above->below = frame->below;
    frame->below->above = frame->above;
  }
  UiObject* top = toolkit.topWindow;
  if (top == nullptr) {
    frame->above = frame->below = frame;
  } else {
    // The ring: above of the top window is the bottom one.
    UiObject* bottom = top->above;
    frame->below = top;
    frame->above = bottom;
    top->above = frame;
    bottom->below = frame;
    if (bottom == top) top->below = frame;
  }
  frame->isOpen = true;
  toolkit.topWindow = frame;
}

void CloseWindow(UiObject* frame) {
  if (!frame->isOpen) return;
  frame->isOpen = false;
  if (frame->below == frame) {
    toolkit.topWindow = nullptr;
    toolkit.quitRequested = true;
  } else {
    frame->above->below = frame->below;
    frame->below->above = frame->above;
    if (toolkit.topWindow == frame) toolkit.topWindow = frame->below;
  }
  InvokeProcedure(frame->notify, frame);
}

void LowerTopWindow() {
  UiObject* top = toolkit.topWindow;
  if (top != nullptr) toolkit.topWindow = top->below;
}

void PopUpMenu(UiObject*) {}
