// The bundled examples as a user meets them: every netlist reads and
// analyses with the phases its first comment names, and every example
// script runs headless and prints the results its "# expect:" lines name,
// so that the examples and the guide cannot drift from the program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace {
namespace fs = std::filesystem;

const fs::path examples = fs::path(KOLP_SOURCE_DIR) / "examples";

std::string readText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<fs::path> examplesWith(const std::string& extension) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(examples))
    if (entry.path().extension() == extension) found.push_back(entry.path());
  std::sort(found.begin(), found.end());
  return found;
}

// The second line of a netlist, its first comment, ends with "(read with N phases)".
int phasesNamedIn(const fs::path& netlist) {
  std::ifstream file(netlist);
  std::string first, comment;
  std::getline(file, first);
  std::getline(file, comment);
  const std::string opening = "(read with ";
  const std::size_t at = comment.rfind(opening);
  if (comment.empty() || comment[0] != '*' || at == std::string::npos) return 0;
  std::size_t end = at + opening.size();
  int phases = 0;
  while (end < comment.size() && comment[end] >= '0' && comment[end] <= '9') phases = phases * 10 + (comment[end++] - '0');
  const std::string rest = comment.substr(end);
  return rest == " phases)" || rest == " phase)" ? phases : 0;
}

TEST(Examples, EveryNetlistAnalysesWithThePhasesItsFirstCommentNames) {
  const std::vector<fs::path> netlists = examplesWith(".net");
  ASSERT_GE(netlists.size(), 5u);
  for (const fs::path& netlist : netlists) {
    const std::string name = netlist.stem().string();
    SCOPED_TRACE(name);
    const int phases = phasesNamedIn(netlist);
    ASSERT_GT(phases, 0) << "the first comment names no phases";
    ProgramRun run = runProgram("set \"Netlist File\" \"Filename\" " + netlist.string() + "\n" +
                                "set \"Netlist File\" \"Number of phases\" " + std::to_string(phases) + "\n" +
                                "press \"Netlist File\" \"Read\"\n"
                                "press \"Analysis and Sampling Parameters\" \"Analyze\"\n");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("\nDenominator:\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("* Error"), std::string::npos) << run.out;
  }
}

TEST(Examples, EveryScriptPrintsWhatItsExpectLinesName) {
  const std::vector<fs::path> scripts = examplesWith(".kls");
  ASSERT_FALSE(scripts.empty());
  // The scripts name their netlists from the examples folder and write
  // snapshots there: they run in a copy of it.
  const fs::path copy = fs::temp_directory_path() / ("kolp-examples-" + std::to_string(::getpid()));
  fs::remove_all(copy);
  fs::copy(examples, copy, fs::copy_options::recursive);
  for (const fs::path& script : scripts) {
    const std::string name = script.stem().string();
    SCOPED_TRACE(name);
    const std::string text = readText(script);
    ProgramRun run = runProgram(text, "", copy.string());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::istringstream lines(text);
    std::string line;
    std::size_t at = 0;
    int expectations = 0;
    const std::string marker = "# expect: ";
    while (std::getline(lines, line)) {
      if (line.rfind(marker, 0) != 0) continue;
      ++expectations;
      const std::string wanted = line.substr(marker.size());
      const std::size_t found = run.out.find(wanted, at);
      EXPECT_NE(found, std::string::npos) << "\"" << wanted << "\" not found after offset " << at << " in\n" << run.out;
      if (found != std::string::npos) at = found + wanted.size();
    }
    EXPECT_GT(expectations, 0) << "the script checks nothing";
  }
  fs::remove_all(copy);
}

}  // namespace
