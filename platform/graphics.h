#pragma once
// Our raster graphics library: one indexed-colour framebuffer with a current
// state (viewport, colours, fill, line style, write mode, text style), in the
// manner of the classic PC graphics libraries. Coordinates of every drawing
// call are relative to the viewport in force; with clipping on, nothing is
// drawn outside it. Only the operations the toolkit and the plots use exist.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Drivers and their modes:
//   0 (detect)  640x480, 16 colours; the mode number is ignored
//   1 (CGA)     modes 0..3 320x200, 4 colours; mode 4 640x200, 2 colours
//   2 (MCGA)    modes 0..4 as driver 1; mode 5 640x480, 2 colours
//   9 (VGA)     modes 0, 1, 2: 640x200, 640x350, 640x480, 16 colours
// Any other driver, or a mode its driver lacks, fails with grFileNotFound.
inline constexpr int grDetect = 0;
inline constexpr int grCgaDriver = 1;
inline constexpr int grMcgaDriver = 2;
inline constexpr int grMonoDriver = grMcgaDriver;  // its modes 4 and 5 have 2 colours
inline constexpr int grVgaDriver = 9;

// Error codes of grInit / grResult.
inline constexpr int grOk = 0;
inline constexpr int grNotDetected = -2;
inline constexpr int grFileNotFound = -3;
inline constexpr int grInvalidDriver = -4;
inline constexpr int grNoDisplay = -19;  // the window backend found no display
// The library's message for an error code ("Graphics driver not found", ...).
std::string grErrorMessage(int code);

struct GraphicsMode {
  int width = 0, height = 0, maxColour = 0;
};
struct Viewport {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool clip = true;
};
inline constexpr int grEmptyFill = 0;
inline constexpr int grSolidFill = 1;
inline constexpr int grLineFill = 2;
inline constexpr int grLightSlashFill = 3;
inline constexpr int grSlashFill = 4;
inline constexpr int grBackslashFill = 5;
inline constexpr int grLightBackslashFill = 6;
inline constexpr int grHatchFill = 7;
inline constexpr int grHeavyCrossHatch = 8;
inline constexpr int grInterleaveFill = 9;
inline constexpr int grWideDotFill = 10;
inline constexpr int grCloseDotFill = 11;
inline constexpr int grUserFill = 12;
inline constexpr int grSolidLine = 0;
inline constexpr int grDottedLine = 1;
inline constexpr int grCentreLine = 2;
inline constexpr int grDashedLine = 3;
inline constexpr int grUserLine = 4;
inline constexpr int grNormalWidth = 1;
inline constexpr int grThickWidth = 3;
inline constexpr int grCopyPut = 0;
inline constexpr int grXorPut = 1;
inline constexpr int grDefaultFont = 0;
inline constexpr int grSmallFont = 2;
inline constexpr int grLeftText = 0, grCentreText = 1, grRightText = 2;
inline constexpr int grBottomText = 0, grMiddleText = 1, grTopText = 2;
struct Point {
  int x = 0, y = 0;
};
inline constexpr int imageHeaderBytes = 4;
inline constexpr int maxImageExtent = 4096;
struct Screen {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // colour numbers, row by row
};

// A framebuffer and its drawing state, a value: the program owns the one
// its window shows, and a plot may draw into one of its own off-screen.
class Raster {
 public:
  Raster() = default;
  Raster(const Raster&) = default;
  Raster& operator=(const Raster&) = default;
  ~Raster() { grClose(); }

  struct Rect {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
  };
  // A display mode: extent, colours and the shape of a pixel.
  struct Mode {
    int width = 640;
    int height = 480;
    int maxColour = 15;
    int xAspect = 10000;  // pixel width : height, with height 10000
    int bitsPerPixel = 4;
  };
  using Pattern = std::array<std::uint8_t, 8>;

  // The error of the last grInit, reset to grOk by reading it.
  int grResult();

  // Starts graphics with a driver, a mode and the driver directory (unused:
  // our drivers are built in); returns an error code (grOk on success). The
  // framebuffer is cleared to colour 0 and the state reset to its defaults:
  // whole-screen viewport with clipping, colour and fill colour the largest
  // colour, solid fill, solid thin lines, copy mode, the 8x8 font at size 1,
  // left and top justification, pen at (0, 0). The backend chosen with
  // backendSelect (platform/backend.h) opens its window here.
  int grInit(int driver, int mode, std::string_view driverPath);
  void grClose();
  bool grActive() const;
  int grMaxX() const;
  int grMaxY() const;
  int grMaxColour() const;
  // Aspect ratio of a pixel as xAspect:yAspect, its width to its height;
  // yAspect is 10000, so 10000:10000 is square and xAspect < 10000 tall.
  void grAspectRatio(int& xAspect, int& yAspect) const;

  // Viewport in screen coordinates, both corners inclusive.
  // Setting a viewport moves the pen to its (0, 0).
  void grSetViewport(int x1, int y1, int x2, int y2, bool clip);
  Viewport grGetViewport() const;
  void grClearViewport();  // fills the viewport with colour 0, pen to (0, 0)

  // Colour numbers are taken modulo the number of colours of the mode.
  void grSetColour(int colour);
  int grGetColour() const;

  // Fill styles: 0 empty (background colour 0), 1 solid, 2..11 hatches as the
  // classic libraries number them (2 lines, 3 light slashes, 4 heavy slashes,
  // 5 heavy backslashes, 6 light backslashes, 7 light hatch, 8 heavy
  // cross-hatch, 9 interleaving, 10 wide dots, 11 close dots), 12 user pattern.
  // Patterns are aligned to the screen, so neighbouring fills join up; their
  // 0 bits are drawn in colour 0.
  void grSetFillStyle(int pattern, int colour);
  // An 8x8 pattern, one byte a row, most significant bit leftmost.
  void grSetFillPattern(const std::uint8_t pattern[8], int colour);

  // Line styles: 0 solid, 1 dotted, 2 centre, 3 dashed, 4 user (16-bit
  // pattern, bit 15 first, restarted at the first point of every line).
  // Thick lines are 3 pixels wide across their main direction.
  void grSetLineStyle(int style, std::uint16_t pattern, int thickness);

  // For lines, rectangles, polygon outlines and circles. A rectangle or a
  // polygon draws the points its sides share once, so XOR twice restores.
  void grSetWriteMode(int mode);

  // Text: font 0 the 8x8 bitmap font, 2 the small stroked font; direction 0
  // horizontal (the only one drawn); size is the magnification (1 and up).
  // The stroked font's line pitch is 2 x size pixels (8 at size 4); a
  // character advances the pen by its own width at that size. Text is drawn
  // in the drawing colour, copy mode, background left as it is.
  void grSetTextStyle(int font, int direction, int size);
  // Horizontal: the text starts, is centred or ends at x. Vertical: its top
  // row, middle or bottom row is at y.
  void grSetTextJustify(int horizontal, int vertical);
  int grTextWidth(std::string_view text) const;
  int grTextHeight(std::string_view text) const;
  void grOutText(std::string_view text);  // at the pen; advances it when left-justified
  void grOutTextXY(int x, int y, std::string_view text);

  void grMoveTo(int x, int y);
  void grMoveRel(int dx, int dy);
  int grGetX() const;
  int grGetY() const;
  void grLine(int x1, int y1, int x2, int y2);
  void grLineTo(int x, int y);
  void grLineRel(int dx, int dy);
  void grPutPixel(int x, int y, int colour);  // copy mode always
  int grGetPixel(int x, int y);  // any screen pixel, clipping aside; 0 off screen
  void grRectangle(int x1, int y1, int x2, int y2);
  void grBar(int x1, int y1, int x2, int y2);  // filled with the fill style, no outline
  void grDrawPoly(const std::vector<Point>& points);
  void grFillPoly(const std::vector<Point>& points);  // filled, outlined in the colour
  // Fills the 4-connected region around (x, y) bounded by the border colour
  // and the clip area with the fill style.
  void grFloodFill(int x, int y, int border);
  void grCircle(int x, int y, int radius);  // corrected by the aspect ratio

  // Images: grImageSize gives the bytes a rectangle takes; grGetImage writes
  // them into a buffer of that size; grPutImage draws one with its top-left at
  // (x, y) in copy or XOR mode, clipped. An image is a 4-byte header (width
  // and height, 16 bits each, low byte first) and the rows packed at the
  // mode's bits per pixel (4, 2 or 1), each row starting on a byte. Pixels
  // off the screen read as 0; a buffer too short for its header is ignored.
  // Rectangles wider or taller than maxImageExtent are taken as that large.
  std::uint32_t grImageSize(int x1, int y1, int x2, int y2) const;
  void grGetImage(int x1, int y1, int x2, int y2, std::vector<std::uint8_t>& image);
  void grPutImage(int x, int y, const std::vector<std::uint8_t>& image, int mode);

  // The screen, for the backends and for tests.
  const Screen& grScreen() const;
  // Grows with every change of the framebuffer: backends present the screen
  // when it differs from the value they last showed.
  std::uint64_t grScreenVersion() const;
  // RGB of a colour number in the current mode.
  std::uint32_t grPaletteRgb(int colour) const;
  // The screen as a PNG image with the mode's palette; false when graphics
  // is not active.
  bool grPngImage(std::string& bytes) const;
  // Writes grPngImage to a file as it is (tests and recorded screens; the
  // program's snapshots go through a file that replaces the old one whole).
  bool grWritePng(const std::string& path) const;

 private:
  struct State {
    bool active = false;
    int result = grOk;
    Mode mode;
    Screen screen;
    Viewport viewport;
    Rect clip;  // viewport and screen intersected, in screen coordinates
    int colour = 15;
    int fillStyle = grSolidFill;
    int fillColour = 15;
    Pattern fill = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Pattern userPattern = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    int lineStyle = grSolidLine;
    std::uint16_t linePattern = 0xFFFF;
    int thickness = grNormalWidth;
    int writeMode = grCopyPut;
    int font = grDefaultFont;
    int direction = 0;
    int textSize = 1;
    int hJustify = grLeftText;
    int vJustify = grTopText;
    int penX = 0, penY = 0;
    std::uint64_t version = 0;
  };
  State g;

  int colourOf(int c) const;
  void updateClip();
  // The one clip routine: cuts r (screen coordinates, corners inclusive) to the
  // area drawing may touch; false when nothing of it is left.
  bool clipRect(Rect& r);
  std::uint8_t& pixelAt(int x, int y);
  static int toScreen(long long origin, long long v);
  int sx(int x) const;
  int sy(int y) const;
  void plot(int x, int y, int c, int writeMode);
  void fillRect(Rect r);
  void fillRectColour(Rect r, int c);
  void plotLinePoint(int x, int y, bool mostlyHorizontal);
  bool clipLongLine(long long& x1, long long& y1, long long& x2, long long& y2, bool& firstMoved, bool& lastMoved);
  void drawSegment(int fromX, int fromY, int toX, int toY, bool skipFirst, bool skipLast);
  void drawOutline(const std::vector<Point>& points, bool close);
  int fontHeight() const;
  int charWidth(unsigned char c) const;
  void drawChar(int x, int y, unsigned char c);
  void drawText(int x, int y, std::string_view text);
  int bytesPerRow(int width) const;
};

// The extent and colours of a driver's mode, without starting it.
bool grModeFor(int driver, int mode, GraphicsMode& out);
