/*
 * Takes the program from its command line to its exit. parseCommandLine only collects the options
 * and the first error; run acts on them. The order in run matters: checks of the command line come
 * first, then the exit cleanup, the back end and the script, then the graphics, and last the
 * windows, which need the screen's size. The event loop then takes over, and in a script run the
 * idle hook feeds it commands. The run ends in quietExit, not in a return.
 */
#include "app/core/program.h"
#include "app/core/app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/script.h"
#include "app/core/session.h"
#include "app/core/windows.h"
#include "platform/backend.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "app/reports/actions.h"
#include "engine/responses/arrays.h"
#include "ui/colours.h"
#include "ui/events.h"
#include "ui/startup.h"
#include "ui/windows.h"

CommandLine parseCommandLine(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--help" || word == "-h") {
      line.help = true;
    } else if (word == "--no-mouse") {
      line.noMouse = true;
    } else if (word == "--strict") {
      line.strict = true;
    } else if (word == "--script") {
      if (i + 1 >= argc) {
        line.error = "--script needs a file name";
        return line;
      }
      // Takes the next word whatever it looks like, so "-" and even a name beginning with "--"
      // reach the script reader.
      line.script = argv[++i];
    } else if (word == "--phases") {
      // The same range as the "Number of phases" field.
      char* end = nullptr;
      // A missing word is read as an empty text, of which strtol consumes nothing, so it fails the
      // same test as a wrong one. "4" passes; "4x" stops at the x, and 17 is out of range.
      const char* text = i + 1 < argc ? argv[i + 1] : "";
      long phases = std::strtol(text, &end, 10);
      if (end == text || *end != '\0' || phases < 1 || phases > 16) {
        line.error = "--phases needs a number of phases from 1 to 16";
        return line;
      }
      line.phases = static_cast<int>(phases);
      ++i;
    } else if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
      line.error = "unknown option " + word;
      return line;
    } else {
      // A bare "--" and words with a single dash, other than -h, land here too and count as
      // parameters.
      line.parameters.push_back(word);
    }
  }
  return line;
}

std::string usageText(const char* program) {
  std::string name = program;
  return "usage: " + name + " [options] [netlist [driver mode]]\n"
         "  netlist        the netlist file (\".net\" is added to a name without '.')\n"
         "  driver mode    graphics driver and mode numbers, both or neither:\n"
         "                 0 detects (640x480, 16 colours); 1 with mode 0..3 is 320x200\n"
         "                 with 4 colours, mode 4 640x200 with 2; 2 with mode 5 is\n"
         "                 640x480 with 2 colours; 9 with mode 0..2 is 640x200, 640x350\n"
         "                 or 640x480 with 16 colours\n"
         "options:\n"
         "  --script FILE  run headless, performing the commands of FILE (- reads\n"
         "                 standard input); the message log is copied to standard output\n"
         "  --strict       with --script: a refusal (a \"* \" message) ends the run with\n"
         "                 exit code 4\n"
         "  --phases N     start with \"Number of phases\" at N (1 to 16), the phases\n"
         "                 the netlist is read with\n"
         "  --no-mouse     drive the pointer from the keyboard (also KOLP_NO_MOUSE=1)\n"
         "  --help         show this text\n"
         "The user guide, docs/guide.md in the source tree, describes the netlist, the\n"
         "windows, every mouse gesture and key, the script commands and the examples.\n"
         "Inside the program, the key ? (or F1) shows the keys of the window in front.\n";
}

namespace {
// A text that is not a number gives 0.
int numberOrZero(const std::string& text) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number: "2x" gives 0, not 2. For the driver, 0 asks for detection.
  if (end == text.c_str() || *end != '\0') return 0;
  return static_cast<int>(value);
}

}  // namespace

void App::closeReportAtExit() {
  closeReportFileIfOpen();
  removeScratchDirectory();
}

int kolpMain(int argc, char** argv) {
  // The program object outlives every exit path (they end the process).
  const auto app = std::make_unique<App>();
  return app->run(argc, argv);
}

int App::run(int argc, char** argv) {
  CommandLine command = parseCommandLine(argc, argv);
  // Help is tested before the error, so "--help --bogus" prints the usage and ends with 0.
  if (command.help) {
    std::cout << usageText(programName);
    return 0;
  }
  if (!command.error.empty()) {
    std::cerr << programName << ": " << command.error << "\n" << usageText(programName);
    return 2;
  }
  // A field takes a whole path; a longer name is refused, never cut.
  if (!command.parameters.empty() && command.parameters[0].size() > static_cast<std::size_t>(maxPathLength)) {
    std::cerr << programName << ": the netlist name is longer than " << maxPathLength << " characters\n";
    return 2;
  }

  // Run-time support: the heap of the build, the error handler.
  memoryInit(realModeMemory ? realModeHeapBytes : 0);
  installRunTimeErrorHandler();
  // Set before the script and the graphics are started, so that exits from there on close the
  // report too. Graphics may not be up yet at such an exit, hence the grActive test.
  setExitCleanup([this] {
    closeReportAtExit();
    if (grActive()) grClose();
  });
  const char* noMouseSetting = std::getenv("KOLP_NO_MOUSE");
  if (command.noMouse || (noMouseSetting != nullptr && std::strcmp(noMouseSetting, "1") == 0))
    mouseSetPresent(false);

  backendSelect(command.script.empty() ? BackendKind::window : BackendKind::headless);
  if (!command.script.empty()) {
    if (!loadScript(command.script)) return 2;
    // fatalerrors return|exit: whether a fatal circuit error ends the run
    // (the default, exit code 3) or returns to the windows as for a user.
    registerScriptCommand("fatalerrors", [this](const std::vector<std::string>& words) -> std::string {
      if (words.size() != 2 || (words[1] != "return" && words[1] != "exit")) return "usage: fatalerrors return|exit";
      setScriptFatalErrorsReturn(words[1] == "return");
      return "";
    });
    // Each call performs at most one command, so windows and menus can react in between as they do
    // for a user.
    setIdleHook([this]() { return runNextScriptCommand(); });
    setScriptStrict(command.strict);
    // Set before the windows are built, so the echo and the watch for refusals cover messages
    // logged from then on.
    setLogObserver([this](std::string_view a0) { return scriptLogEcho(a0); });
  }

  // Initial state.
  flags = ValidityFlags{};
  if (!allocateResponseArrays(programMemory())) runTimeExit(203);

  int driver = 0, mode = 0;
  // One parameter is the netlist alone; two, or more than three, leave the driver and mode at 0.
  if (command.parameters.size() == 3) {
    driver = numberOrZero(command.parameters[1]);
    mode = numberOrZero(command.parameters[2]);
  }
  if (!InitGraphics(driver, mode)) runTimeExit(1);
  ChoosePlotColours(driver, grMaxColour());
  int xAspect = 10000, yAspect = 10000;
  grAspectRatio(xAspect, yAspect);
  // Equal factors give 1. The casts keep the fraction: 10000 over 8333 is about 1.2, where
  // integers would give 1.
  screenAspect = static_cast<Real>(yAspect) / static_cast<Real>(xAspect);

  std::string netlist = command.parameters.empty() ? std::string() : command.parameters[0];
  // Needs the screen's size from InitGraphics, and creates the controls that the lines below write
  // to.
  BuildWindows(netlist, grMaxX(), grMaxY());
  toolkit.refusalNotice = [this](UiObject* field, const std::string& reason) {
    // The log comes to the front to show the reason; the field's window
    // then returns over it for the edit to go on.
    logLine("* " + reason);
    if (field->owner != nullptr && field->owner != toolkit.topWindow) OpenWindow(field->owner);
  };
  if (command.phases != 0) {
    // The number, real and text forms of the field are set together so that they agree;
    // phasesParameter reads intValue, so the text alone would not change the phases.
    phasesField->intValue = static_cast<std::int16_t>(command.phases);
    phasesField->realValue = command.phases;
    phasesField->text = intText(command.phases);
  }

  OpenWindow(mainFrame);
  OpenWindow(directoryFrame);
  RunEventLoop(netlistFrame);

  // A script that met a file fault ends with that code even though it ran to its last line.
  quietExit(scriptMode() ? scriptExitCode() : 0);
}
