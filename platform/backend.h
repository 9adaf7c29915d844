#pragma once
#include <string_view>
// The backend that shows the framebuffer and feeds the keyboard, the pointer
// and the tone. Chosen before grInit; grInit opens it and grClose closes it.
//   headless: no window; input comes from whoever pushes keys and pointer
//             states (the script runner, tests); the screen is written as PNG.
//   window:   an SDL window (when the build has SDL2): presents the screen,
//             registers the input pump and the idle hook, beeps.

class Input;
class Raster;

enum class BackendKind { headless, window };

// Headless is the default.
void backendSelect(BackendKind kind);
BackendKind backendSelected();
// Whether this build can open a window at all.
bool backendWindowBuilt();

// For grInit and grClose: false when the window cannot be opened (grInit
// then fails with grNoDisplay). The window shows the raster that opened it;
// closing by another raster leaves it open.
bool backendOpen(const Raster& raster, int width, int height);
void backendClose(const Raster& raster);
// The input the next window feeds (a window opens only with one), until it
// is forgotten.
void backendUseInput(Input& input);
void backendForgetInput(const Input& input);

// The user asked to close the window (its close button). The event loop
// should treat this as the main menu's "quit"; a second request while the
// first is still pending ends the program at once with exit code 0.
bool backendCloseRequested();
void backendClearCloseRequest();

// The window's title ("KOLP" until set); kept for a window opened later.
void backendSetTitle(std::string_view title);
