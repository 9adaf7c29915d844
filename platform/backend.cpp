#include "platform/backend.h"

#include <mutex>

#ifdef KOLP_HAVE_SDL
#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/sdl/sdl_module.h"
#endif

namespace {
// What belongs to the process, not to a program: the backend chosen, the
// one window and the window module, loaded at the first window and kept
// loaded (SDL does not take well to being unloaded), with the title to give
// a window.
struct PlatformState {
  BackendKind selected = BackendKind::headless;
  bool windowOpen = false;
  // The raster the window shows, whose state the window module reads.
  const Raster* raster = nullptr;
  // The input a window opened next feeds, and the one it feeds.
  Input* nextInput = nullptr;
  Input* input = nullptr;
  // Programs in several threads start and end their rasters at once.
  std::mutex lock;
#ifdef KOLP_HAVE_SDL
  const SdlBackend* sdl = nullptr;
  bool sdlTried = false;
  std::string title = "KOLP";
#endif
} platformState;

#ifdef KOLP_HAVE_SDL

// The module calls plain functions; these reach the raster of the program
// that opened the window.
const SdlHost host{[]() -> const Screen& { return platformState.raster->grScreen(); },
                   []() { return platformState.raster->grScreenVersion(); },
                   []() { return platformState.raster->grMaxColour(); },
                   [](int colour) { return platformState.raster->grPaletteRgb(colour); },
                   [](Key key) { platformState.input->keyPush(key); },
                   [](int state) { platformState.input->keySetShiftState(state); },
                   []() { return platformState.input->mousePresent(); },
                   [](int x, int y, int buttons) { platformState.input->mouseFeed(x, y, buttons); },
                   [](std::function<void()> pump) { platformState.input->setInputPump(std::move(pump)); },
                   [](std::function<void()> hook) { platformState.input->setIdleHook(std::move(hook)); },
                   [](std::function<void(int, int)> hook) { platformState.input->setToneHook(std::move(hook)); },
                   [](std::function<void(int, int)> hook) { platformState.input->setMouseMoveHook(std::move(hook)); }};

// Beside the program first (an installed or copied program), then in the
// build directory it was built in (tests and benchmarks live below it).
const SdlBackend* loadSdl() {
  if (platformState.sdlTried) return platformState.sdl;
  platformState.sdlTried = true;
  std::string candidates[2];
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    std::string path(self, static_cast<std::size_t>(length));
    candidates[0] = path.substr(0, path.rfind('/') + 1) + KOLP_SDL_MODULE_NAME;
  }
  candidates[1] = std::string(KOLP_SDL_MODULE_DIR) + "/" + KOLP_SDL_MODULE_NAME;
  for (const std::string& candidate : candidates) {
    if (candidate.empty()) continue;
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) continue;
    auto entry = reinterpret_cast<SdlModuleEntry>(dlsym(module, sdlModuleEntry));
    if (entry == nullptr) {
      dlclose(module);
      continue;
    }
    platformState.sdl = entry(&host);
    platformState.sdl->setTitle(platformState.title);
    return platformState.sdl;
  }
  return nullptr;
}
#endif
}  // namespace

void backendSelect(BackendKind kind) { platformState.selected = kind; }
BackendKind backendSelected() { return platformState.selected; }

bool backendWindowBuilt() {
#ifdef KOLP_HAVE_SDL
  return true;
#else
  return false;
#endif
}

namespace {
void closeWindow() {
#ifdef KOLP_HAVE_SDL
  if (platformState.windowOpen) platformState.sdl->close();
#endif
  platformState.windowOpen = false;
  platformState.raster = nullptr;
  platformState.input = nullptr;
}
}  // namespace

bool backendOpen(const Raster& raster, [[maybe_unused]] int width, [[maybe_unused]] int height) {
  const std::lock_guard<std::mutex> held(platformState.lock);
  closeWindow();
  if (platformState.selected == BackendKind::headless) return true;
  if (platformState.nextInput == nullptr) return false;
  platformState.raster = &raster;
  platformState.input = platformState.nextInput;
#ifdef KOLP_HAVE_SDL
  // Without the module (not built or not found) there is no window to open.
  if (loadSdl() == nullptr) return false;
  platformState.windowOpen = platformState.sdl->open(width, height);
  if (!platformState.windowOpen) {
    platformState.raster = nullptr;
    platformState.input = nullptr;
  }
  return platformState.windowOpen;
#else
  return false;
#endif
}

void backendUseInput(Input& input) {
  const std::lock_guard<std::mutex> held(platformState.lock);
  platformState.nextInput = &input;
}
void backendForgetInput(const Input& input) {
  const std::lock_guard<std::mutex> held(platformState.lock);
  if (platformState.nextInput == &input) platformState.nextInput = nullptr;
}

void backendClose(const Raster& raster) {
  const std::lock_guard<std::mutex> held(platformState.lock);
  if (platformState.raster == &raster) closeWindow();
}

bool backendCloseRequested() {
#ifdef KOLP_HAVE_SDL
  return platformState.sdl != nullptr && platformState.sdl->closeRequested();
#else
  return false;
#endif
}

void backendClearCloseRequest() {
#ifdef KOLP_HAVE_SDL
  if (platformState.sdl != nullptr) platformState.sdl->clearCloseRequest();
#endif
}

void backendSetTitle([[maybe_unused]] std::string_view text) {
#ifdef KOLP_HAVE_SDL
  platformState.title = std::string(text);
  if (platformState.sdl != nullptr) platformState.sdl->setTitle(text);
#endif
}
