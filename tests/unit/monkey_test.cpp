// Random keys and clicks on the whole program, as an impatient user gives
// them: whatever the sequence, the run ends by its own paths (the end of
// the input, "quit", a file fault), never by a crash, a run-time error or a
// hang. Seeded, so that a failing sequence can be run again; the script is
// shown with the failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "program_run.h"

namespace {
namespace fs = std::filesystem;

std::string randomScript(unsigned seed, int events) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> keys = {
      "Enter", "Escape", "Tab",  "Backspace", "Left", "Right", "Up",    "Down",   "Home",   "End",
      "PgUp",  "PgDn",   "Insert", "Delete",  "F1",   "F2",    "F3",    "F4",     "F5",     "?",
      "a",     "k",      "l",    "p",         "q",    "z",     "1",     "2",      "0",      ".",
      "-",     "e",      "Ctrl+R", "Space"};
  const char* const typed[] = {"1", "0", "-5", "1e300", "2.5", "400", "biquad.net", "x", "1e-30", "16", "99", "500k"};
  // The netlist is read and analysed first, so that the plots have
  // something to show; a fatal circuit error returns to the windows.
  std::string script = "fatalerrors return\n"
                       "press \"Netlist File\" \"Read\"\n"
                       "press \"Analysis and Sampling Parameters\" \"Analyze\"\n";
  for (int i = 0; i < events; ++i) {
    const int what = pick(10);
    if (what < 4) {
      script += "key " + keys[static_cast<std::size_t>(pick(static_cast<int>(keys.size())))] + "\n";
    } else if (what < 8) {
      script += "click " + std::to_string(pick(640)) + " " + std::to_string(pick(480)) +
                (pick(4) == 0 ? " right" : "") + "\n";
    } else {
      script += std::string("type \"") + typed[pick(static_cast<int>(std::size(typed)))] + "\"\nkey Enter\n";
    }
  }
  return script;
}

TEST(Monkey, RandomKeysAndClicksNeverCrashTheProgram) {
  for (unsigned seed = 1; seed <= 5; ++seed) {
    char pattern[] = "/tmp/kolp-monkey-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    // Its own copy: a group or report file the monkey writes lands beside it.
    fs::copy_file(KOLP_SOURCE_DIR "/examples/biquad.net", dir / "biquad.net");
    fs::copy_file(KOLP_SOURCE_DIR "/examples/integrator.net", dir / "integrator.net");
    const std::string script = randomScript(seed, 2000);
    const ProgramRun run = runProgram(script, "biquad.net", dir.string());
    // 0 at the end of the input or at "quit"; 5 when a file it named could
    // not be read or written.
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 5)
        << "seed " << seed << ": exit " << run.exitCode << "\n" << run.err << "\n--- script ---\n" << script;
    EXPECT_EQ(run.err.find("script line"), std::string::npos) << "seed " << seed << ": " << run.err;
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
}

}  // namespace
