/*
 * Forwards plain function calls to the members of the same name on one Raster, which is made at
 * the first call and lives until the process ends. What one call sets there is what later calls
 * work with, across tests too, so a test that needs a fresh screen has to open its own. Opening is
 * the one call that does more than forward: it also connects the test input. Which backend opens
 * is not decided here but by an earlier backendSelect.
 */
#pragma once
// The raster operations as plain calls on one raster of the test process,
// for tests and benchmarks of the raster library itself; a window opened
// through them feeds the test input.
#include "platform/backend.h"
#include "platform/graphics.h"
#include "input_calls.h"

// As the function is inline, its static is one object for the whole program. Declared static
// instead, the function would give each source file a raster of its own, and drawing done in one
// would not be seen in another.
inline Raster& testRaster() {
  static Raster raster;
  return raster;
}

inline int grResult() { return testRaster().grResult(); }
// The input is connected before the raster opens, so that a window has somewhere to send its
// events from the start. The result is a code to compare with grOk, and grErrorMessage turns it
// into text.
inline int grInit(int driver, int mode, std::string_view driverPath) {
  backendUseInput(testInput());
  return testRaster().grInit(driver, mode, driverPath);
}
// Returning a void call is allowed in C++, which lets the wrappers without a result keep the same
// form as the others.
inline void grClose() { return testRaster().grClose(); }
inline bool grActive() { return testRaster().grActive(); }
// This is the last column, not the width: a screen 640 pixels wide gives 639, so scaling by width
// needs one more.
inline int grMaxX() { return testRaster().grMaxX(); }
inline int grMaxY() { return testRaster().grMaxY(); }
inline int grMaxColour() { return testRaster().grMaxColour(); }
inline void grAspectRatio(int& xAspect, int& yAspect) { return testRaster().grAspectRatio(xAspect, yAspect); }
inline void grSetViewport(int x1, int y1, int x2, int y2, bool clip) { return testRaster().grSetViewport(x1, y1, x2, y2, clip); }
// The viewport comes back by value, so a caller can keep it while another is set.
inline Viewport grGetViewport() { return testRaster().grGetViewport(); }
inline void grClearViewport() { return testRaster().grClearViewport(); }
inline void grSetColour(int colour) { return testRaster().grSetColour(colour); }
inline int grGetColour() { return testRaster().grGetColour(); }
inline void grSetFillStyle(int pattern, int colour) { return testRaster().grSetFillStyle(pattern, colour); }
// The 8 in the parameter is not checked, since an array parameter is only a pointer; the caller
// must pass eight bytes.
inline void grSetFillPattern(const std::uint8_t pattern[8], int colour) { return testRaster().grSetFillPattern(pattern, colour); }
inline void grSetLineStyle(int style, std::uint16_t pattern, int thickness) { return testRaster().grSetLineStyle(style, pattern, thickness); }
inline void grSetWriteMode(int mode) { return testRaster().grSetWriteMode(mode); }
inline void grSetTextStyle(int font, int direction, int size) { return testRaster().grSetTextStyle(font, direction, size); }
inline void grSetTextJustify(int horizontal, int vertical) { return testRaster().grSetTextJustify(horizontal, vertical); }
inline int grTextWidth(std::string_view text) { return testRaster().grTextWidth(text); }
inline int grTextHeight(std::string_view text) { return testRaster().grTextHeight(text); }
inline void grOutText(std::string_view text) { return testRaster().grOutText(text); }
inline void grOutTextXY(int x, int y, std::string_view text) { return testRaster().grOutTextXY(x, y, text); }
inline void grMoveTo(int x, int y) { return testRaster().grMoveTo(x, y); }
inline void grMoveRel(int dx, int dy) { return testRaster().grMoveRel(dx, dy); }
inline int grGetX() { return testRaster().grGetX(); }
inline int grGetY() { return testRaster().grGetY(); }
inline void grLine(int x1, int y1, int x2, int y2) { return testRaster().grLine(x1, y1, x2, y2); }
inline void grLineTo(int x, int y) { return testRaster().grLineTo(x, y); }
inline void grLineRel(int dx, int dy) { return testRaster().grLineRel(dx, dy); }
inline void grPutPixel(int x, int y, int colour) { return testRaster().grPutPixel(x, y, colour); }
inline int grGetPixel(int x, int y) { return testRaster().grGetPixel(x, y); }
inline void grRectangle(int x1, int y1, int x2, int y2) { return testRaster().grRectangle(x1, y1, x2, y2); }
inline void grBar(int x1, int y1, int x2, int y2) { return testRaster().grBar(x1, y1, x2, y2); }
inline void grDrawPoly(const std::vector<Point>& points) { return testRaster().grDrawPoly(points); }
inline void grFillPoly(const std::vector<Point>& points) { return testRaster().grFillPoly(points); }
inline void grFloodFill(int x, int y, int border) { return testRaster().grFloodFill(x, y, border); }
inline void grCircle(int x, int y, int radius) { return testRaster().grCircle(x, y, radius); }
inline std::uint32_t grImageSize(int x1, int y1, int x2, int y2) { return testRaster().grImageSize(x1, y1, x2, y2); }
// The image goes into the caller's vector, which grPutImage takes back as const.
inline void grGetImage(int x1, int y1, int x2, int y2, std::vector<std::uint8_t>& image) { return testRaster().grGetImage(x1, y1, x2, y2, image); }
inline void grPutImage(int x, int y, const std::vector<std::uint8_t>& image, int mode) { return testRaster().grPutImage(x, y, image, mode); }
// This is a reference and not a copy, so later drawing may show through it; a test comparing
// before and after has to copy the screen first.
inline const Screen& grScreen() { return testRaster().grScreen(); }
inline std::uint64_t grScreenVersion() { return testRaster().grScreenVersion(); }
inline std::uint32_t grPaletteRgb(int colour) { return testRaster().grPaletteRgb(colour); }
inline bool grPngImage(std::string& bytes) { return testRaster().grPngImage(bytes); }
inline bool grWritePng(const std::string& path) { return testRaster().grWritePng(path); }
