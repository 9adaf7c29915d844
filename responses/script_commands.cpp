// Script commands of the responses and roots: a key that arrives in the
// middle of a long computation, the sensitivity listing at a point of the
// last sweep, and the stored response points.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/params.h"
#include "core/script.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "responses/arrays.h"
#include "responses/frequency.h"
#include "responses/program.h"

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
      text += intText(i) + realText(frequencyValues[at], 15, 9) + realText(gainValues[at], 15, 9) +
              realText(phaseValues[at], 15, 9);
      if (deviationsShown) text += realText(gainDeviations[at], 15, 9) + realText(phaseDeviations[at], 15, 9);
      text += "\n";
    }
  }
  scriptEcho(text);
  return "";
}

}  // namespace

void registerResponseScriptCommands() {
  registerScriptCommand("keyafter", keyAfterCommand, false);
  registerScriptCommand("sensitivities", sensitivitiesCommand);
  registerScriptCommand("showresponse", showResponseCommand);
}
