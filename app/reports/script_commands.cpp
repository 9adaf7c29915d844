// Script commands of the reports and of the transient response:
//   plotmenu "<window title>" "<item>"  chooses a plot-menu item with that
//                                       window in front, as a right click on
//                                       its canvas does
//   transient [<sample>]                presses "Plot" of the "Transient
//                                       Response Parameters"; with a sample
//                                       number, a key arrives once that
//                                       sample is done and stays waiting for
//                                       the rest of the command (then the
//                                       canvas takes it: a cursor update)
//   typefile "<path>"                   prints a file (a report, a group
//                                       file), CR dropped as in the log echo
//   clock "YYYY-MM-DD HH:MM:SS"         fixes the date and time of report
//                                       headers (sets KOLP_CLOCK)
//   export FILE [response|transient|    writes a table as CSV or JSON (by the
//     spectrum|roots|polynomials|noise] extension); by default the table of
//                                       the window in front
//   scratchdir [FILE...]                continues in a new directory, removed
//                                       when the run ends, so that the files
//                                       a case writes stay apart from those
//                                       of other runs; the files named are
//                                       copied into it first
#include <cstdio>

#include "app/core/app.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "app/core/script.h"
#include "app/core/session.h"
#include "app/core/windows.h"
#include "app/reports/export_actions.h"
#include "engine/reports/report_file.h"
#include "app/responses/transient_actions.h"
#include "engine/files.h"
#include "engine/io.h"
#include "ui/windows.h"

std::string App::plotMenuCommand(const std::vector<std::string>& words) {
  if (words.size() != 3) return "usage: plotmenu \"<window title>\" \"<item>\"";
  std::string error;
  UiObject* frame = findScriptWindow(words[1], error);
  if (frame == nullptr) return error;
  OpenWindow(frame);
  if (toolkit.topWindow != frame) return "window \"" + words[1] + "\" cannot be brought to the front";
  const int item = findItem(plotMenu, words[2]);
  if (item == 0) {
    std::vector<std::string> items;
    for (int i = 1; i <= plotMenu->itemCount; ++i) items.push_back(plotMenu->item(i));
    return "unknown item \"" + words[2] + "\" of the plot menu" + nearestNames(words[2], items);
  }
  plotMenu->value = static_cast<std::int16_t>(item);
  InvokeProcedure(plotMenu->notify, plotMenu);
  return "";
}

std::string App::transientCommand(const std::vector<std::string>& words) {
  if (words.size() > 2) return "usage: transient [<sample after which a key arrives>]";
  int keyAt = -1;
  if (words.size() == 2) {
    char* end = nullptr;
    const long sample = std::strtol(words[1].c_str(), &end, 10);
    if (end == words[1].c_str() || *end != '\0' || sample < 0 || sample > 400)
      return "not a sample number: " + words[1];
    keyAt = static_cast<int>(sample);
  }
  int polls = 0;
  // The run asks once after each sample, sample 0 first.
  setProgramKeyQuery([&] { return keyAt >= 0 && polls++ >= keyAt; });
  transientPlotAction(transientPlotButton);
  setProgramKeyQuery(nullptr);
  return "";
}

namespace {

std::string typeFileCommand(const std::vector<std::string>& words) {
  if (words.size() != 2) return "usage: typefile \"<path>\"";
  // Reports and group files are small; a device or a pipe is refused
  // rather than read for ever.
  constexpr std::size_t largestTyped = std::size_t{16} << 20;
  std::string text;
  bool truncated = false;
  if (readRegularFile(words[1], largestTyped, text, truncated) != FileRead::Read || truncated)
    return "cannot read " + words[1];
  scriptEcho(text);
  return "";
}

std::string clockCommand(const std::vector<std::string>& words) {
  ReportClock clock;
  if (words.size() != 2 || !parseReportClock(words[1], clock)) return "usage: clock \"YYYY-MM-DD HH:MM:SS\"";
  setenv("KOLP_CLOCK", words[1].c_str(), 1);
  return "";
}

}  // namespace

std::string App::exportCommand(const std::vector<std::string>& words) {
  const char* usage = "usage: export FILE [response|transient|spectrum|roots|polynomials|noise]";
  if (words.size() < 2 || words.size() > 3) return usage;
  ExportKind kind = exportKindOfFrontWindow();
  if (words.size() == 3) {
    const std::optional<ExportKind> named = exportKindNamed(words[2]);
    if (!named) return "unknown table \"" + words[2] + "\"" +
                       nearestNames(words[2], {"response", "transient", "spectrum", "roots", "polynomials", "noise"});
    kind = *named;
  }
  exportTable(kind, words[1]);
  return "";
}

void App::removeScratchDirectory() {
  std::error_code ignored;
  if (!scratchDirectory.empty()) std::filesystem::remove_all(scratchDirectory, ignored);
}

std::string App::scratchDirCommand(const std::vector<std::string>& words) {
  if (!scratchDirectory.empty()) return "scratchdir is already in use";
  std::string pattern = (std::filesystem::temp_directory_path() / "kolp_case_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return "cannot make a scratch directory";
  scratchDirectory = pattern;
  std::error_code error;
  // The files named are copied in first: netlists the case reads from there.
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::filesystem::path from(words[i]);
    std::filesystem::copy_file(from, std::filesystem::path(scratchDirectory) / from.filename(), error);
    if (error) return "cannot copy " + words[i] + " into the scratch directory";
  }
  std::filesystem::current_path(scratchDirectory, error);
  return error ? "cannot enter the scratch directory" : "";
}

void App::registerReportScriptCommands() {
  registerScriptCommand("clock", clockCommand);
  registerScriptCommand("export", [this](const std::vector<std::string>& words) { return exportCommand(words); });
  registerScriptCommand("scratchdir",
                        [this](const std::vector<std::string>& words) { return scratchDirCommand(words); });
  registerScriptCommand("plotmenu", [this](const std::vector<std::string>& words) { return plotMenuCommand(words); });
  registerScriptCommand("transient", [this](const std::vector<std::string>& words) { return transientCommand(words); });
  registerScriptCommand("typefile", typeFileCommand);
}
