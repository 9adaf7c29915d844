// The script commands themselves: every line of the input performed as the
// runner performs it, on the program's windows and a few bundled netlists.
// A command refuses what it cannot do with its error or a log line; it never
// crashes, traps or hangs. The run is kept inside a scratch directory of
// its own: a line that names a path elsewhere (a '/') is passed over, and so
// are the commands made to end or fault the program.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "app/core/app.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/script.h"
#include "app/core/session.h"
#include "app/core/windows.h"
#include "app/reports/actions.h"
#include "engine/responses/arrays.h"
#include "fuzz_support.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "ui/colours.h"
#include "ui/object.h"
#include "ui/startup.h"
#include "ui/windows.h"

namespace {
std::filesystem::path scratch;

// libFuzzer's entry points carry no context: the one program of the run.
App& program() {
  static App app;
  return app;
}

bool passedOver(const std::string& line) {
  if (line.find('/') != std::string::npos) return true;
  std::string error;
  const std::vector<std::string> words = splitScriptLine(line, error);
  if (words.empty()) return false;
  // Deliberate faults, the fatal-error switch, a new directory each time.
  return words[0] == "fault" || words[0] == "fatalerrors" || words[0] == "scratchdir" || words[0] == "memory";
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/kolp-fuzz-script-XXXXXX";
  scratch = ::mkdtemp(pattern);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  });
  for (const char* name : {"integrator.net", "biquad.net", "sc_lowpass.net", "memory_cell.net"})
    fs::copy_file(fs::path(KOLP_SOURCE_DIR) / "examples" / name, scratch / name);
  fs::current_path(scratch);
  App& app = program();
  app.memoryInit(0);
  // The headless screen, so that every plot and window is drawn as well.
  app.InitGraphics(0, 0);
  app.ChoosePlotColours(0, app.grMaxColour());
  if (!allocateResponseArrays(app.programMemory())) std::abort();
  app.setFatalHandler([] {});
  app.registerScriptCommands();
  enableProgramTraps();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  App& app = program();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Each input starts from the windows of a fresh start and no netlist.
  app.BuildWindows("", 639, 479);
  app.flags = ValidityFlags{};
  int performed = 0;
  while (!text.empty() && performed < 40) {
    const std::size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (passedOver(line)) continue;
    app.runScriptLine(line);
    ++performed;
    // Keys and clicks wait for an event loop that does not run here.
    app.keyClear();
    app.toolkit.quitRequested = false;
  }
  app.closeReportFileIfOpen();
  return 0;
}
