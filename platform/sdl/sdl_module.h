#pragma once
// The window backend is a module of its own (kolp_sdl.so), loaded only when
// a window is opened, so that a headless run never loads SDL and the many
// libraries it pulls in. The program hands the module the few platform
// calls it needs; the module hands back its own.
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/graphics.h"
#include "platform/keys.h"

struct SdlHost {
  const Screen& (*screen)();
  std::uint64_t (*screenVersion)();
  int (*maxColour)();
  std::uint32_t (*paletteRgb)(int colour);
  void (*keyPush)(Key key);
  void (*keySetShiftState)(int state);
  bool (*mousePresent)();
  void (*mouseFeed)(int x, int y, int buttons);
  void (*setInputPump)(std::function<void()> pump);
  void (*setIdleHook)(std::function<void()> hook);
  void (*setToneHook)(std::function<void(int, int)> hook);
  void (*setMouseMoveHook)(std::function<void(int, int)> hook);
};

struct SdlBackend {
  bool (*open)(int width, int height);
  void (*close)();
  bool (*closeRequested)();
  void (*clearCloseRequest)();
  void (*setTitle)(std::string_view title);
};

// The module's one exported symbol.
inline constexpr const char* sdlModuleEntry = "kolpSdlBackend";
using SdlModuleEntry = const SdlBackend* (*)(const SdlHost* host);
