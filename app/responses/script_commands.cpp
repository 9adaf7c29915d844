// Script commands of the responses and roots: a key that arrives in the
// middle of a long computation, the sensitivity listing at a point of the
// last sweep, and the stored response points.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/script.h"
#include "app/core/session.h"
#include "app/core/windows.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "engine/responses/arrays.h"
#include "engine/responses/frequency.h"
#include "app/responses/frequency_plot.h"
#include "app/responses/plot_frame.h"
#include "app/responses/program.h"
#include "ui/colours.h"

namespace {

bool parseCount(const std::string& text, int& value) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  value = std::atoi(text.c_str());
  return true;
}

// keyafter N KEY: the key arrives at the Nth poll of the keyboard from now
// (a long computation polls once per step; opening and closing windows poll
// too), so that a computation started by the next command is stopped.
std::string keyAfterCommand(const std::vector<std::string>& words) {
  int polls = 0;
  if (words.size() != 3 || !parseCount(words[1], polls)) return "usage: keyafter <polls> <key>";
  const std::optional<Key> key = keyFromName(words[2]);
  if (!key) return "unknown key \"" + words[2] + "\"";
  keyPushAfterPolls(*key, polls);
  return "";
}

// sensitivities N: what the key s of the plot lists with the cursor at point N.
std::string sensitivitiesCommand(const std::vector<std::string>& words) {
  int index = 0;
  if (words.size() != 2 || !parseCount(words[1], index)) return "usage: sensitivities <point>";
  if (!flags.frequencyResponseValid || !deviationsShown) return "";
  listSensitivitiesAtPoint(index);
  return "";
}

// showresponse: the points of the frequency response now current, on
// standard output (not in the log).
std::string showResponseCommand(const std::vector<std::string>& words) {
  if (words.size() != 1) return "usage: showresponse";
  std::string text = "response: " + intText(flags.frequencyResponseValid ? computedCount + 1 : 0) + " points\n";
  if (flags.frequencyResponseValid) {
    for (int i = 0; i <= computedCount; ++i) {
      const auto at = static_cast<std::size_t>(i);
      // A blank before every column: a wide number cannot run into the next.
      text += realText(i, 3, 0) + " " + realText(frequencyValues[at], 15, 9) + " " + realText(gainValues[at], 15, 9) +
              " " + realText(phaseValues[at], 15, 9);
      if (deviationsShown)
        text += " " + realText(gainDeviations[at], 15, 9) + " " + realText(phaseDeviations[at], 15, 9);
      text += "\n";
    }
  }
  scriptEcho(text);
  return "";
}

// showplot: the display state of the frequency response plot and the
// limits it was drawn with, on standard output.
std::string showPlotCommand(const std::vector<std::string>& words) {
  if (words.size() != 1) return "usage: showplot";
  auto yes = [](bool b) { return std::string(b ? "on" : "off"); };
  const RubberBand& b = rubberBand;
  std::string text = "plot: cursor " + intText(cursorIndex) + " column " + intText(cursorColumn) + " of " +
                     intText(pointIndex) + "; grid " + yes(gridOn) + ", phase " + yes(phaseShown) + ", retain " +
                     yes(retainOldPlot) + ", band " + yes(b.active);
  if (b.active) text += " " + intText(b.x0) + "," + intText(b.y0) + "-" + intText(b.x1) + "," + intText(b.y1);
  text += "\nscale " + std::string(logarithmicScale() ? "log" : "linear");
  text += ", f " + realText(minimumFrequency(), 12, 6) + " to " + realText(maximumFrequency(), 12, 6) + ", gain " +
          realText(minimumGain(), 10, 4) + " to " + realText(maximumGain(), 10, 4) + ", input frequency " +
          realText(spectrumInputFrequency(), 10, 4) + "\ncolours";
  for (int c : plotColours) text += " " + intText(c);
  for (const UiObject* canvas : {responseCanvas, rootsCanvas, transientCanvas})
    text += ", " + intText(canvas->foreground) + " on " + intText(canvas->background);
  text += "\n";
  scriptEcho(text);
  return "";
}

}  // namespace

void registerResponseScriptCommands() {
  registerScriptCommand("showplot", showPlotCommand);
  registerScriptCommand("keyafter", keyAfterCommand, false);
  registerScriptCommand("sensitivities", sensitivitiesCommand);
  registerScriptCommand("showresponse", showResponseCommand);
}
