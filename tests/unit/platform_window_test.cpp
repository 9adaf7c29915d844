/*
 * Checks the window backend through the keys, mouse state and close requests that come out of it.
 * Without a display, opening has to fail with a message. With SDL built in, a test pushes made-up
 * events into SDL's queue, lets idleInput take them in and then reads what the platform calls
 * report. The raster, the input and the chosen backend are shared by the whole process, so the
 * fixture selects the window backend before opening and goes back to headless after closing.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "engine/fpguard.h"
#include "platform/backend.h"
#include "platform/graphics.h"
#include "tests/unit/raster_calls.h"
#include "platform/input.h"

#ifdef KOLP_HAVE_SDL
#include <SDL.h>
#endif

namespace {

// Sets environment variables for a test and puts the old values back.
class EnvironmentScope {
 public:
  void set(const char* name, const char* value) {
    remember(name);
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvironmentScope() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  void remember(const char* name) {
    // Only the first call for a name saves it; a second set would otherwise save the test's own
    // value as the old one.
    if (saved_.count(name)) return;
    const char* value = std::getenv(name);
    // nullopt records that the variable was unset, which differs from set but empty. The text is
    // copied because a later setenv may invalidate getenv's pointer.
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(PlatformWindow, NoDisplayFailsWithAHint) {
  EnvironmentScope env;
  env.set("DISPLAY", nullptr);
  env.set("WAYLAND_DISPLAY", nullptr);
  // A driver forced here, such as dummy, could open without any display and hide the failure.
  env.set("SDL_VIDEODRIVER", nullptr);
  backendSelect(BackendKind::window);
  int result = grInit(grDetect, 0, "");
  // Selected before the checks because the second grInit below has to open headless.
  backendSelect(BackendKind::headless);
  EXPECT_EQ(result, grNoDisplay);
  EXPECT_FALSE(grActive());
  EXPECT_EQ(grErrorMessage(result), "No display could be opened; use --script FILE to run headless");
  // Headless still starts afterwards.
  EXPECT_EQ(grInit(grDetect, 0, ""), grOk);
  grClose();
}

#ifdef KOLP_HAVE_SDL

// The window backend on SDL's invisible driver, with the floating-point
// traps on that the program may enable.
class SdlWindow : public ::testing::Test {
 protected:
  // The driver names must be in the environment before open starts SDL, and the traps are on by
  // then so that opening the window runs under them too.
  void SetUp() override {
    env_.set("SDL_VIDEODRIVER", "dummy");
    env_.set("SDL_AUDIODRIVER", "dummy");
    keyClear();
    mouseSetPresent(true);
    traps_.emplace();
    backendSelect(BackendKind::window);
    open(grDetect, 0);
  }
  // The window is closed while its backend is still selected. The environment comes back last,
  // when env_ is destroyed with the fixture.
  void TearDown() override {
    grClose();
    backendSelect(BackendKind::headless);
    traps_.reset();
    keyClear();
    keySetShiftState(0);
  }
  // ASSERT_EQ leaves only this function. After a failure in SetUp, GoogleTest still skips the test
  // body.
  void open(int driver, int mode) { ASSERT_EQ(grInit(driver, mode, ""), grOk); }

  // grInit gives out no window handle, so the window is looked up by id. SDL counts ids up from 1,
  // and a reopened window may have a higher one.
  static SDL_Window* window() {
    for (Uint32 id = 1; id < 1000; ++id)
      if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
  }

  EnvironmentScope env_;
  std::optional<FpTrapsEnabled> traps_;
};

// The modifiers travel in the event itself, so SDL's own keyboard state need not match.
// SDL_PushEvent copies the event, so a local one will do.
void pushKey(SDL_Keycode sym, Uint16 mod) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

TEST_F(SdlWindow, KeysBecomePcKeys) {
  // ch is 0 for keys without a character, which scan alone tells apart: Up is 0 and 72. Ctrl with
  // a letter gives its place in the alphabet, so Ctrl-R is 18.
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    int ch, scan;
  };
  const Case cases[] = {
      {SDLK_a, 0, 'a', 30},
      {SDLK_a, KMOD_LSHIFT, 'A', 30},
      {SDLK_a, KMOD_CAPS, 'A', 30},
      {SDLK_r, KMOD_LCTRL, 18, 19},
      {SDLK_1, KMOD_RSHIFT, '!', 2},
      {SDLK_PERIOD, 0, '.', 52},
      {SDLK_MINUS, 0, '-', 12},
      {SDLK_SPACE, 0, ' ', 57},
      {SDLK_RETURN, 0, 13, 28},
      {SDLK_KP_ENTER, 0, 13, 28},
      {SDLK_ESCAPE, 0, 27, 1},
      {SDLK_BACKSPACE, 0, 8, 14},
      {SDLK_TAB, 0, 9, 15},
      {SDLK_UP, 0, 0, 72},
      {SDLK_LEFT, KMOD_LSHIFT, 0, 75},
      {SDLK_RIGHT, 0, 0, 77},
      {SDLK_DOWN, 0, 0, 80},
      {SDLK_HOME, 0, 0, 71},
      {SDLK_END, 0, 0, 79},
      {SDLK_PAGEUP, 0, 0, 73},
      {SDLK_PAGEDOWN, 0, 0, 81},
      {SDLK_INSERT, 0, 0, 82},
      {SDLK_DELETE, 0, 0, 83},
      {SDLK_F1, 0, 0, 59},
      {SDLK_F10, 0, 0, 68},
      {SDLK_KP_4, 0, 0, 75},
      {SDLK_KP_4, KMOD_NUM, '4', 75},
  };
  // The whole table is queued before one intake, so the order of the keys is tested as well.
  for (const Case& c : cases) pushKey(c.sym, c.mod);
  pushKey(SDLK_LSHIFT, KMOD_LSHIFT);  // a modifier alone types nothing
  idleInput();
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetKeyName(c.sym));
    ASSERT_TRUE(keyPressed());
    Key key = keyRead();
    EXPECT_EQ(key.ch, c.ch);
    EXPECT_EQ(key.scan, c.scan);
  }
  EXPECT_FALSE(keyPressed());
}

TEST_F(SdlWindow, ScrollLockToggles) {
  // Compared with the state found here, so the test does not depend on the lock being off at the
  // start.
  int before = keyShiftState() & scrollLockOn;
  pushKey(SDLK_SCROLLLOCK, 0);
  idleInput();
  EXPECT_NE(keyShiftState() & scrollLockOn, before);
  pushKey(SDLK_SCROLLLOCK, 0);
  idleInput();
  EXPECT_EQ(keyShiftState() & scrollLockOn, before);
  EXPECT_FALSE(keyPressed());
}

// Each button change ends an intake of events, so that a poll sees it:
// takes in everything waiting.
void takeAllEvents() {
  // The largest batch pushed below holds three button changes, so eight rounds leave room to
  // spare.
  for (int i = 0; i < 8; ++i) idleInput();
}

TEST_F(SdlWindow, MouseInDriverCoordinates) {
  struct Case {
    int driver, mode;
    int screenX, screenY, driverX;
  };
  // On a 320-pixel-wide screen the driver reports x doubled.
  const Case cases[] = {{grDetect, 0, 100, 50, 100}, {grCgaDriver, 0, 100, 50, 200}, {grCgaDriver, 4, 639, 199, 639}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver * 10 + c.mode);
    open(c.driver, c.mode);
    SDL_Window* w = window();
    ASSERT_NE(w, nullptr);
    int winW = 0, winH = 0;
    SDL_GetWindowSize(w, &winW, &winH);
    // The half aims at the middle of a screen pixel, so that rounding leads back to the same one.
    // In a window twice as wide as the screen, x 100 becomes 201, and half of that truncates to
    // 100.
    int wx = static_cast<int>((c.screenX + 0.5) * winW / (grMaxX() + 1));
    int wy = static_cast<int>((c.screenY + 0.5) * winH / (grMaxY() + 1));
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = wx;
    e.motion.y = wy;
    SDL_PushEvent(&e);
    // SDL_Event is a union, so the motion fields are cleared before the same bytes serve as a
    // button event.
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = wx;
    e.button.y = wy;
    SDL_PushEvent(&e);
    e.button.button = SDL_BUTTON_MIDDLE;
    SDL_PushEvent(&e);
    takeAllEvents();
    int x = -1, y = -1, buttons = -1;
    mouseState(x, y, buttons);
    EXPECT_EQ(x, c.driverX);
    EXPECT_EQ(y, c.screenY);
    // Right counts 2 and middle 4, and both are held at once; left counts 1.
    EXPECT_EQ(buttons, 2 | 4);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&e);
    e.button.button = SDL_BUTTON_MIDDLE;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&e);
    takeAllEvents();
    mouseState(x, y, buttons);
    EXPECT_EQ(buttons, 1);
    // Losing the focus lets go of the held button where the pointer was.
    e = SDL_Event{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    takeAllEvents();
    mouseState(x, y, buttons);
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(x, c.driverX);
  }
}

// A press and its release that arrive together (a quick click) are both
// seen: the press by the next poll, the release by a later one.
TEST_F(SdlWindow, AQuickClickIsSeenPressedThenReleased) {
  open(grDetect, 0);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 40;
  e.button.y = 40;
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&e);
  // A single intake, not takeAllEvents, which would go on to the release and show no button at the
  // first check.
  idleInput();
  int x = 0, y = 0, buttons = 0;
  mouseState(x, y, buttons);
  EXPECT_EQ(buttons, 1);
  idleInput();
  mouseState(x, y, buttons);
  EXPECT_EQ(buttons, 0);
}

TEST_F(SdlWindow, WithoutAMouseTheDeviceIsIgnored) {
  mouseSetPresent(false);
  // Gives the mouse a known place, which the event at 300, 300 must leave unchanged.
  mouseFeed(10, 20, 0);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 300;
  e.button.y = 300;
  SDL_PushEvent(&e);
  idleInput();
  int x = 0, y = 0, buttons = 0;
  mouseState(x, y, buttons);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(buttons, 0);
  mouseSetPresent(true);
}

TEST_F(SdlWindow, CloseButtonAsksToQuit) {
  EXPECT_FALSE(backendCloseRequested());
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  idleInput();
  EXPECT_TRUE(backendCloseRequested());
  backendClearCloseRequest();
  EXPECT_FALSE(backendCloseRequested());
}

TEST_F(SdlWindow, DrawsBeepsAndCloses) {
  grSetFillStyle(grHeavyCrossHatch, 3);
  grBar(0, 0, grMaxX(), grMaxY());
  int tones = toneCount();
  toneBeep(1000, 10);
  EXPECT_EQ(toneCount(), tones + 1);
  idleInput();
  // TearDown calls grClose again, so closing twice has to be harmless.
  grClose();
  // The pump and the idle hook are gone with the window.
  idleInput();
  EXPECT_EQ(keyRead().scan, 0);
}

#endif

}  // namespace
