// The pointer: passed through to the mouse when there is one, else drawn
// here as a small arrow and driven by the keyboard.
#include "ui/pointer.h"
#include "ui/context.h"

#include <algorithm>
#include <vector>

#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/scancodes.h"

namespace {

bool scrollLock() { return (keyShiftState() & scrollLockOn) != 0; }

// Draws from the viewport origin, so ShowPointer first sets that origin to the pointer position.
// Both shapes stay within 0 to 8 in x and y, the same extent as the block ShowPointer saves.
void drawArrow(bool cursorMode) {
  grSetColour(grMaxColour());
  if (cursorMode) {
    grSetLineStyle(grSolidLine, 0, grNormalWidth);
    grLine(0, 4, 8, 4);
    grLine(4, 0, 4, 8);
    grRectangle(2, 2, 6, 6);
    return;
  }
  grSetFillStyle(grSolidFill, 0);
  grFillPoly({{0, 0}, {8, 0}, {6, 2}, {8, 4}, {4, 8}, {2, 6}, {0, 8}});
}
}  // namespace

void UiContext::InitPointer() {
  pointer.softPointer = !mousePresent();
  if (pointer.softPointer) {
    saveBlock.clear();
    pointer.pointerX = grMaxX() / 2;
    pointer.pointerY = grMaxY() / 2;
    pointer.stepLength = 8;
    pointer.buttons = 0;
  }
  pointer.pointerShown = false;
  pointer.xScale = 1;
  pointer.keyPending = false;
}

void UiContext::ShowPointer() {
  if (pointer.pointerShown) return;
  if (!pointer.softPointer) {
    mouseShowCursor(true);
  } else if (grActive()) {
    Viewport saved = grGetViewport();
    int colour = grGetColour();
    grSetViewport(0, 0, grMaxX(), grMaxY(), false);
    // The pixels are saved before the arrow covers them, so that HidePointer can put them back.
    // The block's right edge stops at the screen: with grMaxX 639 and pointerX 635 it ends at 639,
    // not 643.
    grGetImage(pointer.pointerX, pointer.pointerY, std::min(pointer.pointerX + 8, grMaxX()), pointer.pointerY + 8,
               saveBlock);
    grSetViewport(pointer.pointerX, pointer.pointerY, grMaxX(), grMaxY(), true);
    pointer.drawnInCursorMode = scrollLock();
    drawArrow(pointer.drawnInCursorMode);
    grSetViewport(saved.x1, saved.y1, saved.x2, saved.y2, saved.clip);
    grSetColour(colour);
  }
  pointer.pointerShown = true;
}

// Puts the saved block back at pointerX, pointerY, so it must run before either of them changes;
// MovePointer keeps to that order. A second call in a row does nothing.
void UiContext::HidePointer() {
  if (!pointer.pointerShown) return;
  if (!pointer.softPointer) {
    mouseShowCursor(false);
  } else if (grActive()) {
    Viewport saved = grGetViewport();
    int colour = grGetColour();
    grSetViewport(0, 0, grMaxX(), grMaxY(), false);
    grPutImage(pointer.pointerX, pointer.pointerY, saveBlock, grCopyPut);
    grSetViewport(saved.x1, saved.y1, saved.x2, saved.y2, saved.clip);
    grSetColour(colour);
  }
  pointer.pointerShown = false;
}

void UiContext::MovePointer(int x, int y) {
  bool shown = pointer.pointerShown;
  if (shown) HidePointer();
  if (!pointer.softPointer) {
    // With xScale 2, an x of 100 goes to the mouse as 200, and PollPointer divides it back to 100.
    mouseSetPosition(x * pointer.xScale, y);
    // The driver knows the position at once; so does the unit.
    pointer.pointerX = x;
    pointer.pointerY = y;
  } else {
    pointer.pointerX = std::clamp(x, 0, grMaxX());
    pointer.pointerY = std::clamp(y, 0, grMaxY());
  }
  if (shown) ShowPointer();
}

void UiContext::PollPointer() {
  if (!pointer.softPointer) {
    int x = 0, y = 0, b = 0;
    mouseState(x, y, b);
    pointer.buttons = b;
    pointer.pointerX = x / pointer.xScale;
    pointer.pointerY = y;
    return;
  }
  pumpInput();
  // Scroll Lock switched: the pointer shows the new mode.
  if (pointer.pointerShown && scrollLock() != pointer.drawnInCursorMode) {
    HidePointer();
    ShowPointer();
  }
  if (scrollLock()) return;
  int shift = keyShiftState();
  // Key-driven buttons are held while Shift is down or Caps Lock is on. Otherwise the next poll to
  // get this far releases them: Enter alone gives buttons 1 now and 0 then.
  if ((shift & (shiftLeft | shiftRight)) == 0 && (shift & capsLockOn) == 0) pointer.buttons = 0;
  if (pointer.keyPending) {
    // The program did not take it.
    if (keyPeek()) keyRead();
    pointer.keyPending = false;
  }
  // The key is looked at without being taken, because it may turn out to belong to the program.
  std::optional<Key> key = keyPeek();
  if (!key) return;
  int step = pointer.stepLength;
  switch (key->scan) {
    case scan::left: MovePointer(pointer.pointerX - step, pointer.pointerY); break;
    case scan::right: MovePointer(pointer.pointerX + step, pointer.pointerY); break;
    case scan::up: MovePointer(pointer.pointerX, pointer.pointerY - step); break;
    case scan::down: MovePointer(pointer.pointerX, pointer.pointerY + step); break;
    case scan::home: pointer.stepLength = 1; break;
    case scan::pageUp: pointer.stepLength = 32; break;
    case scan::pageDown: pointer.stepLength = 8; break;
    // The exclusive or makes the same key press and release: buttons goes from 0 to 1, then back
    // to 0 if still held.
    case scan::enter: pointer.buttons ^= 1; break;
    case scan::space: pointer.buttons ^= 2; break;
    case scan::escape: pointer.buttons ^= 4; break;
    case 0: pointer.keyPending = true; break;
    // A key with a character is left queued for the program; one without is swallowed below.
    default: pointer.keyPending = key->ch != 0; break;
  }
  if (!pointer.keyPending) keyRead();
}

// Clearing keyPending here tells PollPointer that the program has been offered the key. If the
// flag is still set at the next poll, PollPointer throws the key away.
bool UiContext::KeyWaiting() {
  bool waiting;
  // While the keyboard drives a visible pointer, only a key that PollPointer left over counts, so
  // arrow keys used for steering are not reported.
  if (pointer.softPointer && !scrollLock() && pointer.pointerShown) {
    waiting = pointer.keyPending;
  } else {
    waiting = keyPressed();
  }
  pointer.keyPending = false;
  return waiting;
}
