// Script commands that go through the event loop as the user's hands would:
// pointer moves and buttons at screen coordinates, keys, the shift state,
// snapshots of the screen, and state queries for tests.
#include <cstdio>

#include "app/core/app.h"
#include <string>
#include <vector>

#include "app/core/script.h"
#include "app/core/windows.h"
#include "engine/files.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/memory.h"
#include "ui/editor.h"
#include "ui/pointer.h"
#include "ui/windows.h"

namespace {
// Where the scripted pointer will be once its queued steps are done.
// Heap held by "memory".

void print(const std::string& text) {
  // Written by length, so a zero byte in the text does not end it. The flush puts the answer out
  // before the next command runs, which keeps it in order for a reader on a pipe.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// True only when the whole word is a decimal integer that fits an int. On false, value may already
// have been changed: "12x" stores 12 and is then refused.
bool number(const std::string& word, int& value) {
  if (word.empty()) return false;
  std::size_t used = 0;
  try {
    // stoi throws both for a word without digits and for one out of range; the catch turns either
    // into a plain refusal.
    value = std::stoi(word, &used);
  } catch (...) {
    return false;
  }
  return used == word.size();
}

}  // namespace

// The one place where pointer, buttons and click queue their steps. It returns an error text,
// empty on success, which the callers pass on as the command's result.
std::string App::queueStep(int x, int y, int buttons) {
  if (pointer.softPointer) return "there is no mouse: the pointer is driven by keys";
  // Remembered in screen coordinates, before scaling. With an xScale of 2, x = 100 is queued as
  // 200 while queuedX stays 100, so a later command can build on it without scaling twice.
  queuedX = x;
  queuedY = y;
  queuedButtons = buttons;
  queuedKnown = true;
  // The driver's coordinates: twice the screen's on 320-pixel-wide screens.
  QueuePointerStep(x * pointer.xScale, y, buttons);
  return "";
}

// With no steps pending the pointer is where the program left it (opening a
// window moves it onto the window's target).
void App::knowQueued() {
  // While steps are pending, the remembered position is ahead of the real pointer and must be
  // kept. After "pointer 10 20", a "buttons 1" that follows at once presses at 10 20, not where
  // the pointer still stands.
  if (queuedKnown && PointerStepsPending()) return;
  queuedX = pointer.pointerX;
  queuedY = pointer.pointerY;
  queuedButtons = pointer.buttons;
  queuedKnown = true;
}

// Moves with the buttons as they were last queued, so a drag is "buttons 1", then "pointer X Y",
// then "buttons 0".
std::string App::pointerCommand(const std::vector<std::string>& words) {
  int x = 0, y = 0;
  if (words.size() != 3 || !number(words[1], x) || !number(words[2], y)) return "usage: pointer X Y";
  knowQueued();
  return queueStep(x, y, queuedButtons);
}

// N is a sum of button bits, hence the range 0 to 7: 3 holds left and right together, 0 releases
// everything. The pointer stays at its last queued place.
std::string App::buttonsCommand(const std::vector<std::string>& words) {
  int b = 0;
  if (words.size() != 2 || !number(words[1], b) || b < 0 || b > 7)
    return "usage: buttons N (1 left, 2 right, 4 middle)";
  knowQueued();
  return queueStep(queuedX, queuedY, b);
}

std::string App::clickCommand(const std::vector<std::string>& words) {
  int x = 0, y = 0;
  if (words.size() < 3 || words.size() > 4 || !number(words[1], x) || !number(words[2], y))
    return "usage: click X Y [left|right|middle]";
  int b = 1;
  if (words.size() == 4) {
    if (words[3] == "right") {
      b = 2;
    } else if (words[3] == "middle") {
      b = 4;
    } else if (words[3] != "left") {
      return "usage: click X Y [left|right|middle]";
    }
  }
  knowQueued();
  // A click is two steps at the same place, press and release. The release queues 0, so it also
  // lets go of a button that an earlier command held down. If the press is refused, no release is
  // queued.
  std::string error = queueStep(x, y, b);
  if (error.empty()) error = queueStep(x, y, 0);
  return error;
}

namespace {

std::string keyCommand(const std::vector<std::string>& words) {
  if (words.size() < 2) return "usage: key NAME...";
  std::vector<Key> keys;
  // Names are all resolved before the first key is pushed, so an unknown name late in the line
  // leaves no half-typed sequence behind.
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::optional<Key> key = keyFromName(words[i]);
    if (!key) return "unknown key \"" + words[i] + "\"";
    keys.push_back(*key);
  }
  for (Key key : keys) keyPush(key);
  return "";
}

// Looks up each char as a one-character key name, with the same rule as keyCommand: one char
// without a key means nothing is typed. Text with spaces must be quoted, or it arrives as several
// words and gets the usage error.
std::string typeCommand(const std::vector<std::string>& words) {
  if (words.size() != 2) return "usage: type \"text\"";
  std::vector<Key> keys;
  for (char c : words[1]) {
    std::optional<Key> key = keyFromName(std::string(1, c));
    if (!key) return std::string("no key types '") + c + "'";
    keys.push_back(*key);
  }
  for (Key key : keys) keyPush(key);
  return "";
}

// Shared by shift, capslock and scrolllock, which differ only in the bits and the usage text they
// pass.
std::string shiftStateCommand(const std::vector<std::string>& words, int bits, const char* usage) {
  if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) return std::string("usage: ") + usage;
  int state = keyShiftState();
  // Only the given bits change and the other states survive. With state 3 and bits 2, "off" gives
  // 1 and "on" leaves 3.
  keySetShiftState(words[1] == "on" ? (state | bits) : (state & ~bits));
  return "";
}

std::string snapshotCommand(const std::vector<std::string>& words) {
  if (words.size() != 2) return "usage: snapshot FILE.png";
  // Written whole beside the old file, then in its place: a full disk
  // leaves the old file (or none), never an empty one.
  std::string image;
  // The || stops at a failed image, so the file is touched only once a complete picture is in
  // memory. Both failures give the same message.
  if (!grPngImage(image) || !replaceFile(words[1], image)) return "cannot write \"" + words[1] + "\"";
  return "";
}

std::string rectText(const UiObject* f) {
  return std::to_string(f->x) + " " + std::to_string(f->y) + " " + std::to_string(f->width) + " " +
         std::to_string(f->height);
}

}  // namespace

// The answer goes to standard output through print; the returned text is reserved for errors. Each
// query checks its exact word count, so a surplus or absent word falls through to the usage text.
std::string App::stateCommand(const std::vector<std::string>& words) {
  const char* usage = "usage: state windows|pointer|editor|memory|log|field W L|setting W L|menu TITLE";
  if (words.size() < 2) return usage;
  const std::string& what = words[1];
  if (what == "windows" && words.size() == 2) {
    std::string text = "windows:";
    if (toolkit.topWindow == nullptr) text += " none";
    UiObject* w = toolkit.topWindow;
    while (w != nullptr) {
      // Lists from the top window downwards. The chain may end in null or lead round to the top
      // window again, and the loop stops at either; without the second test a ring would be
      // printed without end.
      text += "\n  \"" + w->label + "\" " + rectText(w) + (w->savedImage ? " saved" : "");
      w = w->below;
      if (w == toolkit.topWindow) break;
    }
    print(text + "\n");
  } else if (what == "pointer" && words.size() == 2) {
    print("pointer: " + std::to_string(pointer.pointerX) + " " + std::to_string(pointer.pointerY) + " buttons " +
          std::to_string(pointer.buttons) + (pointer.pointerShown ? " shown" : " hidden") + " step " +
          std::to_string(pointer.stepLength) + "\n");
  } else if (what == "editor" && words.size() == 2) {
    print(std::string("editor: ") + (editor.insertMode ? "insert" : "overwrite") + " recall \"" + editor.recallText +
          "\"\n");
  } else if (what == "memory" && words.size() == 2) {
    print("memory: largest free " + std::to_string(memoryLargestFree()) + "\n");
  } else if (what == "log" && words.size() == 2) {
    const UiObject* tw = messageLog;
    if (tw == nullptr) return "no message log";
    print("log: start " + std::to_string(tw->start) + " viewTop " + std::to_string(tw->viewTop) + " drawPos " +
          std::to_string(tw->drawPos) + " end " + std::to_string(tw->end) + " cursor " +
          std::to_string(tw->cursorX) + " " + std::to_string(tw->cursorY) + "\n");
  } else if ((what == "field" || what == "setting") && words.size() == 4) {
    UiObject* frame = findWindow(words[2]);
    if (frame == nullptr) return "unknown window \"" + words[2] + "\"";
    // The kind is part of the search, so "field" does not find a setting of the same label, nor
    // "setting" a text field.
    UiObject* c = findControl(frame, words[3], what == "field" ? TextField : Setting);
    if (c == nullptr) return "unknown label \"" + words[3] + "\" in window \"" + words[2] + "\"";
    if (what == "field") {
      std::string text = "field \"" + words[3] + "\": text \"" + c->text + "\"";
      // The stored number is printed beside the text, so a test can see both what the field shows
      // and what value it holds.
      if (c->valueType == RealValue) text += " real " + FormatReal(c->realValue);
      if (c->valueType == IntegerValue) text += " integer " + std::to_string(c->intValue);
      print(text + "\n");
    } else {
      print("setting \"" + words[3] + "\": " + std::to_string(c->value) + "\n");
    }
  } else if (what == "menu" && words.size() == 3) {
    UiObject* menu = findMenu(words[2]);
    if (menu == nullptr) return "unknown menu \"" + words[2] + "\"";
    print("menu \"" + words[2] + "\": " + std::to_string(menu->value) + "\n");
  } else {
    return usage;
  }
  return "";
}

// memory short "Title": leaves one byte less free than opening the window
// needs; memory free: gives back what was held.
std::string App::memoryCommand(const std::vector<std::string>& words) {
  // Gives back the sum of all earlier "memory short" calls. Zeroing the count keeps a second
  // "memory free" from releasing the same bytes again.
  if (words.size() == 2 && words[1] == "free") {
    memoryRelease(heldBytes);
    heldBytes = 0;
    return "";
  }
  if (words.size() != 3 || words[1] != "short") return "usage: memory short \"<window>\" | memory free";
  UiObject* frame = findWindow(words[2]);
  if (frame == nullptr) return "unknown window \"" + words[2] + "\"";
  // Copies, because the clamping is meant to find the place the window would take, not to move the
  // window itself.
  int x = frame->x, y = frame->y, w = frame->width, h = frame->height;
  ClampToScreen(x, y, w, h, frame->minWidth, frame->minHeight);
  std::int64_t need = ImageBytes(x, y, x + w, y + h) + MemoryReserve;
  // Leaves need - 1 bytes. With 1000 free and a need of 300, take is 701 and 299 remain. A take of
  // 0 means the memory is already exactly one byte short; a negative one means it is shorter
  // still, which holding more cannot mend.
  std::int64_t take = memoryLargestFree() - (need - 1);
  if (take < 0) return "less memory is free than that already";
  if (!memoryObtain(take)) return "the memory cannot be held";
  // Added, not assigned, since several "memory short" commands may hold memory before one "memory
  // free". It is counted only after memoryObtain succeeded.
  heldBytes += take;
  return "";
}

// The commands that use App's state are wrapped in lambdas holding this, so they must not be run
// after the App is gone. The others work on the keyboard and screen alone and are registered as
// free functions.
void App::registerToolkitScriptCommands() {
  registerScriptCommand(
      "pointer", [this](const std::vector<std::string>& words) { return pointerCommand(words); }, false);
  registerScriptCommand(
      "buttons", [this](const std::vector<std::string>& words) { return buttonsCommand(words); }, false);
  registerScriptCommand("click", [this](const std::vector<std::string>& words) { return clickCommand(words); }, false);
  registerScriptCommand("key", keyCommand, false);
  registerScriptCommand("type", typeCommand, false);
  registerScriptCommand("shift", [](const std::vector<std::string>& w) {
    return shiftStateCommand(w, shiftLeft, "shift on|off");
  }, false);
  registerScriptCommand("capslock", [](const std::vector<std::string>& w) {
    return shiftStateCommand(w, capsLockOn, "capslock on|off");
  }, false);
  registerScriptCommand("scrolllock", [](const std::vector<std::string>& w) {
    return shiftStateCommand(w, scrollLockOn, "scrolllock on|off");
  }, false);
  registerScriptCommand("snapshot", snapshotCommand, false);
  registerScriptCommand("state", [this](const std::vector<std::string>& words) { return stateCommand(words); }, false);
  registerScriptCommand(
      "memory", [this](const std::vector<std::string>& words) { return memoryCommand(words); }, false);
}
