// Placeholder: the raster library replaces this file. Until then graphics
// never starts and every drawing call does nothing.
#include "platform/graphics.h"

namespace {
Screen screen;
Viewport viewport;
int colour = 15;
}  // namespace

std::string grErrorMessage(int) { return "Graphics driver not found"; }
int grInit(int, int, std::string_view) { return grNotDetected; }
void grClose() {}
bool grActive() { return false; }
int grMaxX() { return 639; }
int grMaxY() { return 479; }
int grMaxColour() { return 15; }
void grAspectRatio(int& xAspect, int& yAspect) { xAspect = yAspect = 10000; }
void grSetViewport(int x1, int y1, int x2, int y2, bool clip) { viewport = {x1, y1, x2, y2, clip}; }
Viewport grGetViewport() { return viewport; }
void grClearViewport() {}
void grSetColour(int c) { colour = c; }
int grGetColour() { return colour; }
void grSetFillStyle(int, int) {}
void grSetFillPattern(const std::uint8_t[8], int) {}
void grSetLineStyle(int, std::uint16_t, int) {}
void grSetWriteMode(int) {}
void grSetTextStyle(int, int, int) {}
void grSetTextJustify(int, int) {}
int grTextWidth(std::string_view text) { return static_cast<int>(text.size()) * 8; }
int grTextHeight(std::string_view) { return 8; }
void grOutText(std::string_view) {}
void grOutTextXY(int, int, std::string_view) {}
void grMoveTo(int, int) {}
void grMoveRel(int, int) {}
int grGetX() { return 0; }
int grGetY() { return 0; }
void grLine(int, int, int, int) {}
void grLineTo(int, int) {}
void grLineRel(int, int) {}
void grPutPixel(int, int, int) {}
int grGetPixel(int, int) { return 0; }
void grRectangle(int, int, int, int) {}
void grBar(int, int, int, int) {}
void grDrawPoly(const std::vector<Point>&) {}
void grFillPoly(const std::vector<Point>&) {}
void grFloodFill(int, int, int) {}
void grCircle(int, int, int) {}
std::uint32_t grImageSize(int x1, int y1, int x2, int y2) {
  return static_cast<std::uint32_t>((x2 - x1 + 1) * (y2 - y1 + 1) / 2 + 6);
}
void grGetImage(int, int, int, int, std::vector<std::uint8_t>&) {}
void grPutImage(int, int, const std::vector<std::uint8_t>&, int) {}
const Screen& grScreen() { return screen; }
std::uint32_t grPaletteRgb(int) { return 0; }
bool grWritePng(const std::string&) { return false; }
