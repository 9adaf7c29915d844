// The raster library: one indexed-colour framebuffer and the drawing state.
// Every primitive reaches the framebuffer through clipRect, the one clip
// routine, so nothing is ever written outside the clip area (the viewport
// when clipping is on, the screen always).
#include "platform/graphics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/font8x8.h"
#include "platform/strokefont.h"

namespace {


using Mode = Raster::Mode;
using Rect = Raster::Rect;

// The three palettes are indexed by framebuffer value. grPaletteRgb chooses between them by the
// mode's highest colour, so each table needs maxColour + 1 entries.
constexpr std::array<std::uint32_t, 16> palette16 = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr std::array<std::uint32_t, 4> palette4 = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
constexpr std::array<std::uint32_t, 2> palette2 = {0x000000, 0xFFFFFF};

// The fields are width, height, highest colour, horizontal aspect against 10000, and bits per
// pixel. The highest colour must be 2^bits - 1, because colourOf uses it as a mask. The aspect
// follows from a 4:3 picture: 350 lines give 10000 * 350 / 480 = 7292.
constexpr Mode mode640x480x16{640, 480, 15, 10000, 4};
constexpr Mode mode640x350x16{640, 350, 15, 7292, 4};
constexpr Mode mode640x200x16{640, 200, 15, 4167, 4};
constexpr Mode mode320x200x4{320, 200, 3, 8333, 2};
constexpr Mode mode640x200x2{640, 200, 1, 4167, 1};
constexpr Mode mode640x480x2{640, 480, 1, 10000, 1};

// Fill patterns 0..11, one byte a row, most significant bit leftmost.
using Pattern = Raster::Pattern;
constexpr std::array<Pattern, 12> fillPatterns = {{
    {0, 0, 0, 0, 0, 0, 0, 0},                                  // empty
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},          // solid
    {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},          // horizontal lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},          // light slashes
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},          // heavy slashes
    {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81},          // heavy backslashes
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},          // light backslashes
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},          // light hatch
    {0xC3, 0x66, 0x3C, 0x18, 0x3C, 0x66, 0xC3, 0x81},          // heavy cross-hatch
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},          // interleaving
    {0x80, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00},          // wide dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},          // close dots
}};

// Line style patterns, applied from the first point of a line, bit 15 first.
constexpr std::array<std::uint16_t, 4> linePatterns = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};

constexpr long long farAway = 1LL << 29;

// Width or height of an image rectangle, limited to what any screen shows.
int imageExtent(int a, int b) {
  // The subtraction is done in long long because the corners may lie further apart than an int can
  // hold. The + 1 counts both corners, so equal corners give an extent of 1.
  return static_cast<int>(std::min<long long>(std::llabs(static_cast<long long>(b) - a) + 1, maxImageExtent));
}

}  // namespace

// Wraps a colour into the mode's range instead of rejecting it: 17 becomes 1 with 16 colours. This
// works because maxColour has all its low bits set.
int Raster::colourOf(int c) const { return c & g.mode.maxColour; }

// Must run after each change of mode or viewport, since drawing looks only at g.clip. A viewport
// wholly off the screen leaves a clip area with x1 > x2 or y1 > y2, which clipRect then reports as
// empty.
void Raster::updateClip() {
  Rect screenRect{0, 0, g.mode.width - 1, g.mode.height - 1};
  if (!g.viewport.clip) {
    g.clip = screenRect;
    return;
  }
  g.clip = {std::max(g.viewport.x1, 0), std::max(g.viewport.y1, 0),
            std::min(g.viewport.x2, screenRect.x2), std::min(g.viewport.y2, screenRect.y2)};
}

// The one clip routine: cuts r (screen coordinates, corners inclusive) to the
// area drawing may touch; false when nothing of it is left.
bool Raster::clipRect(Rect& r) {
  // Before a successful grInit and after grClose there is no screen to draw on, so every primitive
  // that passes through here does nothing.
  if (!g.active) return false;
  r.x1 = std::max(r.x1, g.clip.x1);
  r.y1 = std::max(r.y1, g.clip.y1);
  r.x2 = std::min(r.x2, g.clip.x2);
  r.y2 = std::min(r.y2, g.clip.y2);
  return r.x1 <= r.x2 && r.y1 <= r.y2;
}

// Does no range check. Callers first cut their coordinates with clipRect or compare them with the
// mode's size.
std::uint8_t& Raster::pixelAt(int x, int y) {
  return g.screen.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(g.mode.width) +
                         static_cast<std::size_t>(x)];
}

// Screen coordinates of a viewport point. Far-off points are pulled in to
// +-2^29, where they are still off screen and their differences fit an int.
int Raster::toScreen(long long origin, long long v) { return static_cast<int>(std::clamp(origin + v, -farAway, farAway)); }
int Raster::sx(int x) const { return toScreen(g.viewport.x1, x); }
int Raster::sy(int y) const { return toScreen(g.viewport.y1, y); }

void Raster::plot(int x, int y, int c, int writeMode) {
  Rect r{x, y, x, y};
  if (!clipRect(r)) return;
  std::uint8_t& p = pixelAt(x, y);
  p = static_cast<std::uint8_t>(writeMode == grXorPut ? (p ^ c) : c);
  // Reached only past the clip test, so drawing that misses the clip area leaves the version as it
  // was.
  ++g.version;
}

// Fills a rectangle of the screen with the fill pattern and colour.
// A row whose pattern byte is all ones or all zeros is one colour: filled at once.
void Raster::fillRect(Rect r) {
  if (!clipRect(r)) return;
  int on = colourOf(g.fillColour);
  const auto width = static_cast<std::size_t>(r.x2 - r.x1 + 1);
  for (int y = r.y1; y <= r.y2; ++y) {
    // The pattern is anchored to the screen, not to the rectangle, through y & 7 here and x & 7
    // below. Areas filled piecewise, as grFillPoly and grFloodFill do row by row, therefore join
    // without a seam.
    std::uint8_t bits = g.fill[static_cast<std::size_t>(y & 7)];
    std::uint8_t* row = &pixelAt(r.x1, y);
    if (bits == 0xFF || bits == 0) {
      // Zero bits write colour 0 rather than leaving the old pixel, so a pattern fill is opaque.
      std::memset(row, bits != 0 ? on : 0, width);
      continue;
    }
    // For pattern byte 0x88 at x = 12, x & 7 is 4, the shift is 3 and the bit is 1, so the pixel
    // takes the fill colour.
    for (int x = r.x1; x <= r.x2; ++x)
      row[x - r.x1] = static_cast<std::uint8_t>((bits >> (7 - (x & 7))) & 1 ? on : 0);
  }
  ++g.version;
}

// Takes the colour as given, so callers mask it first. Neither the fill pattern nor the write mode
// has a say here.
void Raster::fillRectColour(Rect r, int c) {
  if (!clipRect(r)) return;
  const auto width = static_cast<std::size_t>(r.x2 - r.x1 + 1);
  for (int y = r.y1; y <= r.y2; ++y) std::memset(&pixelAt(r.x1, y), static_cast<std::uint8_t>(c), width);
  ++g.version;
}

// One point of a styled line: thick lines widen across their main direction.
void Raster::plotLinePoint(int x, int y, bool mostlyHorizontal) {
  int c = colourOf(g.colour);
  plot(x, y, c, g.writeMode);
  // A thick line is three pixels wide. Widening across the main direction, not along it, keeps
  // neighbouring points from overlapping, which would cancel them in XOR mode.
  if (g.thickness != grThickWidth) return;
  if (mostlyHorizontal) {
    plot(x, y - 1, c, g.writeMode);
    plot(x, y + 1, c, g.writeMode);
  } else {
    plot(x - 1, y, c, g.writeMode);
    plot(x + 1, y, c, g.writeMode);
  }
}

// Cuts a long line to the clip area (widened by a pixel for thick lines) so
// that its drawing costs no more than the screen; false when it misses. The
// ends that move are reported so that their skip flags no longer apply.
bool Raster::clipLongLine(long long& x1, long long& y1, long long& x2, long long& y2, bool& firstMoved, bool& lastMoved) {
  // The line is treated as start + t * (dx, dy) with t from 0 to 1, and each of the four borders
  // narrows the interval t0..t1. The borders lie one pixel outside the clip area so that the side
  // pixels of a thick line just beyond the edge still appear.
  const double left = g.clip.x1 - 1, right = g.clip.x2 + 1, top = g.clip.y1 - 1, bottom = g.clip.y2 + 1;
  double t0 = 0, t1 = 1;
  const double dx = static_cast<double>(x2 - x1), dy = static_cast<double>(y2 - y1);
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - left, right - x1, y1 - top, bottom - y1};
  for (int i = 0; i < 4; ++i) {
    // A line parallel to this border never crosses it: it either lies outside altogether or is not
    // limited by it. This also keeps the division below from having a zero divisor.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    // A negative p means the line enters across this border, a positive one that it leaves. From x
    // = -1000 to 1000 with left = -1, p is -2000 and q is -999, so t0 becomes 0.4995 and the new
    // start is x = -1.
    double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  // Both ends are computed from the original start before any coordinate is overwritten; otherwise
  // the second end would be measured from the moved first one.
  long long nx1 = std::llround(x1 + t0 * dx), ny1 = std::llround(y1 + t0 * dy);
  long long nx2 = std::llround(x1 + t1 * dx), ny2 = std::llround(y1 + t1 * dy);
  firstMoved = nx1 != x1 || ny1 != y1;
  lastMoved = nx2 != x2 || ny2 != y2;
  x1 = nx1;
  y1 = ny1;
  x2 = nx2;
  y2 = ny2;
  return true;
}

// A line in screen coordinates, both ends included unless skipped (so that
// joined segments in XOR mode do not cancel at their shared points).
void Raster::drawSegment(int fromX, int fromY, int toX, int toY, bool skipFirst, bool skipLast) {
  long long x1 = fromX, y1 = fromY, x2 = toX, y2 = toY;
  // Rejects lines wholly to one side of the clip area. The extra pixel again leaves room for thick
  // lines.
  if (std::max(x1, x2) < g.clip.x1 - 1 || std::min(x1, x2) > g.clip.x2 + 1 || std::max(y1, y2) < g.clip.y1 - 1 ||
      std::min(y1, y2) > g.clip.y2 + 1)
    return;
  // The style pattern keeps its phase from the line's real first point.
  const long long startX = x1, startY = y1;
  // Decided before any cutting, so that widening and pattern phase follow the direction of the
  // whole line.
  bool horizontal = std::abs(x2 - x1) >= std::abs(y2 - y1);
  // Shorter lines are walked in full and plot drops the pixels outside. At 640 x 480 the limit is
  // 4480 steps; only beyond that is it worth cutting the ends, which rounds them to whole pixels.
  const long long limit = 4LL * (g.mode.width + g.mode.height);
  if (std::max(std::abs(x2 - x1), std::abs(y2 - y1)) > limit) {
    bool firstMoved = false, lastMoved = false;
    if (!clipLongLine(x1, y1, x2, y2, firstMoved, lastMoved)) return;
    // A cut end is no longer the point shared with the neighbouring segment, so it has to be
    // drawn.
    skipFirst = skipFirst && !firstMoved;
    skipLast = skipLast && !lastMoved;
  }
  // Steps lost at the start by cutting. A line cut from x = -1000 to -1 has phase 999, and 999 &
  // 15 = 7, so it goes on with the eighth bit of the pattern.
  long long phase = horizontal ? std::abs(x1 - startX) : std::abs(y1 - startY);
  // Bresenham's line with one error term for all directions; dy is kept negative so that the same
  // two tests serve steep and flat lines. From (0,0) to (3,1) err starts at 2 and the points are
  // (0,0), (1,0), (2,1), (3,1).
  long long dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int stepX = x1 < x2 ? 1 : -1, stepY = y1 < y2 ? 1 : -1;
  long long err = dx + dy;
  long long x = x1, y = y1;
  for (long long i = 0;; ++i) {
    // Tested before stepping, so the end point is included and a line of zero length draws its one
    // point.
    bool last = x == x2 && y == y2;
    bool skip = (i == 0 && skipFirst) || (last && skipLast);
    if (!skip && ((g.linePattern >> (15 - ((i + phase) & 15))) & 1))
      plotLinePoint(static_cast<int>(x), static_cast<int>(y), horizontal);
    if (last) break;
    long long e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += stepX;
    }
    if (e2 <= dx) {
      err += dx;
      y += stepY;
    }
  }
}

// Outline of a polygon in viewport coordinates; shared points drawn once.
void Raster::drawOutline(const std::vector<Point>& points, bool close) {
  if (points.empty()) return;
  std::vector<Point> path = points;
  // The first point is appended only when the caller has not repeated it already, which avoids a
  // closing segment of zero length.
  if (close && (path.front().x != path.back().x || path.front().y != path.back().y))
    path.push_back(path.front());
  if (path.size() == 1) {
    drawSegment(sx(path[0].x), sy(path[0].y), sx(path[0].x), sy(path[0].y), false, false);
    return;
  }
  // Depends on the points and not on the close flag, so an open polyline that returns to its start
  // is also treated as closed.
  bool closed = path.size() > 2 && path.front().x == path.back().x && path.front().y == path.back().y;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    bool lastSegment = i + 2 == path.size();
    // Each segment leaves its first point to the one before it, and the last segment of a closed
    // path leaves its end to the first. For a triangle A, B, C: AB draws both ends, BC omits B,
    // and CA omits both C and A.
    drawSegment(sx(path[i].x), sy(path[i].y), sx(path[i + 1].x), sy(path[i + 1].y), i > 0,
                lastSegment && closed);
  }
}

// Pixel height of the current font at the current size.
int Raster::fontHeight() const {
  if (g.font == grSmallFont) return strokeLinePitch * g.textSize / strokeScaleUnit;
  return 8 * g.textSize;
}

// The division truncates for each character. grTextWidth adds up these same rounded widths and
// drawText advances the pen by them, so measured and drawn widths agree.
int Raster::charWidth(unsigned char c) const {
  if (g.font == grSmallFont) return strokeGlyph(c).advance * g.textSize / strokeScaleUnit;
  return 8 * g.textSize;
}

// Draws one character with its top-left at screen (x, y) in the drawing colour.
void Raster::drawChar(int x, int y, unsigned char c) {
  int colour = colourOf(g.colour);
  if (g.font == grSmallFont) {
    const StrokeGlyph& glyph = strokeGlyph(c);
    int size = g.textSize;
    // Each coordinate is scaled from the character's origin, so rounding errors do not add up from
    // stroke to stroke.
    auto px = [&](int u) { return x + u * size / strokeScaleUnit; };
    auto py = [&](int v) { return y + v * size / strokeScaleUnit; };
    // drawSegment takes its style from the shared drawing state, so the state is set to a thin,
    // solid, overwriting line for the strokes and put back afterwards. An early return between the
    // two would leave the caller's line style changed.
    std::uint16_t savedPattern = g.linePattern;
    int savedThickness = g.thickness, savedMode = g.writeMode, savedColour = g.colour;
    g.linePattern = 0xFFFF;
    g.thickness = grNormalWidth;
    g.writeMode = grCopyPut;
    g.colour = colour;
    forEachStroke(glyph, [&](int u1, int v1, int u2, int v2) {
      drawSegment(px(u1), py(v1), px(u2), py(v2), false, false);
    });
    g.linePattern = savedPattern;
    g.thickness = savedThickness;
    g.writeMode = savedMode;
    g.colour = savedColour;
    return;
  }
  const BitmapGlyph& glyph = bitmapGlyph(c);
  int size = g.textSize;
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      if ((glyph[static_cast<std::size_t>(row)] >> (7 - col)) & 1) {
        int x0 = x + col * size, y0 = y + row * size;
        // Each set bit becomes a block of size x size pixels. Clear bits are not drawn, so the
        // background shows through, and the write mode does not matter.
        fillRectColour({x0, y0, x0 + size - 1, y0 + size - 1}, colour);
      }
}

// Draws text justified around viewport point (x, y).
void Raster::drawText(int x, int y, std::string_view text) {
  // Width and height are held in long long so that justifying text at extreme coordinates cannot
  // overflow before toScreen pulls the result in.
  long long width = grTextWidth(text), height = fontHeight();
  long long left = x, top = y;
  if (g.hJustify == grCentreText) left -= width / 2;
  if (g.hJustify == grRightText) left -= width;
  // The - 1 puts the last text row on y itself: with height 8 and y = 100 the rows are 93 to 100.
  // Right-justified text instead ends at the column before x.
  if (g.vJustify == grBottomText) top -= height - 1;
  if (g.vJustify == grMiddleText) top -= height / 2;
  int pen = toScreen(g.viewport.x1, left), row = toScreen(g.viewport.y1, top);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    drawChar(pen, row, c);
    pen += charWidth(c);
  }
}

// The mode a driver and mode number give, or null when there is none.
namespace {
// The result points to a constant, so it stays valid and the caller owns nothing. grDetect ignores
// the mode number; every other driver gives null for a number it does not list.
const Mode* findMode(int driver, int mode) {
  switch (driver) {
    case grDetect: return &mode640x480x16;
    case grCgaDriver:
    case grMcgaDriver:
      if (mode >= 0 && mode <= 3) return &mode320x200x4;
      if (mode == 4) return &mode640x200x2;
      if (mode == 5 && driver == grMcgaDriver) return &mode640x480x2;
      return nullptr;
    case grVgaDriver:
      if (mode == 0) return &mode640x200x16;
      if (mode == 1) return &mode640x350x16;
      if (mode == 2) return &mode640x480x16;
      return nullptr;
    default: return nullptr;
  }
}
}  // namespace

// Rounds up to whole bytes, as each image row starts on a byte boundary: 5 pixels of 4 bits are 20
// bits and take 3 bytes.
int Raster::bytesPerRow(int width) const { return (width * g.mode.bitsPerPixel + 7) / 8; }


std::string grErrorMessage(int code) {
  switch (code) {
    case grOk: return "No error";
    case grNotDetected: return "Graphics hardware not detected";
    case grFileNotFound: return "Graphics driver not found";
    case grInvalidDriver: return "Invalid graphics driver";
    case grNoDisplay: return "No display could be opened; use --script FILE to run headless";
    default: return "Graphics error";
  }
}

// Reading the code clears it, so a caller that needs it twice must keep it.
int Raster::grResult() {
  int result = g.result;
  g.result = grOk;
  return result;
}

// Looks a mode up without opening it. On false, out is left unchanged.
bool grModeFor(int driver, int mode, GraphicsMode& out) {
  const Mode* chosen = findMode(driver, mode);
  if (chosen == nullptr) return false;
  out = {chosen->width, chosen->height, chosen->maxColour};
  return true;
}

int Raster::grInit(int driver, int mode, std::string_view) {
  const Mode* chosen = findMode(driver, mode);
  if (chosen == nullptr) {
    // An unknown mode is refused before anything is touched, so a screen that is already open
    // stays open and usable.
    g.result = grFileNotFound;
    return grFileNotFound;
  }
  if (g.active) grClose();
  // The version outlives the reset and moves on by one, so whoever compares versions sees the
  // blank screen as a change, not as a count that started over.
  std::uint64_t version = g.version;
  g = State{};
  g.version = version + 1;
  g.mode = *chosen;
  g.screen.width = g.mode.width;
  g.screen.height = g.mode.height;
  g.screen.pixels.assign(static_cast<std::size_t>(g.mode.width * g.mode.height), 0);
  g.viewport = {0, 0, g.mode.width - 1, g.mode.height - 1, true};
  g.colour = g.mode.maxColour;
  g.fillColour = g.mode.maxColour;
  updateClip();
  // Comes after the mode and the pixels are set, because the window reads them through this
  // raster. The backend keeps the raster's address while a window is open, so the object must not
  // move before grClose.
  if (!backendOpen(*this, g.mode.width, g.mode.height)) {
    // Drops the half-built screen and keeps just the error code for grResult.
    g = State{};
    g.result = grNoDisplay;
    return grNoDisplay;
  }
  g.active = true;
  return grOk;
}

// The pixels and the mode are kept, so the last picture can still be read through grScreen.
// Further drawing stops at clipRect, and a second call does nothing.
void Raster::grClose() {
  if (!g.active) return;
  backendClose(*this);
  g.active = false;
}

bool Raster::grActive() const { return g.active; }
int Raster::grMaxX() const { return g.mode.width - 1; }
int Raster::grMaxY() const { return g.mode.height - 1; }
int Raster::grMaxColour() const { return g.mode.maxColour; }

// Multiplying a height by xAspect / yAspect makes it look as long as the same number of pixels
// across; grCircle applies the same ratio.
void Raster::grAspectRatio(int& xAspect, int& yAspect) const {
  xAspect = g.mode.xAspect;
  yAspect = 10000;
}

// The corners are stored as given, even beyond the screen, since they set the origin of all later
// coordinates; only the clip area is limited. The pen returns to that origin.
void Raster::grSetViewport(int x1, int y1, int x2, int y2, bool clip) {
  g.viewport = {x1, y1, x2, y2, clip};
  updateClip();
  g.penX = g.penY = 0;
}

Viewport Raster::grGetViewport() const { return g.viewport; }

void Raster::grClearViewport() {
  Rect r{g.viewport.x1, g.viewport.y1, g.viewport.x2, g.viewport.y2};
  Rect savedClip = g.clip;
  g.clip = {0, 0, g.mode.width - 1, g.mode.height - 1};
  // Clears to colour 0 whatever the fill style is.
  fillRectColour(r, 0);
  g.clip = savedClip;
  g.penX = g.penY = 0;
}

void Raster::grSetColour(int colour) { g.colour = colourOf(colour); }
int Raster::grGetColour() const { return g.colour; }

void Raster::grSetFillStyle(int pattern, int colour) {
  // An unknown pattern number falls back to solid, which also keeps the table index below in
  // range.
  if (pattern < grEmptyFill || pattern > grUserFill) pattern = grSolidFill;
  g.fillStyle = pattern;
  g.fillColour = colourOf(colour);
  g.fill = pattern == grUserFill ? g.userPattern : fillPatterns[static_cast<std::size_t>(pattern)];
}

void Raster::grSetFillPattern(const std::uint8_t pattern[8], int colour) {
  // The pattern must be stored before the style is set, because grSetFillStyle copies userPattern
  // into the active fill. The caller must supply eight bytes.
  std::copy(pattern, pattern + 8, g.userPattern.begin());
  grSetFillStyle(grUserFill, colour);
}

void Raster::grSetLineStyle(int style, std::uint16_t pattern, int thickness) {
  if (style < grSolidLine || style > grUserLine) style = grSolidLine;
  g.lineStyle = style;
  // The pattern argument counts only for the user style; the others come from the table, which the
  // check above keeps within bounds.
  g.linePattern = style == grUserLine ? pattern : linePatterns[static_cast<std::size_t>(style)];
  g.thickness = thickness == grThickWidth ? grThickWidth : grNormalWidth;
}

// Applies to lines, outlines and circles. Fills, text and grPutPixel overwrite in either mode, and
// grPutImage takes a mode of its own.
void Raster::grSetWriteMode(int mode) { g.writeMode = mode == grXorPut ? grXorPut : grCopyPut; }

void Raster::grSetTextStyle(int font, int direction, int size) {
  g.font = font == grSmallFont ? grSmallFont : grDefaultFont;
  g.direction = direction;
  g.textSize = std::clamp(size, 1, 32);
}

void Raster::grSetTextJustify(int horizontal, int vertical) {
  g.hJustify = std::clamp(horizontal, grLeftText, grRightText);
  g.vJustify = std::clamp(vertical, grBottomText, grTopText);
}

int Raster::grTextWidth(std::string_view text) const {
  int width = 0;
  for (char c : text) width += charWidth(static_cast<unsigned char>(c));
  return width;
}

int Raster::grTextHeight(std::string_view) const { return fontHeight(); }

void Raster::grOutText(std::string_view text) {
  drawText(g.penX, g.penY, text);
  // The pen advances only for left-justified text; with centred or right-justified text it stays
  // at the anchor.
  if (g.hJustify == grLeftText) g.penX += grTextWidth(text);
}

void Raster::grOutTextXY(int x, int y, std::string_view text) { drawText(x, y, text); }

void Raster::grMoveTo(int x, int y) {
  g.penX = x;
  g.penY = y;
}
void Raster::grMoveRel(int dx, int dy) {
  g.penX += dx;
  g.penY += dy;
}
int Raster::grGetX() const { return g.penX; }
int Raster::grGetY() const { return g.penY; }

void Raster::grLine(int x1, int y1, int x2, int y2) {
  drawSegment(sx(x1), sy(y1), sx(x2), sy(y2), false, false);
}

// Both ends are drawn, so in XOR mode a chain of these calls flips each joint twice. grDrawPoly
// avoids that by drawing shared points once.
void Raster::grLineTo(int x, int y) {
  grLine(g.penX, g.penY, x, y);
  g.penX = x;
  g.penY = y;
}

void Raster::grLineRel(int dx, int dy) { grLineTo(g.penX + dx, g.penY + dy); }

void Raster::grPutPixel(int x, int y, int colour) { plot(sx(x), sy(y), colourOf(colour), grCopyPut); }

int Raster::grGetPixel(int x, int y) {
  int px = sx(x), py = sy(y);
  // Reading is limited by the screen and not by the viewport's clip area. Points off the screen
  // and a closed raster read as 0.
  if (!g.active || px < 0 || py < 0 || px >= g.mode.width || py >= g.mode.height) return 0;
  return pixelAt(px, py);
}

void Raster::grRectangle(int x1, int y1, int x2, int y2) {
  int left = sx(std::min(x1, x2)), right = sx(std::max(x1, x2));
  int top = sy(std::min(y1, y2)), bottom = sy(std::max(y1, y2));
  drawSegment(left, top, right, top, false, false);
  if (bottom != top) drawSegment(left, bottom, right, bottom, false, false);
  // The corners belong to the horizontal sides, and the vertical ones run strictly between them,
  // so a thin outline touches no pixel twice in XOR mode. From (0,0) to (4,3) the upright sides
  // cover rows 1 and 2. A rectangle of no height or no width shrinks to a single line.
  if (bottom - top >= 2) {
    drawSegment(left, top + 1, left, bottom - 1, false, false);
    if (right != left) drawSegment(right, top + 1, right, bottom - 1, false, false);
  }
}

void Raster::grBar(int x1, int y1, int x2, int y2) {
  fillRect({sx(std::min(x1, x2)), sy(std::min(y1, y2)), sx(std::max(x1, x2)), sy(std::max(y1, y2))});
}

void Raster::grDrawPoly(const std::vector<Point>& points) { drawOutline(points, false); }

void Raster::grFillPoly(const std::vector<Point>& points) {
  if (points.empty()) return;
  // Even-odd rule at pixel centres, each edge taken as half-open in y.
  int yMin = points[0].y, yMax = points[0].y;
  for (const Point& p : points) {
    yMin = std::min(yMin, p.y);
    yMax = std::max(yMax, p.y);
  }
  // Rows are limited to the clip area, converted to viewport coordinates, so a polygon with
  // far-off vertices costs no more rows than are visible.
  yMin = std::max(yMin, g.clip.y1 - g.viewport.y1);
  yMax = std::min(yMax, g.clip.y2 - g.viewport.y1);
  std::vector<double> crossings;
  std::size_t n = points.size();
  for (int y = yMin; y <= yMax; ++y) {
    crossings.clear();
    // Vertices are whole numbers, so the line at y + 0.5 never passes through one. Each row
    // therefore crosses the closed polygon an even number of times and the sorted crossings pair
    // up as entry and exit.
    double yc = y + 0.5;
    for (std::size_t i = 0; i < n; ++i) {
      const Point& a = points[i];
      const Point& b = points[(i + 1) % n];
      if (a.y == b.y) continue;
      double ya = a.y, yb = b.y;
      if ((yc >= ya && yc < yb) || (yc >= yb && yc < ya))
        crossings.push_back(a.x + (yc - ya) * (static_cast<double>(b.x) - a.x) / (yb - ya));
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Cut to the clip area first: a far-off vertex gives far-off crossings.
      double low = g.clip.x1 - g.viewport.x1, high = g.clip.x2 - g.viewport.x1;
      // Keeps the pixels whose centres lie between the crossings: 2.3 and 5.7 give ceil(1.8) = 2
      // to floor(5.2) = 5. If no centre lies between them, xa exceeds xb and nothing is filled.
      double xa = std::max(std::ceil(crossings[i] - 0.5), low);
      double xb = std::min(std::floor(crossings[i + 1] - 0.5), high);
      if (xa <= xb) fillRect({sx(static_cast<int>(xa)), sy(y), sx(static_cast<int>(xb)), sy(y)});
    }
  }
  // Drawn last so that the outline, in the line colour and style, lies on top of the fill.
  drawOutline(points, true);
}

void Raster::grFloodFill(int x, int y, int border) {
  int seedX = sx(x), seedY = sy(y);
  Rect seed{seedX, seedY, seedX, seedY};
  if (!clipRect(seed)) return;
  int borderColour = colourOf(border);
  // A seed on the border colour encloses nothing, so nothing is filled.
  if (pixelAt(seedX, seedY) == borderColour) return;
  const Rect area = g.clip;
  int areaWidth = area.x2 - area.x1 + 1;
  // A separate map is needed because pixel values cannot tell filled from unfilled: a pattern
  // writes colour 0 as well as the fill colour, and either may equal what was there before.
  std::vector<std::uint8_t> visited(static_cast<std::size_t>(areaWidth * (area.y2 - area.y1 + 1)), 0);
  auto seen = [&](int px, int py) -> std::uint8_t& {
    return visited[static_cast<std::size_t>((py - area.y1) * areaWidth + (px - area.x1))];
  };
  auto open = [&](int px, int py) { return !seen(px, py) && pixelAt(px, py) != borderColour; };
  std::vector<Point> stack{{seedX, seedY}};
  while (!stack.empty()) {
    Point p = stack.back();
    stack.pop_back();
    // The same run can be pushed from more than one neighbouring span, so a seed may already be
    // filled when its turn comes.
    if (!open(p.x, p.y)) continue;
    int left = p.x, right = p.x;
    while (left > area.x1 && open(left - 1, p.y)) --left;
    while (right < area.x2 && open(right + 1, p.y)) ++right;
    // Marked before the fill changes the pixels, so that the run is not taken up again whatever
    // colours the pattern writes.
    for (int px = left; px <= right; ++px) seen(px, p.y) = 1;
    fillRect({left, p.y, right, p.y});
    // Only the rows directly above and below the span are searched, so the fill does not slip
    // diagonally through a border.
    for (int ny : {p.y - 1, p.y + 1}) {
      if (ny < area.y1 || ny > area.y2) continue;
      bool inRun = false;
      for (int px = left; px <= right; ++px) {
        bool o = open(px, ny);
        // One seed per open run is enough, as the run is extended both ways when popped. With
        // pixels 3 to 5 and 8 open beside a span from 2 to 9, the seeds are 3 and 8.
        if (o && !inRun) stack.push_back({px, ny});
        inRun = o;
      }
    }
  }
}

void Raster::grCircle(int x, int y, int radius) {
  if (radius < 0 || !g.active) return;
  const long long cx = sx(x), cy = sy(y);
  const Rect& c = g.clip;
  std::vector<Point> points;
  auto add = [&](long long px, long long py) {
    if (px >= c.x1 && px <= c.x2 && py >= c.y1 && py <= c.y2)
      points.push_back({static_cast<int>(px), static_cast<int>(py)});
  };
  auto four = [&](long long dx, long long dy) {
    add(cx + dx, cy + dy);
    add(cx - dx, cy + dy);
    add(cx + dx, cy - dy);
    add(cx - dx, cy - dy);
  };
  // Offsets 0..r whose points cx + d or cx - d can fall within [low, high]:
  // only those are visited, so a huge circle costs no more than the screen.
  auto forOffsets = [](long long centre, long long r, long long low, long long high, auto f) {
    // The first range serves points at centre + d, the second those at centre - d. With centre
    // -1000, radius 1200 and a clip area of 0 to 639, the first is 1000 to 1200 and the second is
    // empty, so 201 offsets are visited.
    long long a1 = std::max(0LL, low - centre), b1 = std::min(r, high - centre);
    long long a2 = std::max(0LL, centre - high), b2 = std::min(r, centre - low);
    for (long long d = a1; d <= b1; ++d) f(d);
    for (long long d = a2; d <= b2; ++d)
      if (d < a1 || d > b1) f(d);
  };
  auto ellipse = [&](long long rx) {
    if (rx < 0) return;
    // The vertical radius is scaled so that the circle looks round on pixels that are not square:
    // radius 100 at 640 x 350 gives 73 rows.
    long long ry = std::llround(static_cast<double>(rx) * g.mode.xAspect / 10000.0);
    // Stepping along both axes keeps the outline closed where it is steep.
    forOffsets(cx, rx, c.x1, c.x2, [&](long long dx) {
      // Radius 0 would divide by zero here, and the max below keeps a rounding error from giving
      // the square root a negative argument.
      double t = rx == 0 ? 0.0 : static_cast<double>(dx) / static_cast<double>(rx);
      four(dx, std::llround(static_cast<double>(ry) * std::sqrt(std::max(0.0, 1.0 - t * t))));
    });
    forOffsets(cy, ry, c.y1, c.y2, [&](long long dy) {
      double t = ry == 0 ? 0.0 : static_cast<double>(dy) / static_cast<double>(ry);
      four(std::llround(static_cast<double>(rx) * std::sqrt(std::max(0.0, 1.0 - t * t))), dy);
    });
  };
  ellipse(radius);
  // A thick circle is three outlines one pixel apart. At radius 0 the inner one would be negative,
  // and ellipse ignores it.
  if (g.thickness == grThickWidth) {
    ellipse(static_cast<long long>(radius) - 1);
    ellipse(static_cast<long long>(radius) + 1);
  }
  // Each point once, so that XOR twice restores.
  std::sort(points.begin(), points.end(),
            [](const Point& a, const Point& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  points.erase(std::unique(points.begin(), points.end(),
                           [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
               points.end());
  int colour = colourOf(g.colour);
  // The collected points bypass drawSegment, so the line pattern has no effect on circles.
  for (const Point& p : points) plot(p.x, p.y, colour, g.writeMode);
}

std::uint32_t Raster::grImageSize(int x1, int y1, int x2, int y2) const {
  int width = imageExtent(x1, x2), height = imageExtent(y1, y2);
  return static_cast<std::uint32_t>(imageHeaderBytes + height * bytesPerRow(width));
}

void Raster::grGetImage(int x1, int y1, int x2, int y2, std::vector<std::uint8_t>& image) {
  int left = sx(std::min(x1, x2)), top = sy(std::min(y1, y2));
  int width = imageExtent(x1, x2), height = imageExtent(y1, y2);
  int rowBytes = bytesPerRow(width), bits = g.mode.bitsPerPixel;
  // Starts from zeros: pixels off the screen stay 0, so the image keeps its full size, and the
  // packing below can simply OR its bits in.
  image.assign(grImageSize(x1, y1, x2, y2), 0);
  // The header holds width and height, low byte first, which grPutImage reads back in the same
  // order.
  image[0] = static_cast<std::uint8_t>(width & 0xFF);
  image[1] = static_cast<std::uint8_t>(width >> 8);
  image[2] = static_cast<std::uint8_t>(height & 0xFF);
  image[3] = static_cast<std::uint8_t>(height >> 8);
  if (!g.active) return;
  for (int row = 0; row < height; ++row) {
    int py = top + row;
    if (py < 0 || py >= g.mode.height) continue;
    std::uint8_t* out = image.data() + imageHeaderBytes + static_cast<std::size_t>(row * rowBytes);
    for (int col = 0; col < width; ++col) {
      int px = left + col;
      if (px < 0 || px >= g.mode.width) continue;
      int bit = col * bits;
      // Pixels are packed from the high bits down. With 4 bits a pixel, column 0 is shifted by 4
      // into the upper half of the byte and column 1 by 0 into the lower.
      out[bit / 8] = static_cast<std::uint8_t>(out[bit / 8] | (pixelAt(px, py) << (8 - bits - bit % 8)));
    }
  }
}

void Raster::grPutImage(int x, int y, const std::vector<std::uint8_t>& image, int mode) {
  if (image.size() < imageHeaderBytes) return;
  int width = image[0] | (image[1] << 8), height = image[2] | (image[3] << 8);
  // The image does not record its colour depth, so it is unpacked with the current mode's. It must
  // be put back in a mode with the same bits per pixel as the one it was taken in.
  int rowBytes = bytesPerRow(width), bits = g.mode.bitsPerPixel;
  // An image shorter than its header promises is not drawn at all, which keeps the reads below
  // inside the vector.
  if (image.size() < static_cast<std::size_t>(imageHeaderBytes + height * rowBytes)) return;
  int left = sx(x), top = sy(y);
  Rect r{left, top, left + width - 1, top + height - 1};
  if (!clipRect(r)) return;
  int mask = (1 << bits) - 1;
  for (int py = r.y1; py <= r.y2; ++py) {
    // Offsets count from the uncut top and left, so an image partly outside the clip area shows
    // its matching part and not its first rows and columns.
    const std::uint8_t* in = image.data() + imageHeaderBytes + static_cast<std::size_t>((py - top) * rowBytes);
    for (int px = r.x1; px <= r.x2; ++px) {
      int bit = (px - left) * bits;
      int c = (in[bit / 8] >> (8 - bits - bit % 8)) & mask;
      std::uint8_t& p = pixelAt(px, py);
      // In XOR mode, putting the same image twice at the same place restores what was under it.
      p = static_cast<std::uint8_t>(mode == grXorPut ? (p ^ c) : c);
    }
  }
  ++g.version;
}

const Screen& Raster::grScreen() const { return g.screen; }

std::uint64_t Raster::grScreenVersion() const { return g.version; }

std::uint32_t Raster::grPaletteRgb(int colour) const {
  // Masking first keeps the index within whichever palette is chosen.
  colour = colourOf(colour);
  if (g.mode.maxColour == 1) return palette2[static_cast<std::size_t>(colour)];
  if (g.mode.maxColour == 3) return palette4[static_cast<std::size_t>(colour)];
  return palette16[static_cast<std::size_t>(colour)];
}
