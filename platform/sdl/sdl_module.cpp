// Inside the module: the platform calls of sdl_backend.cpp, forwarded to the
// program that loaded it, and the entry that connects the two.
#include "platform/sdl/sdl_module.h"

#include "platform/input.h"
#include "platform/sdl/sdl_backend.h"

namespace {
// Set once by the entry, before any other call into the module.
const SdlHost* host = nullptr;

constexpr SdlBackend backend{sdlOpen, sdlClose, sdlCloseRequested, sdlClearCloseRequest, sdlSetTitle};
}  // namespace

const Screen& hostScreen() { return host->screen(); }
std::uint64_t hostScreenVersion() { return host->screenVersion(); }
int hostMaxColour() { return host->maxColour(); }
std::uint32_t hostPaletteRgb(int colour) { return host->paletteRgb(colour); }
void hostKeyPush(Key key) { host->keyPush(key); }
void hostKeySetShiftState(int state) { host->keySetShiftState(state); }
bool hostMousePresent() { return host->mousePresent(); }
void hostMouseFeed(int x, int y, int buttons) { host->mouseFeed(x, y, buttons); }
void hostSetInputPump(std::function<void()> pump) { host->setInputPump(std::move(pump)); }
void hostSetIdleHook(std::function<void()> hook) { host->setIdleHook(std::move(hook)); }
void hostSetToneHook(std::function<void(int, int)> hook) { host->setToneHook(std::move(hook)); }
void hostSetMouseMoveHook(std::function<void(int, int)> hook) { host->setMouseMoveHook(std::move(hook)); }

extern "C" __attribute__((visibility("default"))) const SdlBackend* kolpSdlBackend(const SdlHost* program) {
  host = program;
  return &backend;
}
