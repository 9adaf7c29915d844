// The event loop: keys and pointer changes become numbered events for the
// window and control under the pointer; buttons, fields, settings, the text
// window's scroll bar, menus and window drags are the toolkit's own.
#include "ui/events.h"
#include "ui/context.h"

#include <algorithm>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "ui/colours.h"
#include "ui/draw.h"
#include "ui/editor.h"
#include "ui/pointer.h"
#include "ui/textwindow.h"
#include "ui/windows.h"

UiObject* UiContext::frameAt(int px, int py) {
  UiObject* top = toolkit.topWindow;
  if (top == nullptr) return nullptr;
  UiObject* w = top;
  do {
    if (px >= w->x && px <= w->x + w->width && py >= w->y && py <= w->y + w->height) return w;
    w = w->below;
  } while (w != top);
  return nullptr;
}

namespace {

UiObject* controlAt(UiObject* frame, int ex, int ey) {
  for (UiObject* c = frame->next; c != nullptr; c = c->next)
    if (c->x <= ex && ex <= c->x + c->width && c->y <= ey && ey <= c->y + c->height) return c;
  return nullptr;
}

}  // namespace

void UiContext::chooseSettingItem(UiObject* c) {
  int sum = static_cast<int>(c->label.size()) * 8 + 4;
  if (toolkit.eventX <= sum || c->itemCount == 0) return;
  for (int i = 1; i <= c->itemCount; ++i) {
    sum += static_cast<int>(c->item(i).size()) * 8 + 5;
    if (sum >= toolkit.eventX || i == c->itemCount) {
      c->value = static_cast<std::int16_t>(i);
      break;
    }
  }
  drawLabels = false;
  DrawObject(c, false);
}

void UiContext::leftPressOnControl(UiObject* c) {
  HidePointer();
  switch (c->kind) {
    case Button:
      DrawObject(c, true);
      ShowPointer();
      WaitButtonsUp();
      HidePointer();
      DrawObject(c, false);
      break;
    case TextField: EditField(c); break;
    case Setting: chooseSettingItem(c); break;
    case TextWindow:
      if (toolkit.eventX > c->width - 11) ScrollTextWindow(c, toolkit.eventX, toolkit.eventY);
      break;
    default: break;
  }
  InvokeProcedure(c->notify, c);
}

namespace {

void drawBand(const ScreenRect& band) { grRectangle(band.x, band.y, band.x + band.w, band.y + band.h); }

}  // namespace

// Moves or stretches the top frame with a rubber band until the buttons are up.
void UiContext::dragFrame(UiObject* frame) {
  int px = pointer.pointerX, py = pointer.pointerY;
  bool stretching = std::abs(px - (frame->x + frame->width)) < 10 && std::abs(py - (frame->y + frame->height)) < 10;
  SetScreenViewport();
  grSetColour(colours.defaultBackground);
  grSetWriteMode(grXorPut);
  HidePointer();
  ScreenRect band = FrameRect(frame);
  drawBand(band);
  while (pointer.buttons != 0) {
    PollPointer();
    int dx = pointer.pointerX - px, dy = pointer.pointerY - py;
    if (dx != 0 || dy != 0) {
      drawBand(band);
      if (stretching) {
        band.w += dx;
        band.h += dy;
      } else {
        band.x += dx;
        band.y += dy;
      }
      drawBand(band);
      px = pointer.pointerX;
      py = pointer.pointerY;
    } else if (pointer.buttons != 0) {
      ToolkitIdle();
    }
  }
  drawBand(band);
  grSetWriteMode(grCopyPut);
  if (band == FrameRect(frame)) {
    RestoreTopViewport();
    return;
  }
  ClampToScreen(band.x, band.y, band.w, band.h, frame->minWidth, frame->minHeight);
  if (band == FrameRect(frame)) {
    RestoreTopViewport();
    return;
  }
  RelocateTopWindow(band, stretching);
}

int UiContext::PeekSecondCode() { return secondCode; }

void UiContext::SetKeyHook(std::function<bool(int code)> hook) { keyHook = std::move(hook); }

int UiContext::TakeSecondCode() {
  int code = secondCode;
  secondCode = -1;
  return code;
}

int UiContext::WaitEvent() {
  while (true) {
    if (secondCode >= 0) {
      int code = TakeSecondCode();
      toolkit.eventButtons = pointer.buttons;
      return code;
    }
    if (KeyWaiting()) {
      Key key = keyRead();
      if (key.ch == 0) secondCode = key.scan;
      toolkit.eventButtons = pointer.buttons;
      return key.ch;
    }
    int oldX = pointer.pointerX, oldY = pointer.pointerY, oldButtons = pointer.buttons;
    PollPointer();
    toolkit.eventButtons = pointer.buttons;
    if (pointer.buttons != oldButtons) return 1000 + 10 * oldButtons + pointer.buttons;
    if (pointer.pointerX != oldX || pointer.pointerY != oldY) return pointer.buttons != 0 ? 257 : 256;
    if (pointer.keyPending) continue;
    if (backendCloseRequested()) {
      backendClearCloseRequest();
      toolkit.quitRequested = true;
      return -1;
    }
    ToolkitIdle();
    // A script command or the window's close button may have asked to quit.
    if (toolkit.quitRequested) return -1;
  }
}

void UiContext::DispatchEvent(int code) {
  ++dispatchDepth;
  dispatchOne(code);
  --dispatchDepth;
}

void UiContext::dispatchOne(int code) {
  toolkit.eventCode = code;
  while (true) {
    UiObject* frame = frameAt(pointer.pointerX, pointer.pointerY);
    if (frame == nullptr) return;
    int ex = pointer.pointerX - frame->x - 5, ey = pointer.pointerY - frame->y - 22;
    toolkit.eventX = ex;
    toolkit.eventY = ey;
    UiObject* control = nullptr;
    if (frame == toolkit.topWindow && ex >= 0 && ex <= frame->width - 10 && ey >= 0 && ey <= frame->height - 27)
      control = controlAt(frame, ex, ey);
    if (control != nullptr) {
      SetClientViewport(frame);
      toolkit.eventX = ex - control->x;
      toolkit.eventY = ey - control->y;
      if (code == 1001 && control->kind != Canvas) {
        leftPressOnControl(control);
      } else if (code == 1002 && control->menu != nullptr) {
        PopUpMenu(control->menu);
      } else {
        InvokeProcedure(control->event, control);
      }
      return;
    }
    if (code >= 1000 && code <= 1009) {
      // A right press means a menu: on a window behind that has none at
      // that place (neither the control there nor, off the controls, the
      // frame) it raises nothing, which would hide every window above it.
      if (code == 1002 && frame != toolkit.topWindow) {
        const UiObject* under = controlAt(frame, ex, ey);
        if ((under != nullptr ? under->menu : frame->menu) == nullptr) return;
      }
      if (frame != toolkit.topWindow) {
        OpenWindow(frame);
        if (toolkit.lastOpOk) continue;
        return;
      }
      if (code == 1002) {
        if (frame->menu != nullptr) PopUpMenu(frame->menu);
      } else if (code > 1002) {
        if (frame->closable) {
          WaitButtonsUp();
          CloseWindow(frame);
        }
      } else if (code == 1001) {
        dragFrame(frame);
      }
      return;
    }
    InvokeProcedure(frame->event, frame);
    return;
  }
}

void UiContext::RunEventLoop(UiObject* firstWindow) {
  OpenWindow(firstWindow);
  if (!toolkit.lastOpOk) return;
  WaitButtonsUp();
  toolkit.quitRequested = false;
  while (!toolkit.quitRequested) {
    ShowPointer();
    int code = WaitEvent();
    if (code < 0) break;
    if (keyHook && code < 256 && keyHook(code)) continue;
    DispatchEvent(code);
  }
}

bool UiContext::PopUpMenuShown() { return menuShown; }

void UiContext::PopUpMenu(UiObject* menu) {
  // Without a screen there is nothing to choose from (unit tests of actions).
  // A menu that an action pops up outside any event (a script's command
  // stands for the whole action) is dismissed at once.
  if (!grActive() || dispatchDepth == 0) return;
  ShowPointer();
  WaitButtonsUp();
  Viewport saved = grGetViewport();
  SetScreenViewport();
  std::size_t longest = menu->label.size();
  for (int i = 1; i <= menu->itemCount; ++i) longest = std::max(longest, menu->item(i).size());
  int x = pointer.pointerX, y = pointer.pointerY;
  int w = 8 * static_cast<int>(longest) + 4, h = menu->itemCount * 8 + 16;
  ClampToScreen(x, y, w, h, 12, 20);
  ScreenRect panel{x, y, w, h};
  // The picture kept under the panel must not hold the drawn pointer, which
  // would come back as a ghost when the panel goes.
  HidePointer();
  if (!MemoryCheck(ImageBytes(x, y, x + w, y + h))) {
    Beep();
    grSetViewport(saved.x1, saved.y1, saved.x2, saved.y2, saved.clip);
    return;
  }
  std::unique_ptr<BandedImage> under = NewImage(panel, true);
  DrawMenuPanel(menu, x, y, w, h);
  menuShown = true;
  bool chosen = false;
  while (true) {
    ShowPointer();
    int oldX = pointer.pointerX, oldY = pointer.pointerY;
    PollPointer();
    if (x < pointer.pointerX && pointer.pointerX < x + w) {
      int item = (pointer.pointerY - y - 7) / 8;
      if (pointer.pointerY - y - 7 >= 0 && item >= 1 && item <= menu->itemCount && item != menu->value) {
        HidePointer();
        DrawMenuItem(menu, x, y, menu->value, false);
        menu->value = static_cast<std::int16_t>(item);
        DrawMenuItem(menu, x, y, item, true);
        ShowPointer();
      }
    }
    if (pointer.buttons != 0) {
      // A left press chooses only the item under the pointer; anywhere
      // else it dismisses the menu and does nothing more (a menu opened by
      // an action must not take the next click meant for another window).
      const int item = (pointer.pointerY - y - 7) / 8;
      const bool overItem = x < pointer.pointerX && pointer.pointerX < x + w && pointer.pointerY - y - 7 >= 0 &&
                            item >= 1 && item <= menu->itemCount && item == menu->value;
      bool dismissed = pointer.buttons > 2 || (pointer.buttons == 1 && !overItem);
      if (!dismissed && pointer.buttons == 1 && menu->value != 0) chosen = true;
      WaitButtonsUp();
      if (dismissed || chosen) break;
    } else if (oldX == pointer.pointerX && oldY == pointer.pointerY && !pointer.keyPending) {
      ToolkitIdle();
    }
  }
  HidePointer();
  PutImage(*under, x, y);
  under.reset();
  menuShown = false;
  if (chosen) InvokeProcedure(menu->notify, menu);
  grSetViewport(saved.x1, saved.y1, saved.x2, saved.y2, saved.clip);
}
