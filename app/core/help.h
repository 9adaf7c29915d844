#pragma once
// The help window: the key '?' (or F1 where function keys reach the
// program) shows the gestures and keys of the window in front.
#include <string>

#include "ui/object.h"

inline constexpr char helpKey = '?';

extern UiObject* helpFrame;
extern UiObject* helpText;

// Creates the "Help" window; called last while the windows are built.
void BuildHelpWindow(int largestX, int largestY);
// The help text for a window (the general part when it has none of its own).
std::string helpTextFor(const UiObject* window);
// Fills the help window for the window in front and opens it on top.
void ShowHelp(UiObject* front);
