// The help window and the command line that points to the guide: the key
// opens the help of the window in front, with and without a mouse.
#include <gtest/gtest.h>

#include <string>

#include "app/core/app.h"
#include "app/core/help.h"
#include "app/core/windows.h"
#include "engine/build.h"
#include "golden_screen.h"
#include "program_run.h"

namespace {

// App is a base class so that the tests can call BuildWindows and helpTextFor and name the frames
// directly.
class HelpWindow : public ::testing::Test, public App {};

TEST_F(HelpWindow, EachWindowHasItsOwnKeysThenTheGeneralOnes) {
  // The frames in the table are read when it is built, so the windows must exist first.
  BuildWindows("", 639, 479);
  const struct {
    UiObject* window;
    const char* own;
  } table[] = {
      {mainFrame, "E: output spectrum at the cursor frequency"},
      {rootsFrame, "circles zeros"},
      {rootsFrame, "arrow on the border"},
      {rootsFrame, "Z: the roots' points in the z plane"},
      {mainFrame, "export table"},
      {mainFrame, "K: this plot's legend"},
      {transientFrame, "export table"},
      {transientFrame, "R: double the phase steps"},
      {messagesFrame, "Clear messages"},
      {directoryFrame, "on a directory it"},
      {netlistFrame, "--phases N"},
      {analysisFrame, "S/H holds"},
      {numeratorFrame, "Partial: from one input phase"},
      {sensitivityFrame, "a..z (lower case) to choose a correlated group"},
      {spectrumFrame, "images at k times the sampling frequency"},
      {mosfetFrame, "A parameter window"},
  };
  // A window may have several rows; each looks for one phrase in the same help text.
  for (const auto& row : table) {
    SCOPED_TRACE(row.window->label);
    const std::string text = helpTextFor(row.window);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the text begins with the title.
    EXPECT_EQ(text.rfind("Help: " + row.window->label + "\r\n", 0), 0u);
    const std::size_t own = text.find(row.own), general = text.find("Without a mouse (--no-mouse)");
    EXPECT_NE(own, std::string::npos);
    EXPECT_NE(general, std::string::npos);
    // Order matters as well as presence: the window's own keys come before the general part.
    EXPECT_LT(own, general);
  }
}

TEST_F(HelpWindow, KeyOpensItOnTopAndTheMiddleButtonClosesIt) {
  // The list must begin with these lines: the help window first, then the netlist window that was
  // in front before.
  const std::string opened = "windows:\n  \"Help\" 110 60 419 359 saved\n  \"Netlist File\"";
  // With a mouse both keys reach the program; keyboard mode drops F1, as it
  // drops every function key, and leaves '?'.
  const struct {
    const char* arguments;
    const char* key;
    bool opens;
  } table[] = {
      {"", "key ?", true},
      {"", "key F1", true},
      {"--no-mouse", "key ?", true},
      {"--no-mouse", "key F1", false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.arguments) + " " + row.key);
    ProgramRun run = runProgram(std::string(row.key) + "\nstate windows\n", row.arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // When the key is dropped the text is not at position 0, so the comparison gives false, as the
    // row expects.
    EXPECT_EQ(run.out.find(opened) == 0, row.opens) << run.out;
  }
  // The point (320, 70) lies just below the top edge of the help window, which opens at (110, 60).
  ProgramRun closed = runProgram("key ?\nclick 320 70 middle\nstate windows\n");
  ASSERT_EQ(closed.exitCode, 0) << closed.err;
  EXPECT_EQ(closed.out.find("\"Help\""), std::string::npos) << closed.out;
}

TEST_F(HelpWindow, FieldsBeingEditedTakeTheKeyAsText) {
  // A left press on "Filename" starts its edit: the key is typed into it.
  ProgramRun run = runProgram("click 150 50\ntype \"a?\"\nkey Enter\nstate field \"Netlist File\" \"Filename\"\n"
                              "state windows\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("text \"a?\""), std::string::npos) << run.out;
  // The '?' must not do both things: once it is in the field, no help window may have opened.
  EXPECT_EQ(run.out.find("\"Help\""), std::string::npos) << run.out;
}

TEST_F(HelpWindow, OverTheFrequencyPlot) {
  // The plot's numbers are those of the extended-precision build.
  if (buildVariant != Variant::Kolp) GTEST_SKIP();
  // The script reads integrator.net by its bare name, which works because the last argument has
  // that example copied into the directory of the run.
  expectGoldenScreen("help_frequency",
                     "set \"Netlist File\" \"Filename\" integrator.net\npress \"Netlist File\" \"Read\"\n"
                     "press \"Analysis and Sampling Parameters\" \"Analyze\"\n"
                     "press \"Frequency Response Parameters\" \"Plot\"\nkey ?\n",
                     "", "integrator.net");
}

// The script only asks for the field, so the value shown is the one the command line left there.
// The accepted 16 and the refused 0 and 17 mark the ends of the range; a word and a missing number
// are refused too.
TEST(CommandLine, PhasesSetTheFieldBeforeStartUp) {
  const struct {
    const char* arguments;
    int exitCode;
    const char* shown;
  } table[] = {
      {"--phases 3", 0, "field \"Number of phases\": text \"3\" integer 3\n"},
      {"--phases 16", 0, "field \"Number of phases\": text \"16\" integer 16\n"},
      {"", 0, "field \"Number of phases\": text \"2\" integer 2\n"},
      {"--phases 0", 2, ""},
      {"--phases 17", 2, ""},
      {"--phases x", 2, ""},
      {"--phases", 2, ""},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.arguments);
    ProgramRun run = runProgram("state field \"Netlist File\" \"Number of phases\"\n", row.arguments);
    EXPECT_EQ(run.exitCode, row.exitCode);
    // The whole output is compared: a refused command line must print nothing here, which shows
    // that the script's line gave no answer.
    EXPECT_EQ(run.out, row.shown);
    if (row.exitCode == 2) {
      EXPECT_NE(run.err.find("--phases needs a number of phases from 1 to 16"), std::string::npos);
    }
  }
}

// Only two phrases are looked for, so the rest of the help text can change without touching this
// test.
TEST(CommandLine, HelpPointsToTheGuide) {
  ProgramRun run = runProgram("", "--help");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("docs/guide.md"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("--phases N"), std::string::npos) << run.out;
}

}  // namespace
