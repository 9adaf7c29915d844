#include "app/core/script.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <new>
#include <fstream>
#include <iostream>
#include <map>

#include "app/core/errors.h"
#include "app/core/windows.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "ui/draw.h"
#include "ui/fieldvalue.h"
#include "ui/pointer.h"
#include "ui/windows.h"

namespace {

bool inScriptMode = false;
std::vector<std::string> lines;
std::size_t nextLine = 0;
bool ended = false;
struct RegisteredCommand {
  ScriptCommand run;
  bool actsDirectly = true;
};
std::map<std::string, RegisteredCommand>& commands() {
  static std::map<std::string, RegisteredCommand> table;
  return table;
}
// Set while a pop-up menu is being dismissed with the middle button.
bool releaseMiddleButton = false;

// A user closes a pop-up menu before working a control: the middle button
// dismisses it (Escape stands for it without a mouse). True while that is
// still going on.
bool dismissPopUpMenu() {
  int x = 0, y = 0, buttons = 0;
  if (releaseMiddleButton) {
    mouseState(x, y, buttons);
    mouseFeed(x, y, buttons & ~4);
    releaseMiddleButton = false;
    return true;
  }
  if (!PopUpMenuShown()) return false;
  if (mousePresent()) {
    mouseState(x, y, buttons);
    mouseFeed(x, y, buttons | 4);
    releaseMiddleButton = true;
  } else {
    keyPush(Key{27, 1});
  }
  return true;
}

[[noreturn]] void scriptError(std::size_t lineNumber, const std::string& message) {
  std::fflush(stdout);
  std::cerr << "script line " << lineNumber << ": " << message << std::endl;
  quietExit(2);
}

std::string needWords(const std::vector<std::string>& words, std::size_t count, const char* usage) {
  if (words.size() != count) return std::string("usage: ") + usage;
  return "";
}

// Finds a window's control, or says what is missing.
UiObject* findNamedControl(const std::string& window, const std::string& label, int kind, std::string& error) {
  UiObject* frame = findWindow(window);
  if (frame == nullptr) {
    error = "unknown window \"" + window + "\"";
    return nullptr;
  }
  UiObject* control = findControl(frame, label, kind);
  if (control == nullptr) error = "unknown label \"" + label + "\" in window \"" + window + "\"";
  return control;
}

// A user can only work a control of the window in front.
bool bringToFront(UiObject* control, std::string& error) {
  if (control->owner != toolkit.topWindow) OpenWindow(control->owner);
  if (control->owner != toolkit.topWindow) {
    error = "window \"" + control->owner->label + "\" cannot be brought to the front";
    return false;
  }
  return true;
}

std::string setCommand(const std::vector<std::string>& words) {
  std::string error = needWords(words, 4, "set \"<window>\" \"<label>\" <text>");
  if (!error.empty()) return error;
  UiObject* field = findNamedControl(words[1], words[2], TextField, error);
  if (field == nullptr || !bringToFront(field, error)) return error;
  std::string old = field->text;
  field->text = words[3].substr(0, maxLabelLength);
  int position = ConvertFieldText(field);
  if (position != 0) {
    field->text = old;
    return "the field \"" + words[2] + "\" rejects \"" + words[3] + "\" at character " + std::to_string(position);
  }
  RedrawControl(field);
  InvokeProcedure(field->notify, field);
  return "";
}

std::string chooseCommand(const std::vector<std::string>& words) {
  std::string error = needWords(words, 4, "choose \"<window>\" \"<label>\" \"<item>\"");
  if (!error.empty()) return error;
  UiObject* setting = findNamedControl(words[1], words[2], Setting, error);
  if (setting == nullptr || !bringToFront(setting, error)) return error;
  for (int i = 1; i <= setting->itemCount; ++i) {
    if (setting->item(i) == words[3]) {
      setting->value = static_cast<std::int16_t>(i);
      RedrawControl(setting);
      InvokeProcedure(setting->notify, setting);
      return "";
    }
  }
  return "unknown item \"" + words[3] + "\" of \"" + words[2] + "\"";
}

std::string pressCommand(const std::vector<std::string>& words) {
  std::string error = needWords(words, 3, "press \"<window>\" \"<label>\"");
  if (!error.empty()) return error;
  UiObject* button = findNamedControl(words[1], words[2], Button, error);
  if (button == nullptr || !bringToFront(button, error)) return error;
  InvokeProcedure(button->notify, button);
  return "";
}

std::string menuCommand(const std::vector<std::string>& words) {
  std::string error = needWords(words, 3, "menu \"<menu title>\" \"<item>\"");
  if (!error.empty()) return error;
  UiObject* menu = findMenu(words[1]);
  if (menu == nullptr) return "unknown menu \"" + words[1] + "\"";
  for (int i = 1; i <= menu->itemCount; ++i) {
    if (menu->item(i) == words[2]) {
      menu->value = static_cast<std::int16_t>(i);
      InvokeProcedure(menu->notify, menu);
      return "";
    }
  }
  return "unknown item \"" + words[2] + "\" of menu \"" + words[1] + "\"";
}

// Provokes a real run-time fault, so that its report can be checked.
int recurse(int depth, volatile const bool& deeper) {
  volatile char block[4096];
  block[0] = static_cast<char>(depth);
  return (deeper ? recurse(depth + 1, deeper) : 0) + block[0];
}

std::string faultCommand(const std::vector<std::string>& words) {
  std::string error = needWords(words, 2, "fault division|overflow|invalid|stack|heap|break");
  if (!error.empty()) return error;
  const std::string& kind = words[1];
  volatile Real zero = 0, minusOne = -1, huge = std::numeric_limits<Real>::max();
  volatile Real result = 0;
  if (kind == "division") {
    result = 1 / zero;
  } else if (kind == "overflow") {
    result = huge * huge;
  } else if (kind == "invalid") {
    result = std::sqrt(minusOne);
  } else if (kind == "stack") {
    static volatile bool forever = true;
    result = recurse(0, forever);
  } else if (kind == "heap") {
    void* block = ::operator new(std::size_t{1} << 62);
    ::operator delete(block);
  } else if (kind == "break") {
    std::raise(SIGINT);
  } else {
    return "unknown fault \"" + kind + "\"";
  }
  (void)result;
  return "";
}

void registerBuiltins() {
  registerScriptCommand("fault", faultCommand);
  registerScriptCommand("set", setCommand);
  registerScriptCommand("choose", chooseCommand);
  registerScriptCommand("press", pressCommand);
  registerScriptCommand("menu", menuCommand);
}

}  // namespace

void registerScriptCommand(const std::string& name, ScriptCommand command, bool actsDirectly) {
  commands()[name] = RegisteredCommand{std::move(command), actsDirectly};
}

std::vector<std::string> splitScriptLine(const std::string& line, std::string& error) {
  std::vector<std::string> words;
  std::size_t i = 0, n = line.size();
  while (true) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string word;
    if (line[i] == '"') {
      std::size_t close = line.find('"', i + 1);
      if (close == std::string::npos) {
        error = "unbalanced quotes";
        return {};
      }
      word = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      while (i < n && line[i] != ' ' && line[i] != '\t') word.push_back(line[i++]);
    }
    words.push_back(word);
  }
  return words;
}

bool scriptMode() { return inScriptMode; }

bool loadScript(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "cannot read the script " << path << std::endl;
    return false;
  }
  std::string line;
  lines.clear();
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  nextLine = 0;
  ended = false;
  inScriptMode = true;
  registerBuiltins();
  registerToolkitScriptCommands();
  registerResponseScriptCommands();
  registerReportScriptCommands();
  return true;
}

void runNextScriptCommand() {
  if (releaseMiddleButton && dismissPopUpMenu()) return;
  while (nextLine < lines.size()) {
    std::size_t number = ++nextLine;
    const std::string& line = lines[number - 1];
    std::string error;
    std::vector<std::string> words = splitScriptLine(line, error);
    if (!error.empty()) scriptError(number, error);
    if (words.empty() || words[0][0] == '#') continue;
    auto command = commands().find(words[0]);
    if (command == commands().end()) scriptError(number, "unknown command \"" + words[0] + "\"");
    if (command->second.actsDirectly && dismissPopUpMenu()) {
      --nextLine;  // performed once the menu is gone
      return;
    }
    error = command->second.run(words);
    if (!error.empty()) scriptError(number, error);
    return;
  }
  // The end of the script quits; an inner wait that keeps asking ends the run.
  if (ended) quietExit(0);
  ended = true;
  toolkit.quitRequested = true;
}

void scriptEcho(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text)
    if (c != '\r') shown.push_back(c);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fflush(stdout);
}
