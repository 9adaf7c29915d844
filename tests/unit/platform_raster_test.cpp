/*
 * Tests the drawing routines by calling them and then counting or reading pixels in the screen's
 * own buffer. Most tests use a fixture that opens a 640 by 480 screen with 16 colours and closes
 * it afterwards; those that need other modes call grInit themselves, which also gives them a blank
 * screen. Drawing calls take viewport coordinates, while the helpers pixel, countColour and
 * drawnBox take screen coordinates, so expected positions have the viewport's origin added.
 * Expected counts are written as products of inclusive widths and heights.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "tests/unit/raster_calls.h"

namespace {

struct Box {
  int x1, y1, x2, y2;
};

// Reads the buffer directly, one element a pixel and row after row, and so bypasses the viewport
// that grGetPixel goes by. There is no range check: the caller must stay on the screen.
int pixel(int x, int y) {
  const Screen& s = grScreen();
  return s.pixels[static_cast<std::size_t>(y * s.width + x)];
}

// Pixels of the colour inside the box (screen coordinates, inclusive).
int countColour(Box b, int colour) {
  // The corners must be in order; a box with x1 > x2 or y1 > y2 counts 0.
  int n = 0;
  for (int y = b.y1; y <= b.y2; ++y)
    for (int x = b.x1; x <= b.x2; ++x) n += pixel(x, y) == colour;
  return n;
}

// Bounding box of the pixels that are not colour 0; x1 > x2 when none.
Box drawnBox() {
  const Screen& s = grScreen();
  // Starts inverted, beyond the last column and row and before the first, so the first drawn pixel
  // sets all four sides.
  Box b{s.width, s.height, -1, -1};
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (pixel(x, y) != 0) {
        b.x1 = std::min(b.x1, x);
        b.y1 = std::min(b.y1, y);
        b.x2 = std::max(b.x2, x);
        b.y2 = std::max(b.y2, y);
      }
  return b;
}

// A screen of varied colours, so that XOR and images have something to work on.
void paintNoise() {
  // The product term breaks up the regular diagonals. At (1, 1) the sum is 7 + 13 + 1 = 21, which
  // gives colour 5.
  for (int y = 0; y <= grMaxY(); ++y)
    for (int x = 0; x <= grMaxX(); ++x) grPutPixel(x, y, (x * 7 + y * 13 + (x * y) % 5) % 16);
}

class Raster : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing is drawn without a
  // screen.
  void SetUp() override { ASSERT_EQ(grInit(grDetect, 0, ""), grOk); }
  void TearDown() override { grClose(); }
};

// Rows for modes that must be refused give just the result; the sizes stay 0 and aren't compared.
struct ModeCase {
  int driver, mode;
  int result, maxX = 0, maxY = 0, maxColour = 0, xAspect = 0;
};

// The aspect values fit a screen of 4 to 3: for 320 by 200 it is 10000 * (200 * 4) / (320 * 3) =
// 8333, and for 640 by 350 it is 7292. Driver 0 gives the same screen for mode 0 and mode 7.
TEST(RasterModes, DriversAndModes) {
  const ModeCase cases[] = {
      {0, 0, grOk, 639, 479, 15, 10000},  {0, 7, grOk, 639, 479, 15, 10000},
      {1, 0, grOk, 319, 199, 3, 8333},    {1, 3, grOk, 319, 199, 3, 8333},
      {1, 4, grOk, 639, 199, 1, 4167},    {2, 2, grOk, 319, 199, 3, 8333},
      {2, 4, grOk, 639, 199, 1, 4167},    {2, 5, grOk, 639, 479, 1, 10000},
      {9, 0, grOk, 639, 199, 15, 4167},   {9, 1, grOk, 639, 349, 15, 7292},
      {9, 2, grOk, 639, 479, 15, 10000},  {1, 5, grFileNotFound},
      {1, -1, grFileNotFound},            {2, 6, grFileNotFound},
      {9, 3, grFileNotFound},             {3, 0, grFileNotFound},
      {10, 0, grFileNotFound},            {-1, 0, grFileNotFound},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE("driver " + std::to_string(c.driver) + " mode " + std::to_string(c.mode));
    int result = grInit(c.driver, c.mode, "");
    ASSERT_EQ(result, c.result);
    if (result != grOk) {
      EXPECT_FALSE(grActive());
      EXPECT_EQ(grErrorMessage(result), "Graphics driver not found");
      // Reading the result also resets it, so the first call reports the error and the second
      // grOk.
      EXPECT_EQ(grResult(), result);
      EXPECT_EQ(grResult(), grOk);
      continue;
    }
    EXPECT_TRUE(grActive());
    EXPECT_EQ(grMaxX(), c.maxX);
    EXPECT_EQ(grMaxY(), c.maxY);
    EXPECT_EQ(grMaxColour(), c.maxColour);
    int xa = 0, ya = 0;
    grAspectRatio(xa, ya);
    EXPECT_EQ(xa, c.xAspect);
    EXPECT_EQ(ya, 10000);
    // A newly opened screen must be blank: 320 * 200 = 64000 pixels of colour 0 in the smallest
    // mode.
    EXPECT_EQ(countColour({0, 0, c.maxX, c.maxY}, 0), (c.maxX + 1) * (c.maxY + 1));
    GraphicsMode m;
    ASSERT_TRUE(grModeFor(c.driver, c.mode, m));
    // The mode holds a width, one more than the last column that grMaxX reports.
    EXPECT_EQ(m.width, c.maxX + 1);
    grClose();
  }
}

TEST(RasterModes, PalettesAndColourNumbers) {
  ASSERT_EQ(grInit(grDetect, 0, ""), grOk);
  EXPECT_EQ(grPaletteRgb(0), 0x000000u);
  EXPECT_EQ(grPaletteRgb(1), 0x0000AAu);
  EXPECT_EQ(grPaletteRgb(6), 0xAA5500u);
  EXPECT_EQ(grPaletteRgb(7), 0xAAAAAAu);
  EXPECT_EQ(grPaletteRgb(8), 0x555555u);
  EXPECT_EQ(grPaletteRgb(14), 0xFFFF55u);
  EXPECT_EQ(grPaletteRgb(15), 0xFFFFFFu);
  ASSERT_EQ(grInit(grCgaDriver, 0, ""), grOk);
  // Colours beyond the mode wrap into it, as on a 4-colour adapter.
  grPutPixel(0, 0, 15);
  // Four colours keep the low two bits, so 15 becomes 3. With the two colours further down, 14
  // becomes 0 and 15 becomes 1.
  EXPECT_EQ(grGetPixel(0, 0), 3);
  EXPECT_EQ(grPaletteRgb(3), 0xFFFFFFu);
  EXPECT_NE(grPaletteRgb(1), grPaletteRgb(2));
  ASSERT_EQ(grInit(grMcgaDriver, 5, ""), grOk);
  grSetColour(14);
  EXPECT_EQ(grGetColour(), 0);
  grSetColour(15);
  EXPECT_EQ(grGetColour(), 1);
  EXPECT_EQ(grPaletteRgb(1), 0xFFFFFFu);
  grClose();
}

// Both corners belong to a shape. The bar from (10, 10) to (20, 15) is 11 by 6, so 66 pixels, and
// lies at (110, 60) on the screen.
TEST_F(Raster, InclusiveCorners) {
  grSetViewport(100, 50, 300, 200, true);
  grSetColour(15);
  grSetFillStyle(grSolidFill, 4);
  grBar(10, 10, 20, 15);
  EXPECT_EQ(countColour({110, 60, 120, 65}, 4), 66);
  // The same count over the whole screen shows that nothing was drawn elsewhere.
  EXPECT_EQ(countColour({0, 0, 639, 479}, 4), 66);
  grRectangle(30, 10, 40, 15);
  // Two rows of 11 and two sides of 4, with the corners counted in the rows.
  EXPECT_EQ(countColour({0, 0, 639, 479}, 15), 2 * 11 + 2 * 4);
  EXPECT_EQ(pixel(130, 60), 15);
  EXPECT_EQ(pixel(140, 65), 15);
  EXPECT_EQ(pixel(131, 61), 0);
  grLine(0, 100, 5, 100);
  // The box is one column wider than the line, so a seventh pixel would be noticed.
  EXPECT_EQ(countColour({100, 150, 106, 150}, 15), 6);
  // Corners given in either order cover the same pixels.
  grSetFillStyle(grSolidFill, 2);
  grBar(60, 15, 50, 10);
  EXPECT_EQ(countColour({150, 60, 160, 65}, 2), 66);
}

// Every primitive, drawn well past the viewport: nothing may change outside
// it, something must change inside it, and its edge pixels count as inside.
TEST_F(Raster, EveryPrimitiveClipsAtTheViewport) {
  // 100 by 80 pixels, so the last column and row inside the viewport are 99 and 79.
  const Box view{200, 150, 299, 229};
  std::vector<std::uint8_t> picture;
  grSetFillStyle(grSolidFill, 9);
  grBar(0, 0, 40, 30);
  // Taken before the loop, since the loop starts graphics anew; the two image cases draw this
  // solid 41 by 31 picture.
  grGetImage(0, 0, 40, 30, picture);
  grClearViewport();
  struct Case {
    const char* name;
    std::function<void()> draw;
    // Set where the shape must cover the whole viewport. The pattern bar leaves it false because
    // its gaps stay colour 0.
    bool fillsViewport;
  };
  const std::vector<Case> cases = {
      {"line", [] { grLine(-50, -20, 150, 100); }, false},
      {"thick dashed line",
       [] {
         grSetLineStyle(grDashedLine, 0, grThickWidth);
         // Row 79 and column 0 are on the viewport's edge, so lines three pixels thick have a part
         // beyond it to lose.
         grLine(-50, 79, 150, 79);
         grLine(0, -30, 0, 120);
       },
       false},
      {"line to and rel",
       [] {
         grMoveTo(-10, 40);
         grLineTo(200, 40);
         grLineRel(-300, 10);
       },
       false},
      {"rectangle", [] { grRectangle(-10, -10, 99, 79); }, false},
      {"bar", [] { grBar(-100, -100, 500, 500); }, true},
      {"pattern bar",
       [] {
         grSetFillStyle(grHeavyCrossHatch, 14);
         grBar(-100, -100, 500, 500);
       },
       false},
      {"draw poly", [] { grDrawPoly({{-30, 40}, {50, -30}, {130, 40}, {50, 110}, {-30, 40}}); }, false},
      {"fill poly", [] { grFillPoly({{-100, -100}, {300, -100}, {300, 300}, {-100, 300}}); }, true},
      {"circle", [] { grCircle(50, 40, 55); }, false},
      {"flood fill", [] { grFloodFill(50, 40, 15); }, true},
      {"text",
       [] {
         grOutTextXY(-20, -3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
         grSetTextStyle(grDefaultFont, 0, 3);
         grOutTextXY(90, 70, "WW");
       },
       false},
      {"stroked text",
       [] {
         grSetTextStyle(grSmallFont, 0, 8);
         grOutTextXY(-10, 65, "MWMWMWMWMWMWMW");
       },
       false},
      {"pixels",
       [] {
         for (int i = -5; i <= 105; ++i) grPutPixel(i, i, 15);
       },
       false},
      {"image", [&] { grPutImage(80, 65, picture, grCopyPut); }, false},
      {"image xor", [&] { grPutImage(-20, -20, picture, grXorPut); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting again gives the case a blank screen, which the counts below rely on.
    ASSERT_EQ(grInit(grDetect, 0, ""), grOk);
    grSetViewport(view.x1, view.y1, view.x2, view.y2, true);
    grSetColour(15);
    grSetFillStyle(grSolidFill, 15);
    c.draw();
    // Blank pixels on the screen less those in the viewport are the blank ones outside, and these
    // must still number 307200 - 8000 = 299200.
    int total = countColour({0, 0, 639, 479}, 0);
    int insideBlank = countColour(view, 0);
    int viewPixels = (view.x2 - view.x1 + 1) * (view.y2 - view.y1 + 1);
    EXPECT_EQ(total - insideBlank, 640 * 480 - viewPixels) << "drawn outside the viewport";
    EXPECT_LT(insideBlank, viewPixels) << "nothing drawn";
    if (c.fillsViewport) {
      EXPECT_EQ(insideBlank, 0);
    }
  }
}

// The viewport's origin is (600, 400), so the bar reaches from (-100, -100) to (1300, 900) on the
// screen and covers it all.
TEST_F(Raster, WithoutClippingDrawsOutsideTheViewportButNotOffScreen) {
  grSetViewport(600, 400, 639, 479, false);
  grSetFillStyle(grSolidFill, 5);
  grBar(-700, -500, 700, 500);
  EXPECT_EQ(countColour({0, 0, 639, 479}, 5), 640 * 480);
  grSetColour(2);
  // The farthest screen corner is about 721 pixels from the centre, so a radius of 1000 puts the
  // outline off the screen.
  grCircle(0, 0, 1000);
  grLine(-5000, -5000, 5000, 5000);
  grOutTextXY(30, 70, "off screen");
  // This start is at (-1, 400) on the screen and the next at (700, 500); a fill that begins off
  // the screen must return without touching the buffer.
  grFloodFill(-601, 0, 2);
  grFloodFill(100, 100, 2);
  // Reading at (700, 500) on the screen gives 0 instead of reaching past the buffer.
  EXPECT_EQ(grGetPixel(100, 100), 0);
}

// XOR with the same colour twice gives back the old value, provided that both passes touch the
// same pixels equally often. That needs clipping, line pattern and pen position to be the same in
// the second pass.
TEST_F(Raster, XorTwiceRestores) {
  struct Case {
    const char* name;
    std::function<void()> draw;
  };
  const std::vector<Case> cases = {
      {"line", [] { grLine(10, 20, 300, 211); }},
      {"thick line",
       [] {
         grSetLineStyle(grSolidLine, 0, grThickWidth);
         grLine(10, 20, 300, 211);
       }},
      {"rectangle", [] { grRectangle(40, 30, 200, 120); }},
      {"thin rectangles",
       [] {
         // Opposite sides coincide in the first two shapes, and in the third they leave no
         // interior.
         grRectangle(40, 30, 40, 120);
         grRectangle(50, 30, 90, 30);
         grRectangle(60, 60, 61, 61);
       }},
      {"closed poly", [] { grDrawPoly({{10, 10}, {100, 10}, {60, 80}, {10, 10}}); }},
      {"open poly", [] { grDrawPoly({{10, 10}, {100, 10}, {60, 80}, {100, 140}}); }},
      {"line to", [] {
         // The pen is placed inside the case, because grLineTo and grLineRel start from wherever
         // the first pass left it.
         grMoveTo(5, 5);
         grLineTo(50, 5);
         grLineRel(0, 50);
       }},
      {"circle", [] { grCircle(320, 240, 100); }},
      {"user line", [] {
         grSetLineStyle(grUserLine, 0xA5F0, grNormalWidth);
         grRectangle(100, 100, 400, 300);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(grInit(grDetect, 0, ""), grOk);
    paintNoise();
    std::vector<std::uint8_t> before = grScreen().pixels;
    grSetWriteMode(grXorPut);
    grSetColour(11);
    c.draw();
    // Without this a case that draws nothing would pass.
    EXPECT_NE(grScreen().pixels, before);
    grSetColour(11);
    c.draw();
    EXPECT_EQ(grScreen().pixels, before);
  }
}

// A pixel drawn twice in XOR mode vanishes, so the counts reveal overlaps. The rectangle has 2 *
// 11 + 2 * 4 = 30 outline pixels and would show 26 if its corners were hit twice; the closed
// square has 4 * 10 = 40.
TEST_F(Raster, XorRectangleDrawsEveryOutlinePixelOnce) {
  grSetWriteMode(grXorPut);
  grSetColour(15);
  grRectangle(10, 10, 20, 15);
  EXPECT_EQ(countColour({0, 0, 639, 479}, 15), 30);
  grDrawPoly({{100, 100}, {110, 100}, {110, 110}, {100, 110}, {100, 100}});
  EXPECT_EQ(countColour({100, 100, 110, 110}, 15), 40);
}

TEST(RasterImages, RoundTripInEveryDepth) {
  const int modes[][2] = {{grDetect, 0}, {grCgaDriver, 0}, {grCgaDriver, 4}};
  for (const auto& m : modes) {
    SCOPED_TRACE("driver " + std::to_string(m[0]) + " mode " + std::to_string(m[1]));
    ASSERT_EQ(grInit(m[0], m[1], ""), grOk);
    paintNoise();
    // An origin off zero makes a mix-up of viewport and screen coordinates in the image calls
    // show.
    grSetViewport(3, 5, grMaxX(), grMaxY(), true);
    std::vector<std::uint8_t> image;
    grGetImage(7, 9, 7 + 12, 9 + 20, image);  // 13 wide: rows end inside a byte
    // With 16 colours a row of 13 pixels takes 7 bytes, so the 21 rows and the 4 leading bytes
    // make 151.
    ASSERT_EQ(image.size(), grImageSize(7, 9, 19, 29));
    std::vector<int> original;
    for (int y = 9; y <= 29; ++y)
      for (int x = 7; x <= 19; ++x) original.push_back(grGetPixel(x, y));
    // Clears the source, so that the copy is compared with the saved values on blank ground.
    grClearViewport();
    grPutImage(101, 50, image, grCopyPut);
    std::vector<int> copied;
    for (int y = 50; y <= 70; ++y)
      for (int x = 101; x <= 113; ++x) copied.push_back(grGetPixel(x, y));
    EXPECT_EQ(copied, original);
    // Neighbours to the left, to the right and below stay blank, so the padding at the end of a
    // row isn't drawn.
    EXPECT_EQ(grGetPixel(100, 50), 0);
    EXPECT_EQ(grGetPixel(114, 50), 0);
    EXPECT_EQ(grGetPixel(101, 71), 0);
    // XOR onto itself clears, XOR again restores.
    grPutImage(101, 50, image, grXorPut);
    // The box is in screen coordinates: (101, 50) plus the viewport's origin (3, 5).
    EXPECT_EQ(countColour({104, 55, 116, 75}, 0), 13 * 21);
    grPutImage(101, 50, image, grXorPut);
    copied.clear();
    for (int y = 50; y <= 70; ++y)
      for (int x = 101; x <= 113; ++x) copied.push_back(grGetPixel(x, y));
    EXPECT_EQ(copied, original);
  }
  grClose();
}

TEST(RasterImages, SizeFollowsTheDepth) {
  ASSERT_EQ(grInit(grDetect, 0, ""), grOk);
  // Four leading bytes, then rows rounded up to whole bytes. Ten pixels take 5 bytes at 4 bits, 3
  // at 2 bits and 2 at 1 bit.
  EXPECT_EQ(grImageSize(0, 0, 9, 9), 4u + 10 * 5);
  EXPECT_EQ(grImageSize(0, 0, 639, 479), 4u + 480 * 320);
  // The corners may come in either order.
  EXPECT_EQ(grImageSize(9, 9, 0, 0), grImageSize(0, 0, 9, 9));
  ASSERT_EQ(grInit(grCgaDriver, 0, ""), grOk);
  EXPECT_EQ(grImageSize(0, 0, 9, 9), 4u + 10 * 3);
  ASSERT_EQ(grInit(grMcgaDriver, 5, ""), grOk);
  EXPECT_EQ(grImageSize(0, 0, 9, 9), 4u + 10 * 2);
  // A truncated or empty buffer draws nothing rather than reading past its end.
  std::vector<std::uint8_t> image;
  grSetColour(1);
  grBar(0, 0, 9, 9);
  grGetImage(0, 0, 9, 9, image);
  // One byte short is enough for the image to be refused as a whole, not drawn up to where the
  // data ends.
  image.resize(image.size() - 1);
  grPutImage(100, 100, image, grCopyPut);
  grPutImage(100, 100, {}, grCopyPut);
  EXPECT_EQ(grGetPixel(100, 100), 0);
  grClose();
}

// The dividing line at column 150 leaves two rooms of 49 by 49. The fill starts in the left one,
// must cover it including the small rectangle, and must leave the right one blank.
TEST_F(Raster, FloodFillStopsAtTheBorder) {
  grSetColour(15);
  grRectangle(100, 100, 200, 150);
  grLine(150, 100, 150, 150);  // splits the box in two
  grSetColour(3);
  grRectangle(120, 110, 130, 120);  // not the border colour: filled over
  grSetFillStyle(grSolidFill, 4);
  grFloodFill(110, 105, 15);
  EXPECT_EQ(countColour({101, 101, 149, 149}, 4), 49 * 49);
  EXPECT_EQ(countColour({151, 101, 199, 149}, 0), 49 * 49);
  // The rows above the box show whether the fill has leaked.
  EXPECT_EQ(countColour({0, 0, 639, 99}, 0), 640 * 100);
  // Starting on the border does nothing.
  grFloodFill(100, 120, 15);
  EXPECT_EQ(countColour({151, 101, 199, 149}, 0), 49 * 49);
}

TEST_F(Raster, FloodFillWithAPatternOfTheBorderColourEnds) {
  // Filled pixels of the border colour must not stop or restart the fill.
  grSetColour(15);
  grRectangle(10, 10, 50, 40);
  const std::uint8_t checker[8] = {170, 85, 170, 85, 170, 85, 170, 85};
  grSetFillPattern(checker, 15);
  grFloodFill(30, 25, 15);
  // The area is 39 by 29, or 1131 pixels. The pattern lights pixels with an even x + y, as at (11,
  // 11), so the lit ones are the larger half: 565 + 1.
  EXPECT_EQ(countColour({11, 11, 49, 39}, 15), 39 * 29 / 2 + 1);
  EXPECT_EQ(countColour({51, 0, 639, 479}, 0), 589 * 480);
}

TEST_F(Raster, FloodFillInsideATriangle) {
  // The shape of the text window's scroll arrows.
  int a = 300, b = 108;
  grSetColour(0);
  grSetFillStyle(grSolidFill, 7);
  grBar(a - 5, b - 10, a + 10, b + 3);
  grSetColour(0);
  // The triangle has its corners at (300, 107), (306, 108) and (303, 102), and the fill starts
  // inside at (302, 105).
  grDrawPoly({{a, b - 1}, {a + 6, b}, {a + 3, b - 6}, {a, b - 1}});
  grSetFillStyle(grSolidFill, 12);
  grFloodFill(a + 2, b - 3, 0);
  EXPECT_GT(countColour({a, b - 6, a + 6, b}, 12), 4);
  // These rows, 98 to 101, lie above the tip, so colour 12 here would mean that the fill had got
  // out through the narrow corner.
  EXPECT_EQ(countColour({a - 5, b - 10, a + 10, b - 7}, 12), 0);
  EXPECT_EQ(grGetPixel(a - 1, b - 1), 7);
}

// Byte 170 serves the even screen rows and its high bit the even columns. The viewport's corner
// (33, 17) has an even sum and is therefore lit, though both its coordinates are odd.
TEST_F(Raster, FillPatterns) {
  const std::uint8_t checker[8] = {170, 85, 170, 85, 170, 85, 170, 85};
  // An odd viewport origin: patterns keep to the screen's grid.
  grSetViewport(33, 17, 400, 300, true);
  grSetFillPattern(checker, 9);
  grBar(0, 0, 15, 15);
  for (int y = 17; y < 33; ++y)
    for (int x = 33; x < 49; ++x) ASSERT_EQ(pixel(x, y), (x + y) % 2 == 0 ? 9 : 0) << x << "," << y;
  grSetFillStyle(grSolidFill, 9);
  grBar(20, 0, 27, 7);
  EXPECT_EQ(countColour({53, 17, 60, 24}, 9), 64);
  grSetFillStyle(grEmptyFill, 9);
  grBar(20, 0, 23, 7);
  // An empty fill still paints: these pixels were colour 9 and must become 0.
  EXPECT_EQ(countColour({53, 17, 56, 24}, 0), 32);
  // The heavy cross-hatch repeats every 8 pixels and mixes both colours.
  grSetFillStyle(grHeavyCrossHatch, 3);
  grBar(40, 0, 71, 31);
  int lit = countColour({73, 17, 80, 24}, 3);
  EXPECT_GT(lit, 8);
  EXPECT_LT(lit, 56);
  for (int y = 17; y < 25; ++y)
    for (int x = 73; x < 81; ++x) ASSERT_EQ(pixel(x, y), pixel(x + 8, y + 16));
  // Every hatch differs from the others.
  std::vector<std::vector<int>> seen;
  // Every style is drawn on the same 8 by 8 screen cell, so tiles differ by pattern and not by
  // phase, and each is compared with those before it.
  for (int style = grEmptyFill; style <= 11; ++style) {
    grSetFillStyle(style, 1);
    grBar(100, 0, 107, 7);
    std::vector<int> tile;
    for (int y = 17; y < 25; ++y)
      for (int x = 133; x < 141; ++x) tile.push_back(pixel(x, y));
    for (const auto& other : seen) EXPECT_NE(tile, other) << "style " << style;
    seen.push_back(tile);
  }
}

// A line pattern has 16 bits and starts with the high bit at the first point. So 0x8000 lights
// columns 0 and 16 of a line of 32 pixels.
TEST_F(Raster, LineStyles) {
  grSetColour(15);
  grSetLineStyle(grDottedLine, 0, grNormalWidth);
  grLine(0, 0, 31, 0);
  int dotted = countColour({0, 0, 31, 0}, 15);
  EXPECT_EQ(dotted, 16);
  grSetLineStyle(grUserLine, 0x8000, grNormalWidth);
  grLine(0, 10, 31, 10);
  EXPECT_EQ(countColour({0, 10, 31, 10}, 15), 2);
  EXPECT_EQ(pixel(0, 10), 15);
  EXPECT_EQ(pixel(16, 10), 15);
  grSetLineStyle(grSolidLine, 0, grThickWidth);
  grLine(0, 20, 9, 20);
  // A thick line is three pixels wide, centred on the given one: 10 * 3 for a horizontal line and
  // the same for the vertical one below.
  EXPECT_EQ(countColour({0, 19, 9, 21}, 15), 30);
  grLine(50, 20, 50, 29);
  EXPECT_EQ(countColour({49, 20, 51, 29}, 15), 30);
}

// The pen is kept in viewport coordinates, and setting a viewport puts it back at 0.
TEST_F(Raster, PenPosition) {
  grSetViewport(10, 10, 200, 200, true);
  EXPECT_EQ(grGetX(), 0);
  grMoveTo(5, 6);
  grMoveRel(2, 3);
  EXPECT_EQ(grGetX(), 7);
  EXPECT_EQ(grGetY(), 9);
  grSetColour(4);
  grLineTo(20, 9);
  grLineRel(0, 5);
  EXPECT_EQ(grGetX(), 20);
  EXPECT_EQ(grGetY(), 14);
  // From 7 to 20 are 14 pixels, at columns 17 to 30 on the screen. The line down shares the
  // corner, so it counts 6 for a move of 5.
  EXPECT_EQ(countColour({17, 19, 30, 19}, 4), 14);
  EXPECT_EQ(countColour({30, 19, 30, 24}, 4), 6);
  grOutText("ab");
  // Left-justified text moves the pen by its width, 20 + 16 = 36. Centred text must leave it
  // there.
  EXPECT_EQ(grGetX(), 36);
  grSetTextJustify(grCentreText, grTopText);
  grOutText("ab");
  EXPECT_EQ(grGetX(), 36);
  grSetViewport(0, 0, 639, 479, true);
  EXPECT_EQ(grGetX(), 0);
}

// The radius is in horizontal pixels, so the width is 2 * 50 + 1 in both modes. The height is
// scaled by the aspect: 50 * 8333 / 10000 rounds to 42 on the 320 by 200 screen, which gives 85
// rows.
TEST_F(Raster, CircleFollowsTheAspectRatio) {
  grSetColour(15);
  grCircle(320, 240, 50);
  Box b = drawnBox();
  EXPECT_EQ(b.x2 - b.x1 + 1, 101);
  EXPECT_EQ(b.y2 - b.y1 + 1, 101);
  EXPECT_EQ(b.x1, 270);
  EXPECT_EQ(b.y1, 190);
  // The outline has no gaps: every row and column of it is drawn.
  for (int y = b.y1; y <= b.y2; ++y) EXPECT_GT(countColour({b.x1, y, b.x2, y}, 15), 0);
  // The new mode starts blank, so drawnBox doesn't see the first circle.
  ASSERT_EQ(grInit(grCgaDriver, 0, ""), grOk);
  grSetColour(3);
  grCircle(160, 100, 50);
  b = drawnBox();
  EXPECT_EQ(b.x2 - b.x1 + 1, 101);
  EXPECT_EQ(b.y2 - b.y1 + 1, 2 * 42 + 1);
}

TEST_F(Raster, FillPolyFillsAndOutlines) {
  grSetColour(15);
  grSetFillStyle(grSolidFill, 0);
  // The pointer arrow: outlined white, filled black, on a grey ground.
  grSetFillStyle(grSolidFill, 7);
  grBar(0, 0, 20, 20);
  grSetFillStyle(grSolidFill, 0);
  grFillPoly({{5, 5}, {13, 5}, {11, 7}, {13, 9}, {9, 13}, {7, 11}, {5, 13}});
  EXPECT_EQ(pixel(5, 5), 15);
  EXPECT_EQ(pixel(13, 5), 15);
  EXPECT_EQ(pixel(5, 13), 15);
  EXPECT_EQ(pixel(7, 7), 0);
  EXPECT_EQ(pixel(6, 10), 0);
  EXPECT_EQ(pixel(14, 5), 7);
  EXPECT_EQ(pixel(4, 9), 7);
  // The arrow ends at row 13, so the 7 rows of ground below it must be intact.
  EXPECT_EQ(countColour({0, 14, 20, 20}, 7), 21 * 7);
  // A concave shape leaves its notch alone.
  grSetFillStyle(grSolidFill, 2);
  // The corner at (120, 110) cuts up into the shape from below, which puts (120, 130) outside
  // although its row has filled parts on both sides.
  grFillPoly({{100, 100}, {140, 100}, {140, 140}, {120, 110}, {100, 140}});
  EXPECT_EQ(pixel(120, 130), 0);
  EXPECT_EQ(pixel(105, 105), 2);
  EXPECT_EQ(pixel(135, 125), 2);
}

struct TextCase {
  int font, size;
  std::string text;
  int width, height;
};

TEST_F(Raster, TextWidthAndHeight) {
  // The default font advances 8 pixels a character and scales with the size, so 7 characters take
  // 56 and then 112. The small font is proportional: 2 for an "i" and 6 for an "M" or "W" at size
  // 4. A code without a printable character still advances, by 5.
  const TextCase cases[] = {
      {grDefaultFont, 1, "", 0, 8},         {grDefaultFont, 1, "Analyze", 56, 8},
      {grDefaultFont, 2, "Analyze", 112, 16}, {grSmallFont, 4, "iii", 6, 8},
      {grSmallFont, 4, "MW", 12, 8},        {grSmallFont, 8, "MW", 24, 16},
      {grSmallFont, 4, "\x01", 5, 8},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    grSetTextStyle(c.font, 0, c.size);
    EXPECT_EQ(grTextWidth(c.text), c.width);
    EXPECT_EQ(grTextHeight(c.text), c.height);
  }
  // At the text window's size every printable character advances 2..6 pixels.
  grSetTextStyle(grSmallFont, 0, 4);
  for (int c = 32; c <= 126; ++c) {
    int w = grTextWidth(std::string(1, static_cast<char>(c)));
    EXPECT_GE(w, 2) << c;
    EXPECT_LE(w, 6) << c;
  }
}

// The text is 32 pixels wide, so centring starts it 16 to the left and right justification 32,
// plus the blank first column: 300 - 16 + 1 = 285 and 300 - 32 + 1 = 269. Middle moves it up 4
// rows and bottom 7, which puts the last drawn row at 199.
TEST_F(Raster, TextJustification) {
  struct Case {
    int horizontal, vertical;
    int left, top;  // of the drawn pixels of "HHHH" at (300, 200)
  };
  // An 'H' covers columns 1..5 and rows 0..6 of its cell.
  const Case cases[] = {
      {grLeftText, grTopText, 301, 200},     {grCentreText, grTopText, 285, 200},
      {grRightText, grTopText, 269, 200},    {grLeftText, grBottomText, 301, 193},
      {grCentreText, grMiddleText, 285, 196}, {grRightText, grBottomText, 269, 193},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.horizontal) + "/" + std::to_string(c.vertical));
    ASSERT_EQ(grInit(grDetect, 0, ""), grOk);
    grSetColour(15);
    grSetTextJustify(c.horizontal, c.vertical);
    grOutTextXY(300, 200, "HHHH");
    Box b = drawnBox();
    EXPECT_EQ(b.x1, c.left);
    EXPECT_EQ(b.y1, c.top);
    // The last letter starts 3 * 8 further on and spans 4 more columns from its first to its last.
    EXPECT_EQ(b.x2 - b.x1, 3 * 8 + 4);
    EXPECT_EQ(b.y2 - b.y1, 6);
  }
}

TEST_F(Raster, EveryPrintableCharacterHasAGlyph) {
  grSetColour(15);
  for (int font : {grDefaultFont, grSmallFont}) {
    grSetTextStyle(font, 0, font == grSmallFont ? 4 : 1);
    // Starts at 33, because a space has no pixels to find.
    for (int c = 33; c <= 126; ++c) {
      grClearViewport();
      grOutTextXY(10, 10, std::string(1, static_cast<char>(c)));
      Box b = drawnBox();
      // An empty drawing leaves the box inverted, and its limits would mean nothing in the checks
      // below.
      ASSERT_LE(b.x1, b.x2) << "no pixels for " << static_cast<char>(c);
      // The glyph stays in its line: 8 pixels at both fonts' sizes here.
      EXPECT_GE(b.y1, 10) << static_cast<char>(c);
      EXPECT_LE(b.y2, 18) << static_cast<char>(c);
    }
  }
}

TEST_F(Raster, ClearViewportAndInactiveCalls) {
  grSetFillStyle(grSolidFill, 6);
  grBar(0, 0, 639, 479);
  grSetViewport(10, 10, 19, 19, true);
  grMoveTo(3, 3);
  grClearViewport();
  // Clearing the viewport also takes the pen back to the origin.
  EXPECT_EQ(grGetX(), 0);
  EXPECT_EQ(countColour({10, 10, 19, 19}, 0), 100);
  // The ground outside the 10 by 10 viewport must survive.
  EXPECT_EQ(countColour({0, 0, 639, 479}, 6), 640 * 480 - 100);
  grClose();
  // Drawing without graphics is harmless.
  grBar(0, 0, 10, 10);
  grFloodFill(1, 1, 2);
  EXPECT_EQ(grGetPixel(0, 0), 0);
  EXPECT_FALSE(grWritePng("/tmp/kolp_never_written.png"));
}

}  // namespace

namespace {

// Far-off coordinates (a zoomed plot, a runaway value) draw their visible
// part, at the cost of the screen only, and never overflow.
TEST_F(Raster, FarOffCoordinates) {
  const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
  grSetColour(15);
  grLine(small, 100, big, 100);
  // The row must be complete, so clipping may not lose a pixel at either edge of the screen.
  EXPECT_EQ(countColour({0, 100, 639, 100}, 15), 640);
  // The extent of these lines exceeds the range of int, so a difference of their ends taken in int
  // would overflow. Here it is enough that the calls return.
  grLine(small, small, big, big);
  grLine(big, small, small, big);
  grRectangle(small, small, big, big);
  grSetFillStyle(grSolidFill, 2);
  grBar(small, 200, big, 201);
  EXPECT_EQ(countColour({0, 200, 639, 201}, 2), 1280);
  grFillPoly({{-2000000000, 300}, {2000000000, 300}, {0, 2000000000}});
  // The top side on row 300 is outlined in colour 15, so the fill is counted from row 301: 179
  // rows. The slanting sides are far off the screen there.
  EXPECT_EQ(countColour({0, 301, 639, 479}, 2), 640 * 179);
  grCircle(320, 1000240, 1000000);
  // The top of the circle is at 1000240 - 1000000 = 240, straight above its centre.
  EXPECT_EQ(pixel(320, 240), 15);
  grCircle(big, big, big);
  grOutTextXY(big - 3, small, "far");
  grSetTextJustify(grRightText, grBottomText);
  grOutTextXY(small, small, "far");
  grSetTextJustify(grCentreText, grMiddleText);
  grOutTextXY(big, big, "far");
  // The width is capped at 4096 pixels, so this one row takes 2048 bytes at two pixels a byte.
  EXPECT_EQ(grImageSize(small, 0, big, 0), 4u + 4096 / 2);
  // A long styled line keeps the pattern's phase from its real first point.
  grClearViewport();
  grSetLineStyle(grDottedLine, 0, grNormalWidth);
  // The two starts are 999984 pixels apart, which is 62499 * 16. The 16-bit pattern is then in the
  // same phase on both rows, provided that clipping carries on from the real first point and
  // doesn't restart at column 0.
  grLine(-1000001, 50, 639, 50);
  grLine(-17, 51, 639, 51);
  for (int x = 0; x < 640; ++x) ASSERT_EQ(pixel(x, 50), pixel(x, 51)) << x;
  EXPECT_EQ(countColour({0, 50, 639, 50}, 15), 320);
}

}  // namespace
