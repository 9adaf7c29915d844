/*
 * Forwards each call to the one Input object that testInput holds, so a test can write
 * keyPush(key) without passing an input around. Since they share that object, what one call leaves
 * in it is there for the next, also across tests in the same process.
 */
#pragma once
// The input operations as plain calls on one input of the test process,
// for tests of the platform itself.
#include "platform/input.h"

// The object is made on the first call and lives until the program ends. As the function is
// inline, all source files that include it share the same object rather than having one each.
inline Input& testInput() {
  static Input input;
  return input;
}

inline std::optional<Key> keyPeek() { return testInput().keyPeek(); }
inline bool keyPressed() { return testInput().keyPressed(); }
inline Key keyRead() { return testInput().keyRead(); }
inline int keyShiftState() { return testInput().keyShiftState(); }
inline void keyPush(Key key) { return testInput().keyPush(key); }
inline void keySetShiftState(int state) { return testInput().keySetShiftState(state); }
inline void keyClear() { return testInput().keyClear(); }
inline bool mousePresent() { return testInput().mousePresent(); }
inline void mouseSetPresent(bool present) { return testInput().mouseSetPresent(present); }
inline void mouseStartUp(bool noMouseOption) { return testInput().mouseStartUp(noMouseOption); }
// The three references are passed straight on, so what the input writes lands in the caller's
// variables.
inline void mouseState(int& x, int& y, int& buttons) { return testInput().mouseState(x, y, buttons); }
inline void mouseSetPosition(int x, int y) { return testInput().mouseSetPosition(x, y); }
inline void mouseShowCursor(bool shown) { return testInput().mouseShowCursor(shown); }
inline bool mouseCursorShown() { return testInput().mouseCursorShown(); }
inline void mouseFeed(int x, int y, int buttons) { return testInput().mouseFeed(x, y, buttons); }
inline void toneBeep(int hertz, int milliseconds) { return testInput().toneBeep(hertz, milliseconds); }
inline int toneCount() { return testInput().toneCount(); }
inline void keyPushAfterPolls(Key key, int polls) { return testInput().keyPushAfterPolls(key, polls); }
// The function is taken by value and moved on, which spares a second copy of its captures.
// Whatever it captures by reference must outlive its last call.
inline void setInputPump(std::function<void()> pump) { return testInput().setInputPump(std::move(pump)); }
inline void pumpInput() { return testInput().pumpInput(); }
inline void setIdleHook(std::function<void()> hook) { return testInput().setIdleHook(std::move(hook)); }
inline void idleInput() { return testInput().idleInput(); }
inline void setToneHook(std::function<void(int hertz, int milliseconds)> hook) { return testInput().setToneHook(std::move(hook)); }
inline void setMouseMoveHook(std::function<void(int x, int y)> hook) { return testInput().setMouseMoveHook(std::move(hook)); }
