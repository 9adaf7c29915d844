// Two programs in two threads at once: each App runs an example script on
// its own circuit and draws into its own raster. Each log and each screen
// must equal the same script's in a program alone; state the two shared
// would show in either, and ThreadSanitizer sees the race itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/core/app.h"
#include "example_scripts.h"
#include "engine/responses/arrays.h"

namespace {

// One headless program: what it logged, the script errors, its last screen.
struct ProgramRun {
  std::string log;
  std::vector<std::string> errors;
  std::vector<std::uint8_t> screen;
};

ProgramRun runAlone(const std::string& script) {
  ProgramRun run;
  auto app = std::make_unique<App>();
  app->memoryInit(0);
  if (!app->InitGraphics(0, 0)) {
    run.errors.push_back("no raster");
    return run;
  }
  app->ChoosePlotColours(0, app->grMaxColour());
  if (!allocateResponseArrays(app->programMemory())) run.errors.push_back("no response arrays");
  app->setFatalHandler([] {});
  app->registerScriptCommands();
  app->BuildWindows("", 639, 479);
  app->setLogObserver([&run](std::string_view text) { run.log += text; });
  for (const std::string& command : commandsOf(script)) {
    const std::string error = app->runScriptLine(command);
    if (!error.empty()) run.errors.push_back(command + ": " + error);
    app->keyClear();
  }
  run.screen = app->grScreen().pixels;
  return run;
}

TEST(TwoPrograms, InTwoThreadsEachLogsAndDrawsAsAlone) {
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(std::string(KOLP_SOURCE_DIR) + "/examples");
  const std::string scripts[] = {"sc_lowpass.kls", "si_biquad.kls"};
  const ProgramRun alone[] = {runAlone(scripts[0]), runAlone(scripts[1])};
  ProgramRun together[2];
  {
    std::thread first([&] { together[0] = runAlone(scripts[0]); });
    std::thread second([&] { together[1] = runAlone(scripts[1]); });
    first.join();
    second.join();
  }
  std::filesystem::current_path(saved);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(scripts[i]);
    EXPECT_TRUE(alone[i].errors.empty()) << alone[i].errors.front();
    EXPECT_TRUE(together[i].errors.empty()) << together[i].errors.front();
    EXPECT_FALSE(alone[i].log.empty());
    EXPECT_EQ(together[i].log, alone[i].log);
    EXPECT_EQ(together[i].screen, alone[i].screen);
  }
  // The two circuits differ, so the comparison tells them apart.
  EXPECT_NE(alone[0].log, alone[1].log);
  EXPECT_NE(alone[0].screen, alone[1].screen);
}

}  // namespace
