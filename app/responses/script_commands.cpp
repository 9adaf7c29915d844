// Script commands of the responses and roots: a key that arrives in the
// middle of a long computation, the sensitivity listing at a point of the
// last sweep, and the stored response points.
#include <algorithm>

#include "app/core/app.h"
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
#include "app/responses/transient_plot.h"
#include "app/roots/actions.h"
#include "platform/graphics.h"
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

}  // namespace

// sensitivities N: what the key s of the plot lists with the cursor at point N.
std::string App::sensitivitiesCommand(const std::vector<std::string>& words) {
  int index = 0;
  if (words.size() != 2 || !parseCount(words[1], index)) return "usage: sensitivities <point>";
  if (!flags.frequencyResponseValid || !deviationsShown) return "";
  listSensitivitiesAtPoint(index);
  return "";
}

// showresponse: the points of the frequency response now current, on
// standard output (not in the log).
std::string App::showResponseCommand(const std::vector<std::string>& words) {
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
std::string App::showPlotCommand(const std::vector<std::string>& words) {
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

namespace {

// " 0 x300 7 x800": the pixels of each colour in a screen rectangle.
std::string colourCounts(int x1, int y1, int x2, int y2) {
  int counts[16] = {};
  const Screen& screen = grScreen();
  for (int y = std::max(y1, 0); y <= y2 && y < screen.height; ++y)
    for (int x = std::max(x1, 0); x <= x2 && x < screen.width; ++x)
      ++counts[screen.pixels[static_cast<std::size_t>(y * screen.width + x)] & 15];
  std::string text;
  for (int k = 0; k < 16; ++k)
    if (counts[k] > 0) text += " " + intText(k) + " x" + intText(counts[k]);
  return text;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string hex4(unsigned v) {
  const char* digits = "0123456789ABCDEF";
  std::string t;
  for (int shift = 12; shift >= 0; shift -= 4) t += digits[(v >> shift) & 15];
  return t;
}

}  // namespace

// showcanvas frequency|roots|transient: what the latest plot of that canvas
// shows in words: title, limit labels, mark, legend and value boxes.
std::string App::showCanvasCommand(const std::vector<std::string>& words) {
  const char* usage = "usage: showcanvas frequency|roots|transient";
  if (words.size() != 2) return usage;
  const UiObject* canvas = words[1] == "frequency" ? responseCanvas
                           : words[1] == "roots"   ? rootsCanvas
                           : words[1] == "transient" ? transientCanvas
                                                     : nullptr;
  if (canvas == nullptr) return usage;
  const CanvasRecord& r = canvasRecord(canvas);
  std::string text = "canvas " + words[1] + ": title " + quoted(r.title);
  auto axis = [&](const char* name, const std::string& unit, const std::vector<std::string>& ticks) {
    text += std::string("\n") + name + " axis " + quoted(unit) + ":";
    for (const std::string& label : ticks) text += " " + label;
  };
  axis("x", r.xUnit, r.xTicks);
  axis("y", r.yUnit, r.yTicks);
  if (!r.rightUnit.empty()) axis("right", r.rightUnit, r.rightTicks);
  text += "\nmark " + quoted(r.mark) + "\nreadout " + quoted(r.readout);
  if (!r.readout.empty())
    text += " (" + intText(static_cast<int>(r.readout.size())) + " of " + intText(r.readoutRoom) + " characters)";
  const bool shown = canvas == responseCanvas ? frequencyScales.legendShown
                     : canvas == rootsCanvas  ? rootsPlot.legendShown
                                              : transientPlot.legendShown;
  text += "\nlegend " + std::string(shown ? "on" : "off");
  for (const LegendEntry& e : r.legend) {
    const char* mark = e.mark == LegendMark::Cross    ? "cross"
                       : e.mark == LegendMark::Circle ? "circle"
                       : e.mark == LegendMark::Arrow  ? "arrow"
                                                      : "line";
    text += "\n  " + quoted(e.name) + " colour " + intText(e.colour) + " " + mark + " " + hex4(e.pattern);
  }
  // Each value box with the colours it holds on the screen, so that a
  // label that cannot be read (text in the box's colour) shows as one colour.
  const UiObject* frame = canvas == responseCanvas ? mainFrame : canvas == rootsCanvas ? rootsFrame : transientFrame;
  const int dx = frame != nullptr ? frame->x + 5 + canvas->x + 1 : 0;
  const int dy = frame != nullptr ? frame->y + 22 + canvas->y + 1 : 0;
  text += "\nvalue boxes " + intText(static_cast<int>(r.valueBoxes.size()));
  for (const LegendBox& b : r.valueBoxes)
    text += "\n  " + intText(b.x0) + "," + intText(b.y0) + "-" + intText(b.x1) + "," + intText(b.y1) + ":" +
            colourCounts(b.x0 + dx, b.y0 + dy, b.x1 + dx, b.y1 + dy);
  scriptEcho(text + "\n");
  return "";
}

namespace {

// screencolours X1 Y1 X2 Y2: how many pixels of each colour the screen
// rectangle holds, so that a case can tell a text from its background.
std::string screenColoursCommand(const std::vector<std::string>& words) {
  int c[4] = {0, 0, 0, 0};
  if (words.size() != 5) return "usage: screencolours x1 y1 x2 y2";
  for (int i = 0; i < 4; ++i)
    if (!parseCount(words[static_cast<std::size_t>(i) + 1], c[i])) return "usage: screencolours x1 y1 x2 y2";
  scriptEcho("colours in " + words[1] + "," + words[2] + "-" + words[3] + "," + words[4] + ":" +
             colourCounts(c[0], c[1], c[2], c[3]) + "\n");
  return "";
}

}  // namespace

void registerSelectionScriptCommands();  // selection_commands.cpp

void App::registerResponseScriptCommands() {
  registerSelectionScriptCommands();
  registerScriptCommand(
      "showcanvas", [this](const std::vector<std::string>& words) { return showCanvasCommand(words); }, false);
  registerScriptCommand("screencolours", screenColoursCommand, false);
  registerScriptCommand("showplot", [this](const std::vector<std::string>& words) { return showPlotCommand(words); });
  registerScriptCommand("keyafter", keyAfterCommand, false);
  registerScriptCommand("sensitivities",
                        [this](const std::vector<std::string>& words) { return sensitivitiesCommand(words); });
  registerScriptCommand("showresponse",
                        [this](const std::vector<std::string>& words) { return showResponseCommand(words); });
}
