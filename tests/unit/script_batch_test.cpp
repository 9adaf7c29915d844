// Scripts run unattended: how a run ends (refusals under --strict, files
// that cannot be read or written), names written loosely, and a script
// read from standard input.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "program_run.h"

namespace {

// KOLP_SOURCE_DIR must be a string literal, since it is joined to its neighbours at compile time.
// The text ends in a newline, so a test can append further commands directly.
const std::string readExample =
    "set \"Netlist File\" \"Filename\" " KOLP_SOURCE_DIR "/examples/integrator.net\n"
    "press \"Netlist File\" \"Read\"\n";

// One run and how it must end. The arguments go to runProgram beside the script, and the exit code
// and last printed line are checked separately, because different endings can share a line: the
// missing netlist prints the same one with code 5 and, under --strict, with code 4.
struct EndCase {
  const char* what;
  std::string script;
  const char* arguments;
  int exitCode;
  // The last line the run prints (the refusal under --strict).
  const char* lastLine;
};

// Drops every trailing newline, then takes what follows the last one left: "a\nb\n\n" gives "b".
// Text without a newline comes back whole, and empty output gives an empty string.
std::string lastLine(const std::string& out) {
  std::string text = out;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const std::size_t start = text.rfind('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

TEST(ScriptBatch, HowARunEnds) {
  // Without --strict a refusal leaves the code at 0, while a file that cannot be read or written
  // gives 5 even when later commands still run. With --strict the first refusal gives 4, but a
  // fatal error stays at 3.
  const EndCase cases[] = {
      {"refusals alone are no fault", "press \"Analysis and Sampling Parameters\" \"Analyze\"\n", "", 0,
       "* No netlist read"},
      {"strict ends at the refusal, after its line",
       "press \"Analysis and Sampling Parameters\" \"Analyze\"\nmenu \"Main menu:\" \"informations\"\n", "--strict",
       4, "* No netlist read"},
      {"strict after a clean run", readExample, "--strict", 0, "Maximum complexity order (in z): 1"},
      {"a missing netlist goes on, then fails the run",
       "set \"Netlist File\" \"Filename\" nowhere\npress \"Netlist File\" \"Read\"\nmenu \"Main menu:\" \"quit\"\n",
       "", 5, "* File nowhere.net not found"},
      {"a missing netlist under strict",
       "set \"Netlist File\" \"Filename\" nowhere\npress \"Netlist File\" \"Read\"\nmenu \"Main menu:\" \"quit\"\n",
       "--strict", 4, "* File nowhere.net not found"},
      {"a report that cannot be written",
       readExample + "plotmenu \"Messages\" \"save in report file\"\n"
                     "menu \"Msg menu\" \"Save in report\"\n"
                     "set \"Report File\" \"Filename\" no/such/dir/x.klp\n"
                     "press \"Report File\" \"Open\"\n",
       "", 5, "* Failure in writting file"},
      {"a fatal error keeps its own code under strict",
       "set \"Netlist File\" \"Filename\" " KOLP_SOURCE_DIR "/tests/cases/circuit_fatal_letter.net\n"
       "press \"Netlist File\" \"Read\"\n",
       "--strict", 3, "Touch any key to interrupt..."},
  };
  for (const EndCase& c : cases) {
    ProgramRun run = runProgram(c.script, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(lastLine(run.out), c.lastLine) << c.what;
  }
}

TEST(ScriptBatch, NamesIgnoreCaseAndSurroundingSpaces) {
  const std::string exact = readExample + "choose \"Numerator Parameters\" \"Type\" \"Partial\"\n"
                                          "menu \"Main menu:\" \"informations\"\n";
  const std::string loose =
      "set \" netlist file \" \"FILENAME\" " KOLP_SOURCE_DIR "/examples/integrator.net\n"
      "press \"NETLIST FILE\" \"read \"\n"
      "choose \"numerator parameters\" \"type\" \" partial\"\n"
      "menu \"main menu:\" \"Informations\"\n";
  ProgramRun a = runProgram(exact), b = runProgram(loose);
  EXPECT_EQ(a.exitCode, 0);
  EXPECT_EQ(b.exitCode, 0) << b.err;
  // The exit code alone would not show a name that was refused, as refusals also end with 0 here;
  // equal output shows that both spellings did the same work.
  EXPECT_EQ(a.out, b.out);
  // A label that ends in a space on the screen is found without it.
  ProgramRun c = runProgram(readExample + "set \"Numerator Parameters\" \"Partial numerator input phase\" 2\n");
  EXPECT_EQ(c.exitCode, 0) << c.err;
}

TEST(ScriptBatch, StandardInputHoldsTheScript) {
  namespace fs = std::filesystem;
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/kolp-stdin-XXXXXX";
  const fs::path scratch = mkdtemp(pattern);
  {
    // The enclosing block closes the stream, so the script is on disk before the program reads it.
    std::ofstream script(scratch / "in.script", std::ios::binary);
    script << "menu \"Main menu:\" \"informations\"\n";
  }
  // The relative names in.script, out and err all resolve in the scratch directory because of the
  // cd.
  const std::string command = "cd '" + scratch.string() + "' && '" KOLP_PROGRAM "' --script - <in.script >out 2>err";
  const int status = std::system(command.c_str());
  std::ifstream out(scratch / "out", std::ios::binary);
  std::stringstream text;
  text << out.rdbuf();
  // Removed before the assertion below, which would leave the test early on failure and keep the
  // directory.
  fs::remove_all(scratch);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(text.str(), runProgram("menu \"Main menu:\" \"informations\"\n").out);
  // Two empty outputs would pass the comparison above, so some known text is required too.
  EXPECT_NE(text.str().find("KOLP"), std::string::npos);
}

}  // namespace
