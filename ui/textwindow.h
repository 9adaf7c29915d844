#pragma once
// The text window: a ring of capacity + 1 slots shown a page at a time.
#include <string_view>

#include "ui/object.h"


// Ring helpers.
int RingNext(const UiObject* textWindow, int slot);
int RingPrevious(const UiObject* textWindow, int slot);
int RingDistance(const UiObject* textWindow, int from, int to);
// Stores one character at end, dropping the oldest when full.
void RingStore(UiObject* textWindow, char c);
// The stored text from start to end.
std::string RingText(const UiObject* textWindow);
// Empties the ring: start, viewTop, drawPos and end to 0.
void RingClear(UiObject* textWindow);
