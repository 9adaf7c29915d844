// One whole-screen drawing of the fonts, fills, line styles and shapes,
// compared with a recorded PNG, so that a change of any glyph or pattern is
// seen. KOLP_RECORD=1 rewrites the recording on purpose; a mismatch leaves
// the drawing as platform_drawing_actual_PROGRAM.png in the working
// directory.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/build.h"
#include "platform/graphics.h"
#include "tests/unit/raster_calls.h"

namespace {

const std::string goldenPath = std::string(KOLP_SOURCE_DIR) + "/tests/unit/golden/platform_drawing.png";

// Decodes a PNG to three bytes a pixel whatever its stored form, so that two files compare as
// plain colours. A failure gives an empty vector and leaves width and height as the caller set
// them.
std::vector<png_byte> readRgb(const std::string& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // Has to be set between the two read calls, since both PNG_IMAGE_SIZE and the decoder go by it.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return buffer;
}

// The order is part of the picture: colours, styles and justification persist from step to step,
// and later shapes cover earlier ones. A change here calls for a new recording.
void drawSampler() {
  grSetFillStyle(grHeavyCrossHatch, 3);
  grBar(0, 0, 639, 479);
  for (int style = grEmptyFill; style <= grUserFill; ++style) {
    if (style == grUserFill) {
      const std::uint8_t checker[8] = {170, 85, 170, 85, 170, 85, 170, 85};
      grSetFillPattern(checker, 14);
    } else {
      grSetFillStyle(style, 14);
    }
    grSetColour(15);
    grBar(8 + style * 48, 8, 48 + style * 48, 40);
    grRectangle(8 + style * 48, 8, 48 + style * 48, 40);
  }
  std::string ascii;
  for (int c = 32; c <= 126; ++c) ascii += static_cast<char>(c);
  grSetFillStyle(grSolidFill, 0);
  grBar(8, 48, 631, 120);
  grSetColour(15);
  // At 8 pixels each the 95 characters would need 760 pixels; 64 of them take 512 and fit, and the
  // other 31 go on the next row.
  grOutTextXY(12, 52, ascii.substr(0, 64));
  grOutTextXY(12, 62, ascii.substr(64));
  grSetTextStyle(grSmallFont, 0, 4);
  grOutTextXY(12, 76, ascii.substr(0, 64));
  grOutTextXY(12, 84, ascii.substr(64));
  grSetTextStyle(grSmallFont, 0, 8);
  grOutTextXY(12, 96, "Frequency Response 1.25E+0003");
  grSetTextStyle(grDefaultFont, 0, 1);
  for (int c = 0; c < 16; ++c) {
    grSetFillStyle(grSolidFill, c);
    // The swatches are 37 wide at a step of 39, so the last one runs from 593 to 629 and stays on
    // the screen.
    grBar(8 + c * 39, 128, 44 + c * 39, 150);
  }
  const int styles[] = {grSolidLine, grDottedLine, grCentreLine, grDashedLine, grUserLine};
  for (int i = 0; i < 5; ++i) {
    grSetColour(10 + i);
    grSetLineStyle(styles[i], 0xE4E4, grNormalWidth);
    grLine(8, 160 + i * 8, 300, 160 + i * 8);
    grSetLineStyle(styles[i], 0xE4E4, grThickWidth);
    grLine(320, 160 + i * 8, 631, 200 + i * 8);
  }
  // Without this the circle and the outlines below would take on the last thick user style.
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  grSetColour(14);
  grCircle(100, 300, 60);
  grSetFillStyle(grSolidFill, 4);
  // The border must be the circle's own colour 14, or the fill would run past the outline.
  grFloodFill(100, 300, 14);
  grSetColour(15);
  grSetFillStyle(grSolidFill, 0);
  grFillPoly({{200, 260}, {208, 260}, {206, 262}, {208, 264}, {204, 268}, {202, 266}, {200, 268}});
  grSetFillStyle(grLightSlashFill, 13);
  grFillPoly({{260, 250}, {380, 240}, {420, 350}, {330, 310}, {280, 360}});
  grSetViewport(450, 240, 600, 360, true);
  grSetColour(11);
  grRectangle(0, 0, 150, 120);
  // Radius 90 around (75, 60) goes 15 pixels past the sides and 30 past top and bottom, so the
  // viewport has to cut it.
  grCircle(75, 60, 90);
  grSetTextJustify(grCentreText, grMiddleText);
  grOutTextXY(75, 60, "clipped");
  grSetViewport(0, 0, 639, 479, true);
  grSetWriteMode(grXorPut);
  grRectangle(20, 380, 620, 460);
  grSetWriteMode(grCopyPut);
  grSetTextJustify(grRightText, grBottomText);
  grOutTextXY(616, 456, "right, bottom");
}

TEST(PlatformGolden, SamplerDrawing) {
  ASSERT_EQ(grInit(grDetect, 0, ""), grOk);
  drawSampler();
  const char* record = std::getenv("KOLP_RECORD");
  // Recording ends in a skip, so a run that compared nothing doesn't count as a pass.
  if (record != nullptr && std::string(record) == "1") {
    ASSERT_TRUE(grWritePng(goldenPath));
    grClose();
    GTEST_SKIP() << "recorded " << goldenPath;
  }
  // One file per program: the three test programs run side by side.
  const std::string actualPath = std::string("platform_drawing_actual_") + programName + ".png";
  ASSERT_TRUE(grWritePng(actualPath));
  grClose();
  int ew = 0, eh = 0, aw = 0, ah = 0;
  std::vector<png_byte> expected = readRgb(goldenPath, ew, eh);
  std::vector<png_byte> actual = readRgb(actualPath, aw, ah);
  ASSERT_FALSE(expected.empty()) << "no recording at " << goldenPath;
  // The sizes must agree before the loop, which indexes both buffers with the same i. A drawing
  // that can't be read leaves aw at 0 and stops here too.
  ASSERT_EQ(aw, ew);
  ASSERT_EQ(ah, eh);
  int differing = 0;
  // A pixel counts once, however many of its three channels differ.
  for (std::size_t i = 0; i < expected.size(); i += 3)
    differing += expected[i] != actual[i] || expected[i + 1] != actual[i + 1] || expected[i + 2] != actual[i + 2];
  EXPECT_EQ(differing, 0) << "pixels differ; see " << actualPath;
  if (differing == 0) std::remove(actualPath.c_str());
}

}  // namespace
