// The poles-and-zeros plot of a real circuit on the whole screen, compared
// with tests/golden/roots_plot.png: frame, unit circle, crosses and circles,
// and the readout of the pole under the middle button with its box.
// KOLP_RECORD=1 rewrites the golden image (look at it before committing).
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/build.h"
#include "program_run.h"

namespace {
namespace fs = std::filesystem;

bool readRgb(const fs::path& path, int& width, int& height, std::vector<std::uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  rgb.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

TEST(RootsPlotScreen, BiquadPolesAndZerosWithAReadout) {
  // kolps rounds halves away from zero and writes shorter numbers.
  if (buildVariant == Variant::Kolps) GTEST_SKIP();
  const fs::path where = fs::temp_directory_path() / ("kolp-roots-plot-" + std::to_string(::getpid()));
  fs::remove_all(where);
  fs::create_directories(where);
  // A plain name, so that the title reads "KOLP - biquad N(9)".
  fs::copy_file(fs::path(KOLP_SOURCE_DIR) / "examples" / "biquad.net", where / "biquad.net");
  const std::string script =
      "set \"Netlist File\" \"Filename\" biquad.net\n"
      "press \"Netlist File\" \"Read\"\n"
      "set \"Analysis and Sampling Parameters\" \"Output node for sensitivity\" 9\n"
      "press \"Analysis and Sampling Parameters\" \"Analyze\"\n"
      "press \"Poles and Zeros Parameters\" \"Plot\"\n"
      // The pole near 0.994 + 0.049j lies at (177, 107) of the canvas.
      "click 182 369 middle\n"
      "snapshot screen.png\n";
  const ProgramRun run = runProgram(script, "", where.string());
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const fs::path actual = where / "screen.png";
  const fs::path golden = fs::path(KOLP_SOURCE_DIR) / "tests" / "golden" / "roots_plot.png";
  const char* record = std::getenv("KOLP_RECORD");
  if (record != nullptr && std::string(record) == "1") {
    fs::copy_file(actual, golden, fs::copy_options::overwrite_existing);
    fs::remove_all(where);
    return;
  }
  int wantWidth = 0, wantHeight = 0, gotWidth = 0, gotHeight = 0;
  std::vector<std::uint8_t> want, got;
  ASSERT_TRUE(readRgb(golden, wantWidth, wantHeight, want)) << "no golden image " << golden;
  ASSERT_TRUE(readRgb(actual, gotWidth, gotHeight, got));
  ASSERT_EQ(gotWidth, wantWidth);
  ASSERT_EQ(gotHeight, wantHeight);
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (got[i] != want[i]) {
      const int pixel = static_cast<int>(i / 3);
      const fs::path kept = fs::current_path() / "roots_plot_actual.png";
      fs::copy_file(actual, kept, fs::copy_options::overwrite_existing);
      ADD_FAILURE() << "pixel (" << pixel % wantWidth << ", " << pixel / wantWidth << ") differs; the screen is in "
                    << kept;
      break;
    }
  }
  fs::remove_all(where);
}

}  // namespace
