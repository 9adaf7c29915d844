#pragma once
// Keyboard, pointer device, tone and clock: what the backends feed and the
// toolkit reads. Keys are PC keys: a character code and a scan code (an
// extended key has character code 0).
#include <cstdint>
#include <functional>
#include <optional>

struct Key {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
};

// Shift-state bits, as the PC keyboard reports them.
inline constexpr int shiftRight = 0x01;
inline constexpr int shiftLeft = 0x02;
inline constexpr int scrollLockOn = 0x10;
inline constexpr int capsLockOn = 0x40;

// Keyboard buffer. keyPeek and keyPressed never block; keyRead waits.
std::optional<Key> keyPeek();
bool keyPressed();
Key keyRead();
int keyShiftState();
void keyPush(Key key);
void keySetShiftState(int state);
void keyClear();

// Pointer device, in screen pixels of the driver's coordinate system
// (its x is twice the screen's on 320-pixel-wide screens).
bool mousePresent();
void mouseSetPresent(bool present);
void mouseState(int& x, int& y, int& buttons);
void mouseSetPosition(int x, int y);
void mouseShowCursor(bool shown);
// Fed by the backends.
void mouseFeed(int x, int y, int buttons);

void toneBeep(int hertz, int milliseconds);
void delayMilliseconds(int milliseconds);

// A key that arrives only after the given number of further keyPeek or
// keyPressed polls: lets a script interrupt a long computation at a chosen
// step.
void keyPushAfterPolls(Key key, int polls);

// Every poll of the keyboard or the pointer calls the pump: the backend
// takes in its events (and presents the screen when it changed).
void setInputPump(std::function<void()> pump);
void pumpInput();
// The event loop calls this when it found nothing to do: a window backend
// waits a little for an event; the script runner performs its next command.
void setIdleHook(std::function<void()> hook);
void idleInput();
