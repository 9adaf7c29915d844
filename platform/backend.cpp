#include "platform/backend.h"

#ifdef KOLP_HAVE_SDL
#include "platform/sdl/sdl_backend.h"
#endif

namespace {
BackendKind selected = BackendKind::headless;
bool windowOpen = false;
}  // namespace

void backendSelect(BackendKind kind) { selected = kind; }
BackendKind backendSelected() { return selected; }

bool backendWindowBuilt() {
#ifdef KOLP_HAVE_SDL
  return true;
#else
  return false;
#endif
}

bool backendOpen([[maybe_unused]] int width, [[maybe_unused]] int height) {
  backendClose();
  if (selected == BackendKind::headless) return true;
#ifdef KOLP_HAVE_SDL
  windowOpen = sdlOpen(width, height);
  return windowOpen;
#else
  return false;
#endif
}

void backendClose() {
#ifdef KOLP_HAVE_SDL
  if (windowOpen) sdlClose();
#endif
  windowOpen = false;
}

bool backendCloseRequested() {
#ifdef KOLP_HAVE_SDL
  return sdlCloseRequested();
#else
  return false;
#endif
}

void backendClearCloseRequest() {
#ifdef KOLP_HAVE_SDL
  sdlClearCloseRequest();
#endif
}

void backendSetTitle([[maybe_unused]] std::string_view title) {
#ifdef KOLP_HAVE_SDL
  sdlSetTitle(title);
#endif
}
