// Whole screens of the transient plot and of the sensitivity group canvas
// compared with golden images. KOLP_RECORD=1 rewrites the images (look at
// them before committing).
#include <gtest/gtest.h>
#include <png.h>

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

// Runs the script in a fresh directory holding a copy of the example
// netlist (so that the title names it without a path), snapshots the screen
// and compares it with tests/golden/NAME.png.
void expectScreen(const std::string& name, const std::string& netlist, const std::string& script) {
  const fs::path where = fs::temp_directory_path() / ("kolp-" + name + "-" + std::to_string(::getpid()));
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

// The biquad's step response saved as a reference, then its response to a
// sinusoid drawn beside it with the input, the cursor moved by ten samples.
TEST(TransientScreens, PlotWithReferenceInputAndCursor) {
  // The message log beside the plot shows the listings in the build's format.
  if (buildVariant != Variant::Kolp) GTEST_SKIP();
  expectScreen("transient_plot", "biquad.net",
               "set \"Netlist File\" \"Filename\" biquad.net\n"
               "press \"Netlist File\" \"Read\"\n"
               "press \"Analysis and Sampling Parameters\" \"Analyze\"\n"
               "set \"Numerator Parameters\" \"Output node\" 9\n"
               "set \"Transient Response Parameters\" \"Minimum voltage\" -2\n"
               "set \"Transient Response Parameters\" \"Maximum voltage\" 2\n"
               "transient\n"
               "plotmenu \"Transient Response\" \"save as reference\"\n"
               "choose \"Transient Response Parameters\" \"Input\" \"sinusoid\"\n"
               "set \"Transient Response Parameters\" \"Sin freq. (Hz)\" 0.02\n"
               "transient\n"
               "pointer 450 400\n"
               "key Right Right Right Right Right Right Right Right Right Right\n");
}

// Letters given with the keys and the left button, an element deselected
// with the right button.
TEST(TransientScreens, GroupCanvas) {
  expectScreen("transient_groups", "three_phase.net",
               "set \"Netlist File\" \"Filename\" three_phase.net\n"
               "set \"Netlist File\" \"Number of phases\" 3\n"
               "press \"Netlist File\" \"Read\"\n"
               "menu \"Main menu:\" \"sensitivity\"\n"
               "pointer 100 120\n"
               "key b\n"
               "click 70 68\n"
               "key c\n"
               "click 130 68\n"
               "click 10 80 right\n"
               "key *\n"
               "click 10 88\n"
               "key A\n");
}

}  // namespace
