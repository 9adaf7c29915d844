/*
 * Queues keys and holds the latest pointer state between whoever feeds them and whoever reads
 * them. Reads first run the pump, so input it delivers is seen by the same call. Keys leave the
 * one queue in arrival order; delayed keys wait in a second queue that keyPeek and keyPressed
 * count down, while keyRead does not.
 */
#include "platform/input.h"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <thread>

void Input::countPoll() {
  for (auto& delayed : delayedKeys) --delayed.polls;
  // Only the front is tested, so keys keep their push order: after pushes with 5 and then 2 polls,
  // both arrive at the fifth poll.
  while (!delayedKeys.empty() && delayedKeys.front().polls <= 0) {
    keys.push_back(delayedKeys.front().key);
    delayedKeys.pop_front();
  }
}

void Input::keyPushAfterPolls(Key key, int polls) { delayedKeys.push_back({key, polls}); }

void Input::setIdleHook(std::function<void()> hook) { idleHook = std::move(hook); }

void Input::idleInput() {
  if (idleHook) idleHook();
}

void Input::setInputPump(std::function<void()> pump) { inputPump = std::move(pump); }

void Input::pumpInput() {
  if (inputPump) inputPump();
}

std::optional<Key> Input::keyPeek() {
  pumpInput();
  // Counting before the empty test lets a key pushed with 1 poll show up in this very call.
  countPoll();
  if (keys.empty()) return std::nullopt;
  return keys.front();
}

bool Input::keyPressed() { return keyPeek().has_value(); }

Key Input::keyRead() {
  while (keys.empty()) {
    pumpInput();
    if (!keys.empty()) break;
    // With no idle hook nothing else could supply a key, so a zero key is returned instead of
    // looping forever.
    if (!idleHook) return Key{};
    idleInput();
  }
  Key key = keys.front();
  keys.pop_front();
  return key;
}

int Input::keyShiftState() const { return shiftState; }
void Input::keyPush(Key key) { keys.push_back(key); }
void Input::keySetShiftState(int state) { shiftState = state; }
void Input::keyClear() {
  keys.clear();
  delayedKeys.clear();
}

bool Input::mousePresent() const { return mouseAvailable; }
void Input::mouseSetPresent(bool present) { mouseAvailable = present; }
void Input::mouseState(int& x, int& y, int& buttons) {
  pumpInput();
  x = mouseX;
  y = mouseY;
  buttons = mouseButtons;
}
void Input::mouseSetPosition(int x, int y) {
  mouseX = x;
  mouseY = y;
  if (mouseMoveHook) mouseMoveHook(x, y);
}
void Input::mouseShowCursor(bool shown) { cursorShown = shown; }
bool Input::mouseCursorShown() const { return cursorShown; }

void Input::mouseStartUp(bool noMouseOption) {
  const char* env = std::getenv("KOLP_NO_MOUSE");
  bool fromEnvironment = env != nullptr && std::string_view(env) != "" && std::string_view(env) != "0";
  mouseSetPresent(!noMouseOption && !fromEnvironment);
}
// Leaves the move hook alone, unlike mouseSetPosition, so reported movement is not sent back to
// the real pointer.
void Input::mouseFeed(int x, int y, int buttons) {
  mouseX = x;
  mouseY = y;
  mouseButtons = buttons;
}

void Input::setToneHook(std::function<void(int, int)> hook) { toneHook = std::move(hook); }
void Input::setMouseMoveHook(std::function<void(int, int)> hook) { mouseMoveHook = std::move(hook); }

void Input::toneBeep(int hertz, int milliseconds) {
  ++tones;
  if (toneHook) toneHook(hertz, milliseconds);
}
int Input::toneCount() const { return tones; }
void delayMilliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
