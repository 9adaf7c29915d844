/*
 * Runs a script in a scratch directory and compares the resulting screen, byte by byte, with a
 * stored picture. The outcome is decided in a fixed order: a failed run is reported first, then
 * recording replaces the golden image, and only then are the two pictures read and compared. The
 * scratch directory is removed at the end, so a differing screen is copied out before that.
 */
#include "golden_screen.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>

#include "program_run.h"

namespace fs = std::filesystem;

bool readPng(const fs::path& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The format must be set before the buffer is sized: PNG_IMAGE_SIZE works from it, giving three
  // bytes a pixel here.
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

void expectGoldenScreen(const std::string& name, const std::string& script, const std::string& arguments,
                        const std::string& exampleNetlist) {
  // The process id keeps test programs running at the same time out of each other's directories.
  const fs::path where = fs::temp_directory_path() / ("kolp-golden-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(where);
  fs::create_directories(where);
  // A bare name is one of the examples; a path is taken from the source tree.
  if (!exampleNetlist.empty()) {
    const fs::path from = exampleNetlist.find('/') == std::string::npos
                              ? fs::path(KOLP_SOURCE_DIR) / "examples" / exampleNetlist
                              : fs::path(KOLP_SOURCE_DIR) / exampleNetlist;
    fs::copy_file(from, where / from.filename());
  }
  const ProgramRun run = runProgram(script + "snapshot screen.png\n", arguments, where.string());
  const fs::path actual = where / "screen.png";
  const fs::path golden = fs::path(KOLP_SOURCE_DIR) / "tests" / "golden" / (name + ".png");
  const char* record = std::getenv("KOLP_RECORD");
  Picture want, got;
  if (run.exitCode != 0) {
    ADD_FAILURE() << name << ": exit code " << run.exitCode << "\n" << run.out << run.err;
  } else if (record != nullptr && std::string(record) == "1") {
    // Recording comes before the golden image is read, so it can also create one that does not
    // exist yet.
    fs::copy_file(actual, golden, fs::copy_options::overwrite_existing);
  } else if (!readPng(golden, want)) {
    ADD_FAILURE() << "no golden image " << golden;
  } else if (!readPng(actual, got) || got.width != want.width || got.height != want.height) {
    ADD_FAILURE() << name << ": the screen is missing or of another size";
  } else {
    for (std::size_t i = 0; i < want.rgb.size(); ++i) {
      if (got.rgb[i] == want.rgb[i]) continue;
      // Three bytes make a pixel: in a picture 640 wide, byte 3847 belongs to pixel 1282, which is
      // (2, 2).
      const int pixel = static_cast<int>(i / 3);
      const fs::path kept = fs::current_path() / (name + "_actual.png");
      fs::copy_file(actual, kept, fs::copy_options::overwrite_existing);
      ADD_FAILURE() << name << ": pixel (" << pixel % want.width << ", " << pixel / want.width
                    << ") differs; the screen is in " << kept;
      break;
    }
  }
  fs::remove_all(where);
}
