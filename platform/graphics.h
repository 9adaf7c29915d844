#pragma once
// Our raster graphics library: one indexed-colour framebuffer with a current
// state (viewport, colours, fill, line style, write mode, text style), in the
// manner of the classic PC graphics libraries. Coordinates of every drawing
// call are relative to the viewport in force; with clipping on, nothing is
// drawn outside it. Only the operations the toolkit and the plots use exist.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Drivers: 0 detects (the 640x480 16-colour mode), 1 is the 320x200
// 4-colour mode, 2 a 640x480 2-colour mode; any other number fails.
inline constexpr int grDetect = 0;
inline constexpr int grCgaDriver = 1;
inline constexpr int grMonoDriver = 2;

// Error codes of grInit / grResult.
inline constexpr int grOk = 0;
inline constexpr int grNotDetected = -2;
inline constexpr int grFileNotFound = -3;
inline constexpr int grInvalidDriver = -4;
// The library's message for an error code ("Graphics driver not found", ...).
std::string grErrorMessage(int code);

// Starts graphics with a driver, a mode and the driver directory; returns an
// error code (grOk on success). The framebuffer is cleared to colour 0 and
// the state reset to its defaults.
int grInit(int driver, int mode, std::string_view driverPath);
void grClose();
bool grActive();
int grMaxX();
int grMaxY();
int grMaxColour();
// Aspect ratio of a pixel as xAspect:yAspect (10000 = square).
void grAspectRatio(int& xAspect, int& yAspect);

// Viewport in screen coordinates, both corners inclusive.
struct Viewport {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool clip = true;
};
void grSetViewport(int x1, int y1, int x2, int y2, bool clip);
Viewport grGetViewport();
void grClearViewport();  // fills the viewport with colour 0, pen to (0, 0)

void grSetColour(int colour);
int grGetColour();

// Fill styles: 0 empty (background colour 0), 1 solid, 2..11 hatches as the
// classic libraries number them (8 = heavy cross-hatch), 12 user pattern.
inline constexpr int grEmptyFill = 0;
inline constexpr int grSolidFill = 1;
inline constexpr int grHatchFill = 7;
inline constexpr int grHeavyCrossHatch = 8;
inline constexpr int grUserFill = 12;
void grSetFillStyle(int pattern, int colour);
// An 8x8 pattern, one byte a row, most significant bit leftmost.
void grSetFillPattern(const std::uint8_t pattern[8], int colour);

// Line styles: 0 solid, 1 dotted, 3 dashed, 4 user (16-bit pattern).
inline constexpr int grSolidLine = 0;
inline constexpr int grDottedLine = 1;
inline constexpr int grDashedLine = 3;
inline constexpr int grUserLine = 4;
inline constexpr int grNormalWidth = 1;
inline constexpr int grThickWidth = 3;
void grSetLineStyle(int style, std::uint16_t pattern, int thickness);

inline constexpr int grCopyPut = 0;
inline constexpr int grXorPut = 1;
void grSetWriteMode(int mode);  // for lines, rectangles and polygons outlines

// Text: font 0 the 8x8 bitmap font, 2 the small stroked font; direction 0
// horizontal; size is the magnification (1 and up).
inline constexpr int grDefaultFont = 0;
inline constexpr int grSmallFont = 2;
void grSetTextStyle(int font, int direction, int size);
inline constexpr int grLeftText = 0, grCentreText = 1, grRightText = 2;
inline constexpr int grBottomText = 0, grTopText = 2;
void grSetTextJustify(int horizontal, int vertical);
int grTextWidth(std::string_view text);
int grTextHeight(std::string_view text);
void grOutText(std::string_view text);  // at the pen; advances it when left-justified
void grOutTextXY(int x, int y, std::string_view text);

void grMoveTo(int x, int y);
void grMoveRel(int dx, int dy);
int grGetX();
int grGetY();
void grLine(int x1, int y1, int x2, int y2);
void grLineTo(int x, int y);
void grLineRel(int dx, int dy);
void grPutPixel(int x, int y, int colour);
int grGetPixel(int x, int y);
void grRectangle(int x1, int y1, int x2, int y2);
void grBar(int x1, int y1, int x2, int y2);  // filled with the fill style, no outline
struct Point {
  int x = 0, y = 0;
};
void grDrawPoly(const std::vector<Point>& points);
void grFillPoly(const std::vector<Point>& points);  // filled, outlined in the colour
void grFloodFill(int x, int y, int border);
void grCircle(int x, int y, int radius);  // corrected by the aspect ratio

// Images: grImageSize gives the bytes a rectangle takes; grGetImage writes
// them into a buffer of that size; grPutImage draws one with its top-left at
// (x, y) in copy or XOR mode.
std::uint32_t grImageSize(int x1, int y1, int x2, int y2);
void grGetImage(int x1, int y1, int x2, int y2, std::vector<std::uint8_t>& image);
void grPutImage(int x, int y, const std::vector<std::uint8_t>& image, int mode);

// The screen, for the backends and for tests.
struct Screen {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // colour numbers, row by row
};
const Screen& grScreen();
// RGB of a colour number in the current mode.
std::uint32_t grPaletteRgb(int colour);
// Writes the screen as a PNG file; false when the file cannot be written.
bool grWritePng(const std::string& path);
