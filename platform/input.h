#pragma once
// Keyboard, pointer device, tone and clock: what the backends feed and the
// toolkit reads. Keys are PC keys: a character code and a scan code (an
// extended key has character code 0).
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

struct Key {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
};

// Shift-state bits, as the PC keyboard reports them.
inline constexpr int shiftRight = 0x01;
inline constexpr int shiftLeft = 0x02;
inline constexpr int ctrlDown = 0x04;
inline constexpr int altDown = 0x08;
inline constexpr int scrollLockOn = 0x10;
inline constexpr int capsLockOn = 0x40;

void delayMilliseconds(int milliseconds);

// The keyboard buffer, the pointer and the hooks of one program: the
// backends feed it, the toolkit reads it.
class Input {
 public:
  // Keyboard buffer. keyPeek and keyPressed never block; keyRead waits.
  std::optional<Key> keyPeek();
  bool keyPressed();
  Key keyRead();
  int keyShiftState() const;
  void keyPush(Key key);
  void keySetShiftState(int state);
  void keyClear();

  // Pointer device, in screen pixels of the driver's coordinate system
  // (its x is twice the screen's on 320-pixel-wide screens).
  bool mousePresent() const;
  void mouseSetPresent(bool present);
  // For start-up: no pointer device when the option asks for none or the
  // environment has KOLP_NO_MOUSE set to anything but "" or "0".
  void mouseStartUp(bool noMouseOption);
  void mouseState(int& x, int& y, int& buttons);
  void mouseSetPosition(int x, int y);
  void mouseShowCursor(bool shown);
  bool mouseCursorShown() const;
  // Fed by the backends.
  void mouseFeed(int x, int y, int buttons);

  // Sounds a tone for the given time (through the window backend when it has a
  // sound device; otherwise silently nothing). Counted, so tests can see beeps.
  void toneBeep(int hertz, int milliseconds);
  int toneCount() const;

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

  // What a window backend installs besides the pump: the tone, and moving the
  // real pointer when the program sets the pointer position (driver
  // coordinates). Empty functions uninstall them.
  void setToneHook(std::function<void(int hertz, int milliseconds)> hook);
  void setMouseMoveHook(std::function<void(int x, int y)> hook);

 private:
  struct DelayedKey {
    Key key;
    int polls;
  };
  // Counts one poll against the delayed keys; those due join the buffer.
  void countPoll();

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
  std::deque<DelayedKey> delayedKeys;
};
