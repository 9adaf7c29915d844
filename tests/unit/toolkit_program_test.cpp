// The toolkit through the whole program: start-up screens compared with
// golden images, the keyboard-driven pointer, and small screens.
// KOLP_RECORD=1 rewrites the golden images (look at them before committing).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/session.h"
#include "engine/build.h"
#include "golden_screen.h"
#include "program_run.h"

namespace {
namespace fs = std::filesystem;

fs::path scratchDirectory(const std::string& name) {
  fs::path where = fs::temp_directory_path() / ("kolp-toolkit-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(where);
  fs::create_directories(where);
  return where;
}

// Runs the start-up with the arguments and compares the screen.
void expectScreen(const std::string& name, const std::string& arguments, const std::string& script = "") {
  expectGoldenScreen(name, script, arguments);
}

TEST(ToolkitScreens, StartUpInEachColourMode) {
  expectScreen("toolkit_startup_16", "examples/biquad.net");
  // 320 x 200 with 4 colours: the windows laid out for 640 x 480 are moved in.
  expectScreen("toolkit_startup_4", "examples/biquad.net 1 0");
  // 640 x 480 with 2 colours: checkerboard panels keep raised and sunken apart.
  expectScreen("toolkit_startup_2", "examples/biquad.net 2 5");
}

TEST(ToolkitScreens, MessagesAndAMenuOnTheScreen) {
  // The information lines name the program's build.
  if (buildVariant != Variant::Kolp) GTEST_SKIP();
  expectScreen("toolkit_menu", "", "menu \"Main menu:\" \"informations\"\nclick 100 30 right\n");
}

TEST(ToolkitScreens, SmallScreenWindowsAreMovedInside) {
  ProgramRun run = runProgram("menu \"Main menu:\" \"transient response\"\nstate windows\n", "x 1 0");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("\"Transient Response Parameters\" 0 55 319 144"), std::string::npos) << run.out;
  // The directory below "Netlist File" (23 + 55), shortened, not moved up behind it.
  EXPECT_NE(run.out.find("\"Directory\" 6 79 255 119"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"KOLP\" 0 0 319 199"), std::string::npos) << run.out;
}

TEST(ToolkitScreens, UnknownDriverEndsWithExitCode1) {
  ProgramRun run = runProgram("", "x 7 0");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("Graphics driver not found"), std::string::npos) << run.out;
}

TEST(ToolkitScreens, OpeningAndClosingRestoresTheScreen) {
  fs::path where = scratchDirectory("restore");
  ProgramRun run = runProgram(
      "snapshot before.png\nmenu \"Main menu:\" \"mosfet parameters\"\nsnapshot open.png\n"
      "click 150 70 middle\nsnapshot after.png\nstate windows\n",
      "", where.string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Picture before, open, after;
  ASSERT_TRUE(readPng(where / "before.png", before));
  ASSERT_TRUE(readPng(where / "open.png", open));
  ASSERT_TRUE(readPng(where / "after.png", after));
  EXPECT_NE(open.rgb, before.rgb);
  EXPECT_EQ(after.rgb, before.rgb);
  // Closing "MOSFET Parameters" opens "Directory" and "Netlist File" again.
  EXPECT_NE(run.out.find("windows:\n  \"Netlist File\""), std::string::npos) << run.out;
  fs::remove_all(where);
}

// Every parameter window opened from the main menu and closed again with
// the middle button on its title bar, raising each first: the screen is the
// start-up screen again, pixel for pixel.
TEST(ToolkitScreens, EveryWindowOpenedAndClosedRestoresTheScreen) {
  fs::path where = scratchDirectory("all");
  std::string script = "snapshot before.png\n";
  for (const char* item : {"analysis", "numerator", "poles and zeros", "frequency response", "transient response",
                           "sensitivity", "output spectrum", "messages", "directory"})
    script += std::string("menu \"Main menu:\" \"") + item + "\"\n";
  script += "state windows\n";
  // Title bars: Directory, Messages, Spectrum, Sensitivity, Transient,
  // Frequency, Poles and Zeros, Numerator, Analysis.
  for (const char* at : {"130 89", "480 10", "310 160", "160 10", "360 210", "260 110", "460 310", "160 10", "160 10"})
    script += std::string("click ") + at + " middle\n";
  script += "state windows\nmenu \"Main menu:\" \"directory\"\nsnapshot after.png\n";
  ProgramRun run = runProgram(script, "", where.string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("windows:\n  \"Netlist File\" 6 23 255 55 saved\n  \"KOLP\" 0 0 639 479\n"), std::string::npos)
      << run.out;
  Picture before, after;
  ASSERT_TRUE(readPng(where / "before.png", before));
  ASSERT_TRUE(readPng(where / "after.png", after));
  EXPECT_EQ(after.rgb, before.rgb);
  fs::remove_all(where);
}

// Keyboard mode: Enter clicks, Shift+Enter with arrows drags, Scroll Lock
// hands the keys to the program.
TEST(ToolkitKeyboard, KeysDriveThePointer) {
  ProgramRun run = runProgram(
      "state pointer\nkey Enter\ntype \"kbd\"\nkey Enter\nstate field \"Netlist File\" \"Filename\"\n"
      "key Up Up\nshift on\nkey Enter\nkey Right Right Down\nkey Enter\nshift off\nstate windows\nstate pointer\n"
      "scrolllock on\nkey Left Left\nstate pointer\nscrolllock off\nkey Left\nstate pointer\n",
      "--no-mouse");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "pointer: 131 51 buttons 0 shown step 8\n"
            "field \"Filename\": text \"kbd\"\n"
            "windows:\n"
            "  \"Netlist File\" 22 31 255 55 saved\n"
            "  \"Directory\" 6 79 255 159 saved\n"
            "  \"KOLP\" 0 0 639 479\n"
            "pointer: 147 43 buttons 0 shown step 8\n"
            "pointer: 147 43 buttons 0 shown step 8\n"
            "pointer: 139 43 buttons 0 shown step 8\n");
}

TEST(ToolkitKeyboard, PointerCommandsNeedAMouse) {
  ProgramRun run = runProgram("click 10 10\n", "--no-mouse");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("there is no mouse"), std::string::npos) << run.err;
}

}  // namespace
