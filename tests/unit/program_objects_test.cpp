// Two programs in one process: each App has its own session, windows,
// toolkit, heap and log. Worked in turns, a command of one and then a
// command of the other, each writes the log the same script writes in a
// program alone; state shared between them would show in either log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/app.h"
#include "../app/example_scripts.h"
#include "engine/responses/arrays.h"
#include "platform/graphics.h"
#include "platform/input.h"

namespace {

// A program as a headless run starts it, its log and what its commands
// print collected.
struct Program {
  std::unique_ptr<App> app = std::make_unique<App>();
  std::string log, out;
  std::vector<std::string> errors;

  Program() {
    app->memoryInit(0);
    EXPECT_TRUE(app->InitGraphics(0, 0));
    app->ChoosePlotColours(0, app->grMaxColour());
    EXPECT_TRUE(allocateResponseArrays(app->programMemory()));
    app->setFatalHandler([] {});
    app->registerScriptCommands();
    app->BuildWindows("", 639, 479);
    app->setLogObserver([this](std::string_view text) { log += text; });
  }
  void perform(const std::string& command) {
    testing::internal::CaptureStdout();
    const std::string error = app->runScriptLine(command);
    out += testing::internal::GetCapturedStdout();
    if (!error.empty()) errors.push_back(command + ": " + error);
    app->keyClear();
  }
};

struct Example {
  const char* script;
};
const Example examples[] = {{"sc_lowpass.kls"}, {"si_biquad.kls"}};

class ProgramObjects : public ::testing::Test {
 protected:
  std::filesystem::path saved = std::filesystem::current_path();
  void SetUp() override { std::filesystem::current_path(std::string(KOLP_SOURCE_DIR) + "/examples"); }
  void TearDown() override { std::filesystem::current_path(saved); }
};

TEST_F(ProgramObjects, TwoProgramsInTurnsWriteTheLogsOfEachAlone) {
  std::vector<std::string> alone;
  for (const Example& e : examples) {
    Program p;
    for (const std::string& command : commandsOf(e.script)) p.perform(command);
    EXPECT_TRUE(p.errors.empty()) << e.script << ": " << p.errors.front();
    // The run did what its script says it shows.
    for (const std::string& text : expectedTexts(e.script))
      EXPECT_TRUE(p.log.find(text) != std::string::npos || p.out.find(text) != std::string::npos)
          << e.script << " lacks \"" << text << "\"";
    alone.push_back(p.log + p.out);
  }

  Program first, second;
  const std::vector<std::string> a = commandsOf(examples[0].script), b = commandsOf(examples[1].script);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i < a.size()) first.perform(a[i]);
    if (i < b.size()) second.perform(b[i]);
  }
  EXPECT_TRUE(first.errors.empty() && second.errors.empty());
  EXPECT_EQ(first.log + first.out, alone[0]);
  EXPECT_EQ(second.log + second.out, alone[1]);
  // Each program's windows are its own.
  EXPECT_NE(first.app->netlistFrame, second.app->netlistFrame);
  EXPECT_EQ(first.app->circuit.netlistBaseName, "sc_lowpass");
  EXPECT_EQ(second.app->circuit.netlistBaseName, "si_biquad");
}

}  // namespace
