/*
 * Draws known colours, writes the screen to a PNG file and decodes it again with libpng to compare
 * size and colours. The file must also be stored with a palette. Writing has to fail for a path
 * that can't be created and when graphics is closed.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "tests/unit/raster_calls.h"

namespace {

struct Decoded {
  int width = 0, height = 0;
  bool paletted = false;
  std::vector<std::uint32_t> rgb;
};

Decoded readPng(const std::string& path) {
  Decoded d;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return d;
  // Noted before the next line overwrites format to ask for RGB, which loses the stored form.
  d.paletted = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) return d;
  d.width = static_cast<int>(image.width);
  d.height = static_cast<int>(image.height);
  for (std::size_t i = 0; i + 2 < buffer.size(); i += 3)
    d.rgb.push_back(static_cast<std::uint32_t>(buffer[i] << 16 | buffer[i + 1] << 8 | buffer[i + 2]));
  return d;
}

// The process id keeps test programs that run side by side from using the same file.
std::string tempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()) + ".png"))
      .string();
}

TEST(PlatformPng, WrittenAndReadBackInPaletteColours) {
  const int modes[][2] = {{grDetect, 0}, {grCgaDriver, 0}, {grMcgaDriver, 5}};
  for (const auto& m : modes) {
    SCOPED_TRACE("driver " + std::to_string(m[0]) + " mode " + std::to_string(m[1]));
    ASSERT_EQ(grInit(m[0], m[1], ""), grOk);
    // Block c covers columns 10c to 10c + 9 of rows 0 to 9, and the check reads its middle: for
    // colour 3 at width 640 that is element 5 * 640 + 35 = 3235.
    for (int c = 0; c <= grMaxColour(); ++c) {
      grSetFillStyle(grSolidFill, c);
      grBar(c * 10, 0, c * 10 + 9, 9);
    }
    grPutPixel(grMaxX(), grMaxY(), grMaxColour());
    std::string path = tempPath("kolp_png");
    ASSERT_TRUE(grWritePng(path));
    Decoded d = readPng(path);
    std::filesystem::remove(path);
    // A failed read leaves the sizes at 0 and rgb empty, so it stops here, before the indexing
    // below.
    ASSERT_EQ(d.width, grMaxX() + 1);
    ASSERT_EQ(d.height, grMaxY() + 1);
    EXPECT_TRUE(d.paletted);
    for (int c = 0; c <= grMaxColour(); ++c)
      EXPECT_EQ(d.rgb[static_cast<std::size_t>(5 * d.width + c * 10 + 5)], grPaletteRgb(c)) << "colour " << c;
    EXPECT_EQ(d.rgb.back(), grPaletteRgb(grMaxColour()));
    // Row 20 lies below the blocks and shows the untouched ground.
    EXPECT_EQ(d.rgb[static_cast<std::size_t>(20 * d.width)], grPaletteRgb(0));
  }
  grClose();
}

TEST(PlatformPng, UnwritablePathFails) {
  ASSERT_EQ(grInit(grDetect, 0, ""), grOk);
  EXPECT_FALSE(grWritePng("/nonexistent-directory/x.png"));
  grClose();
  EXPECT_FALSE(grWritePng(tempPath("kolp_inactive")));
}

}  // namespace
