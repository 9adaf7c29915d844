// The window backend: shows the framebuffer in an SDL window, turns SDL key
// and mouse events into PC keys and pointer states, and sounds the tone.
// Every call into SDL runs with floating-point traps masked.
#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>

#include "engine/fpguard.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/keys.h"

namespace {

struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_AudioDeviceID audio = 0;
  int audioRate = 0;
  int width = 0, height = 0;  // of the screen, in pixels
  std::uint64_t shownVersion = ~std::uint64_t{0};
  Uint32 lastPump = 0, lastPresent = 0;
  bool closeRequested = false;
  bool scrollLock = false;
  std::vector<std::uint32_t> argb;
};
Window w;
bool isOpen = false;
std::string title = "KOLP";

// The keys that type no character, by SDL key code, with their PC scan
// codes; printable keys go through the PC table of platform/keys.h.
struct SdlKey {
  SDL_Keycode sym;
  int scan;
};
constexpr std::array<SdlKey, 27> sdlKeys = {{
    {SDLK_ESCAPE, 1},    {SDLK_BACKSPACE, 14}, {SDLK_TAB, 15},      {SDLK_RETURN, 28},
    {SDLK_KP_ENTER, 28}, {SDLK_F1, 59},        {SDLK_F2, 60},       {SDLK_F3, 61},
    {SDLK_F4, 62},       {SDLK_F5, 63},        {SDLK_F6, 64},       {SDLK_F7, 65},
    {SDLK_F8, 66},       {SDLK_F9, 67},        {SDLK_F10, 68},      {SDLK_HOME, 71},
    {SDLK_UP, 72},       {SDLK_PAGEUP, 73},    {SDLK_LEFT, 75},     {SDLK_RIGHT, 77},
    {SDLK_END, 79},      {SDLK_DOWN, 80},      {SDLK_PAGEDOWN, 81}, {SDLK_INSERT, 82},
    {SDLK_DELETE, 83},   {SDLK_F11, 133},      {SDLK_F12, 134},
}};

// Keypad keys: their PC scan code and the character they type with Num Lock.
struct KeypadKey {
  SDL_Keycode sym;
  int scan;
  char withNumLock;
};
constexpr std::array<KeypadKey, 15> keypadKeys = {{
    {SDLK_KP_7, 71, '7'},
    {SDLK_KP_8, 72, '8'},
    {SDLK_KP_9, 73, '9'},
    {SDLK_KP_MINUS, 74, '-'},
    {SDLK_KP_4, 75, '4'},
    {SDLK_KP_5, 76, '5'},
    {SDLK_KP_6, 77, '6'},
    {SDLK_KP_PLUS, 78, '+'},
    {SDLK_KP_1, 79, '1'},
    {SDLK_KP_2, 80, '2'},
    {SDLK_KP_3, 81, '3'},
    {SDLK_KP_0, 82, '0'},
    {SDLK_KP_PERIOD, 83, '.'},
    {SDLK_KP_MULTIPLY, 55, '*'},
    {SDLK_KP_DIVIDE, 53, '/'},
}};

int modifiersOf(Uint16 mod) {
  int modifiers = 0;
  if (mod & KMOD_SHIFT) modifiers |= keyWithShift;
  if (mod & KMOD_CTRL) modifiers |= keyWithCtrl;
  if (mod & KMOD_LALT) modifiers |= keyWithAlt;
  if (mod & KMOD_CAPS) modifiers |= keyWithCapsLock;
  return modifiers;
}

void translateKey(const SDL_Keysym& keysym) {
  SDL_Keycode sym = keysym.sym;
  int modifiers = modifiersOf(keysym.mod);
  if (sym == SDLK_SCROLLLOCK) {
    w.scrollLock = !w.scrollLock;
    return;
  }
  for (const KeypadKey& k : keypadKeys)
    if (k.sym == sym) {
      bool digit = k.withNumLock >= '0' && k.withNumLock <= '9';
      bool numLock = (keysym.mod & KMOD_NUM) != 0;
      if (digit && !numLock) {
        if (k.scan != 76) hostKeyPush({0, static_cast<std::uint8_t>(k.scan)});
      } else {
        hostKeyPush({static_cast<std::uint8_t>(k.withNumLock), static_cast<std::uint8_t>(k.scan)});
      }
      return;
    }
  for (const SdlKey& k : sdlKeys)
    if (k.sym == sym) {
      if (auto key = pcKey(k.scan, modifiers)) hostKeyPush(*key);
      else hostKeyPush({0, static_cast<std::uint8_t>(k.scan)});
      return;
    }
  if (sym >= ' ' && sym <= '~') {
    if (auto key = pcKey(pcScanOfChar(static_cast<char>(sym)), modifiers)) hostKeyPush(*key);
  }
}

void updateShiftState() {
  SDL_Keymod mod = SDL_GetModState();
  int state = 0;
  if (mod & KMOD_RSHIFT) state |= shiftRight;
  if (mod & KMOD_LSHIFT) state |= shiftLeft;
  if (mod & KMOD_CTRL) state |= ctrlDown;
  if (mod & KMOD_ALT) state |= altDown;
  if (w.scrollLock) state |= scrollLockOn;
  if (mod & KMOD_CAPS) state |= capsLockOn;
  hostKeySetShiftState(state);
}

int driverXScale() { return w.width == 320 ? 2 : 1; }

int mouseButtonsHeld = 0;
int lastMouseX = 0, lastMouseY = 0;  // as last fed, in driver coordinates

int buttonBit(Uint8 button) {
  if (button == SDL_BUTTON_LEFT) return 1;
  if (button == SDL_BUTTON_RIGHT) return 2;
  if (button == SDL_BUTTON_MIDDLE) return 4;
  return 0;
}

void feedMouse(int windowX, int windowY) {
  if (!hostMousePresent()) return;
  int winW = 1, winH = 1;
  SDL_GetWindowSize(w.window, &winW, &winH);
  int x = std::clamp(static_cast<int>(static_cast<long long>(windowX) * w.width / std::max(winW, 1)), 0, w.width - 1);
  int y = std::clamp(static_cast<int>(static_cast<long long>(windowY) * w.height / std::max(winH, 1)), 0, w.height - 1);
  lastMouseX = x * driverXScale();
  lastMouseY = y;
  hostMouseFeed(lastMouseX, lastMouseY, mouseButtonsHeld);
}

void present() {
  const Screen& screen = hostScreen();
  if (screen.width != w.width || screen.height != w.height) return;
  std::array<std::uint32_t, 16> palette{};
  for (int c = 0; c <= hostMaxColour() && c < 16; ++c)
    palette[static_cast<std::size_t>(c)] = 0xFF000000u | hostPaletteRgb(c);
  for (std::size_t i = 0; i < screen.pixels.size(); ++i) w.argb[i] = palette[screen.pixels[i] & 15];
  SDL_UpdateTexture(w.texture, nullptr, w.argb.data(), w.width * 4);
  SDL_RenderClear(w.renderer);
  SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
  SDL_RenderPresent(w.renderer);
  w.shownVersion = hostScreenVersion();
  w.lastPresent = SDL_GetTicks();
}

void handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      if (w.closeRequested) {
        // Asked twice and nobody took the first request: end at once.
        sdlClose();
        std::exit(0);
      }
      w.closeRequested = true;
      break;
    case SDL_KEYDOWN: translateKey(e.key.keysym); break;
    case SDL_MOUSEMOTION: feedMouse(e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
      mouseButtonsHeld |= buttonBit(e.button.button);
      feedMouse(e.button.x, e.button.y);
      break;
    case SDL_MOUSEBUTTONUP:
      mouseButtonsHeld &= ~buttonBit(e.button.button);
      feedMouse(e.button.x, e.button.y);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        w.shownVersion = ~std::uint64_t{0};
      // A release outside the window may never arrive: losing the focus lets go.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && mouseButtonsHeld != 0 && hostMousePresent()) {
        mouseButtonsHeld = 0;
        hostMouseFeed(lastMouseX, lastMouseY, 0);
      }
      break;
    default: break;
  }
}

// Takes in the waiting events; presents the screen when it changed, at most
// every 15 ms unless forced. Polls come in fast from long computations, so
// SDL is asked at most every 2 ms. A button change ends the intake, so that
// the next poll sees it even when the release is already waiting (a quick
// click). True when the intake stopped there.
bool pumpEvents(bool force) {
  if (!isOpen) return false;
  Uint32 now = SDL_GetTicks();
  if (!force && now - w.lastPump < 2) return false;
  FpTrapsMasked guard;
  w.lastPump = now;
  SDL_Event e;
  bool buttonChanged = false;
  while (isOpen && !buttonChanged && SDL_PollEvent(&e)) {
    handle(e);
    buttonChanged = e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP;
  }
  if (!isOpen) return false;
  updateShiftState();
  if (hostScreenVersion() != w.shownVersion && (force || now - w.lastPresent >= 15)) present();
  return buttonChanged;
}

void idle() {
  if (pumpEvents(true)) return;
  {
    FpTrapsMasked guard;
    SDL_WaitEventTimeout(nullptr, 10);
  }
  pumpEvents(true);
}

void tone(int hertz, int milliseconds) {
  if (w.audio == 0 || hertz <= 0 || milliseconds <= 0) return;
  FpTrapsMasked guard;
  int samples = w.audioRate * milliseconds / 1000;
  int half = std::max(1, w.audioRate / (2 * hertz));
  std::vector<Sint16> wave(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) wave[static_cast<std::size_t>(i)] = (i / half) % 2 ? -4000 : 4000;
  SDL_QueueAudio(w.audio, wave.data(), static_cast<Uint32>(wave.size() * sizeof(Sint16)));
  SDL_PauseAudioDevice(w.audio, 0);
}

void warpPointer(int x, int y) {
  if (!isOpen || !hostMousePresent()) return;
  FpTrapsMasked guard;
  int winW = 1, winH = 1;
  SDL_GetWindowSize(w.window, &winW, &winH);
  // To the middle of the screen pixel, so that the motion this causes maps back to it.
  double px = static_cast<double>(x) / driverXScale() + 0.5, py = y + 0.5;
  SDL_WarpMouseInWindow(w.window, static_cast<int>(px * winW / w.width), static_cast<int>(py * winH / w.height));
}

bool hasEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Whether a display is there to open a window on. SDL would fall back to
// its invisible drivers; those count only when asked for by name.
bool displayAvailable() {
  if (hasEnvironment("SDL_VIDEODRIVER")) return true;
  return hasEnvironment("DISPLAY") || hasEnvironment("WAYLAND_DISPLAY");
}

bool visibleDriver() {
  if (hasEnvironment("SDL_VIDEODRIVER")) return true;
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string_view name = driver != nullptr ? driver : "";
  return name != "offscreen" && name != "dummy" && !name.empty();
}

// Silences stderr for its lifetime: the sound libraries report missing
// devices there, and no sound device is no error for us.
class StderrSilenced {
 public:
  StderrSilenced() {
    std::fflush(stderr);
    saved_ = dup(2);
    int null = open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
  }
  ~StderrSilenced() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
  }
  StderrSilenced(const StderrSilenced&) = delete;
  StderrSilenced& operator=(const StderrSilenced&) = delete;

 private:
  int saved_ = -1;
};

void openAudio() {
  StderrSilenced quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{}, have{};
  want.freq = 22050;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  w.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (w.audio == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  w.audioRate = have.freq;
}

}  // namespace

bool sdlOpen(int width, int height) {
  if (isOpen) sdlClose();
  FpTrapsMasked guard;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!displayAvailable()) return false;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  if (!visibleDriver()) {
    SDL_Quit();
    return false;
  }
  w = Window{};
  w.width = width;
  w.height = height;
  mouseButtonsHeld = 0;
  w.argb.assign(static_cast<std::size_t>(width * height), 0xFF000000u);

  // Every mode fills a 4:3 picture; 1280x960 shows 640x480 at twice its size,
  // smaller when the desktop is not that tall.
  int winW = 1280, winH = 960;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h - 40 < winH && usable.h > 200) {
    winH = usable.h - 40;
    winW = winH * 4 / 3;
  }
  w.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW, winH,
                              SDL_WINDOW_RESIZABLE);
  if (w.window != nullptr) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    if (w.renderer == nullptr) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (w.renderer != nullptr)
    w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (w.texture == nullptr) {
    if (w.renderer != nullptr) SDL_DestroyRenderer(w.renderer);
    if (w.window != nullptr) SDL_DestroyWindow(w.window);
    w = Window{};
    SDL_Quit();
    return false;
  }
  openAudio();
  w.scrollLock = (SDL_GetModState() & KMOD_SCROLL) != 0;
  if (!hostMousePresent()) SDL_ShowCursor(SDL_DISABLE);
  isOpen = true;
  hostSetInputPump([] { pumpEvents(false); });
  hostSetIdleHook(idle);
  hostSetToneHook(tone);
  hostSetMouseMoveHook(warpPointer);
  present();
  return true;
}

void sdlClose() {
  if (!isOpen) return;
  isOpen = false;
  hostSetInputPump(nullptr);
  hostSetIdleHook(nullptr);
  hostSetToneHook(nullptr);
  hostSetMouseMoveHook(nullptr);
  FpTrapsMasked guard;
  if (w.audio != 0) SDL_CloseAudioDevice(w.audio);
  SDL_DestroyTexture(w.texture);
  SDL_DestroyRenderer(w.renderer);
  SDL_DestroyWindow(w.window);
  w = Window{};
  SDL_Quit();
}

bool sdlCloseRequested() { return w.closeRequested; }
void sdlClearCloseRequest() { w.closeRequested = false; }
void sdlSetTitle(std::string_view text) {
  title = std::string(text);
  if (isOpen) {
    FpTrapsMasked guard;
    SDL_SetWindowTitle(w.window, title.c_str());
  }
}
