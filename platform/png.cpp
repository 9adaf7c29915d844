// PNG snapshots of the screen, palette colours at 8 bits per pixel.
#include <png.h>

#include <cstdio>
#include <memory>

#include "platform/graphics.h"

namespace {
// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng hands over its output piece by piece; the I/O pointer is the string given to
// png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// Needed because libpng replaces a null flush callback with its default, which treats the I/O
// pointer as a FILE.
void flushNothing(png_structp) {}
}  // namespace

bool Raster::grPngImage(std::string& bytes) const {
  bytes.clear();
  const Screen& screen = grScreen();
  if (!grActive() || screen.width <= 0 || screen.height <= 0) return false;

  int colours = grMaxColour() + 1;
  std::vector<png_color> palette(static_cast<std::size_t>(colours));
  for (int c = 0; c < colours; ++c) {
    std::uint32_t rgb = grPaletteRgb(c);
    // The casts keep the low byte: 0x123456 splits into 0x12, 0x34 and 0x56.
    palette[static_cast<std::size_t>(c)] = {static_cast<png_byte>(rgb >> 16),
                                            static_cast<png_byte>(rgb >> 8), static_cast<png_byte>(rgb)};
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(screen.height));
  // Rows point into the screen's own pixels, one byte each, so these must stay in place until
  // png_write_png returns.
  for (int y = 0; y < screen.height; ++y)
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(
        screen.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(screen.width));

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // A libpng error in the calls below jumps back here; bytes may then hold a partial image.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &bytes, appendBytes, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(screen.width), static_cast<png_uint_32>(screen.height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette.data(), colours);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool Raster::grWritePng(const std::string& path) const {
  std::string bytes;
  // Encoding finishes before fopen truncates the file, so a failed encoding leaves an existing
  // file untouched.
  if (!grPngImage(bytes)) return false;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  // The flush brings late write errors into the result, since FileCloser drops what fclose
  // returns.
  return std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() && std::fflush(file.get()) == 0;
}
