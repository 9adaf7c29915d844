#include "platform/input.h"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <thread>

namespace {
std::deque<Key> keys;
int shiftState = 0;
bool mouseAvailable = true;
int mouseX = 0, mouseY = 0, mouseButtons = 0;
std::function<void()> inputPump;
std::function<void()> idleHook;
std::function<void(int, int)> toneHook;
std::function<void(int, int)> mouseMoveHook;
int tones = 0;
bool cursorShown = false;
struct DelayedKey {
  Key key;
  int polls;
};
std::deque<DelayedKey> delayedKeys;

// Counts one poll against the delayed keys; those due join the buffer.
void countPoll() {
  for (auto& delayed : delayedKeys) --delayed.polls;
  while (!delayedKeys.empty() && delayedKeys.front().polls <= 0) {
    keys.push_back(delayedKeys.front().key);
    delayedKeys.pop_front();
  }
}
}  // namespace

void keyPushAfterPolls(Key key, int polls) { delayedKeys.push_back({key, polls}); }

void setIdleHook(std::function<void()> hook) { idleHook = std::move(hook); }

void idleInput() {
  if (idleHook) idleHook();
}

void setInputPump(std::function<void()> pump) { inputPump = std::move(pump); }

void pumpInput() {
  if (inputPump) inputPump();
}

std::optional<Key> keyPeek() {
  pumpInput();
  countPoll();
  if (keys.empty()) return std::nullopt;
  return keys.front();
}

bool keyPressed() { return keyPeek().has_value(); }

Key keyRead() {
  while (keys.empty()) {
    pumpInput();
    if (!keys.empty()) break;
    if (!idleHook) return Key{};
    idleInput();
  }
  Key key = keys.front();
  keys.pop_front();
  return key;
}

int keyShiftState() { return shiftState; }
void keyPush(Key key) { keys.push_back(key); }
void keySetShiftState(int state) { shiftState = state; }
void keyClear() {
  keys.clear();
  delayedKeys.clear();
}

bool mousePresent() { return mouseAvailable; }
void mouseSetPresent(bool present) { mouseAvailable = present; }
void mouseState(int& x, int& y, int& buttons) {
  pumpInput();
  x = mouseX;
  y = mouseY;
  buttons = mouseButtons;
}
void mouseSetPosition(int x, int y) {
  mouseX = x;
  mouseY = y;
  if (mouseMoveHook) mouseMoveHook(x, y);
}
void mouseShowCursor(bool shown) { cursorShown = shown; }
bool mouseCursorShown() { return cursorShown; }

void mouseStartUp(bool noMouseOption) {
  const char* env = std::getenv("KOLP_NO_MOUSE");
  bool fromEnvironment = env != nullptr && std::string_view(env) != "" && std::string_view(env) != "0";
  mouseSetPresent(!noMouseOption && !fromEnvironment);
}
void mouseFeed(int x, int y, int buttons) {
  mouseX = x;
  mouseY = y;
  mouseButtons = buttons;
}

void setToneHook(std::function<void(int, int)> hook) { toneHook = std::move(hook); }
void setMouseMoveHook(std::function<void(int, int)> hook) { mouseMoveHook = std::move(hook); }

void toneBeep(int hertz, int milliseconds) {
  ++tones;
  if (toneHook) toneHook(hertz, milliseconds);
}
int toneCount() { return tones; }
void delayMilliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
