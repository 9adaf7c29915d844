#pragma once
#include "ui/object.h"

// Runs until quitRequested: opens the first window on top and dispatches
// keyboard and pointer events to the objects under the pointer.
void RunEventLoop(UiObject* firstWindow);

// Waits for the next event and returns its code (keys 0..255, 256 and 257
// for moves, 1000 + 10 x old + new for button changes); eventButtons is set.
int WaitEvent();
// Hands one event to the window and control under the pointer.
void DispatchEvent(int code);

// The second code of an extended key that arrived as code 0, for an event
// procedure that reads it itself (-1 when there is none); taking it keeps it
// from becoming the next event.
int TakeSecondCode();

// The second code waiting after an extended key's 0, left in place; -1
// when there is none.
int PeekSecondCode();

// A procedure that sees every event of the loop before it is dispatched and
// keeps it from the object under the pointer by returning true (the
// application's help key); null for none.
void SetKeyHook(std::function<bool(int code)> hook);

// Events being dispatched now (0 while a script command or start-up runs):
// a menu pops up only within an event.
extern int dispatchDepth;
