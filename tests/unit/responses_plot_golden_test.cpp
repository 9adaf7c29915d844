// Whole screens of the frequency response plot compared with golden images:
// curves with a reference and the cursor, deviations, and the output
// spectrum drawn over the response. KOLP_RECORD=1 rewrites the images (look
// at them before committing).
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

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

bool readPng(const fs::path& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// Runs the script beside a copy of the example netlist (so that the title
// names it the same everywhere), snapshots the screen and compares it with
// tests/golden/NAME.png.
void expectPlot(const std::string& name, const std::string& netlist, const std::string& script) {
  const fs::path where = fs::temp_directory_path() / ("kolp-plot-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(where);
  fs::create_directories(where);
  fs::copy_file(fs::path(KOLP_SOURCE_DIR) / "examples" / netlist, where / netlist);
  const ProgramRun run = runProgram(script + "snapshot screen.png\n", "", where.string());
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const fs::path actual = where / "screen.png";
  const fs::path golden = fs::path(KOLP_SOURCE_DIR) / "tests" / "golden" / (name + ".png");
  const char* record = std::getenv("KOLP_RECORD");
  if (record != nullptr && std::string(record) == "1") {
    fs::copy_file(actual, golden, fs::copy_options::overwrite_existing);
    fs::remove_all(where);
    return;
  }
  Picture want, got;
  ASSERT_TRUE(readPng(golden, want)) << "no golden image " << golden;
  ASSERT_TRUE(readPng(actual, got));
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  for (std::size_t i = 0; i < want.rgb.size(); ++i) {
    if (got.rgb[i] != want.rgb[i]) {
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

const std::string readBiquad =
    "set \"Netlist File\" \"Filename\" biquad.net\n"
    "set \"Netlist File\" \"Number of phases\" 2\n"
    "press \"Netlist File\" \"Read\"\n"
    "set \"Analysis and Sampling Parameters\" \"Output node for sensitivity\" 9\n"
    "press \"Analysis and Sampling Parameters\" \"Analyze\"\n";

TEST(FrequencyPlotScreens, CurvesReferenceAndCursor) {
  expectPlot("responses_plot_reference", "biquad.net",
             readBiquad +
                 "set \"Numerator Parameters\" \"Output node\" 5\n"
                 "press \"Frequency Response Parameters\" \"Plot\"\n"
                 "plotmenu \"Frequency Response\" \"save as reference\"\n"
                 "set \"Numerator Parameters\" \"Output node\" 9\n"
                 "press \"Frequency Response Parameters\" \"Plot\"\n"
                 "pointer 300 300\n"
                 "click 200 300 middle\n");
}

TEST(FrequencyPlotScreens, DeviationsAroundTheCurves) {
  expectPlot("responses_plot_deviations", "three_phase.net",
             "set \"Netlist File\" \"Filename\" three_phase.net\n"
             "set \"Netlist File\" \"Number of phases\" 3\n"
             "press \"Netlist File\" \"Read\"\n"
             "set \"Analysis and Sampling Parameters\" \"Output node for sensitivity\" 5\n"
             "press \"Analysis and Sampling Parameters\" \"Analyze\"\n"
             "set \"Numerator Parameters\" \"Output node\" 5\n"
             "choose \"Sensitivity Analysis Parameters\" \"Do sensitivity analysis\" \"yes\"\n"
             "set \"Sensitivity Analysis Parameters\" \"Variability\" 1\n"
             "set \"Frequency Response Parameters\" \"Minimum gain\" -20\n"
             "press \"Frequency Response Parameters\" \"Plot\"\n"
             "pointer 300 300\n"
             "click 200 300 middle\n");
}

TEST(FrequencyPlotScreens, SpectrumOverTheResponse) {
  expectPlot("responses_plot_spectrum", "biquad.net",
             readBiquad +
                 "set \"Numerator Parameters\" \"Output node\" 9\n"
                 "choose \"Frequency Response Parameters\" \"Frequency unit\" \"Hertz\"\n"
                 "set \"Frequency Response Parameters\" \"Minimum frequency\" 0.01\n"
                 "set \"Frequency Response Parameters\" \"Maximum frequency\" 3\n"
                 "set \"Spectrum Parameters\" \"Input frequency\" 0.1\n"
                 "press \"Spectrum Parameters\" \"Plot\"\n");
}

}  // namespace
