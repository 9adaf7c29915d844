/*
 * Runs the program from a text by doing what a user would do. loadScript splits the text into
 * lines and fills the command table; after that the idle hook calls runNextScriptCommand, which
 * performs one command at a time. The control commands find their targets by label, change them
 * and invoke their notify procedures, and a non-empty reply ends the run with the line number. In
 * the other direction, scriptLogEcho copies the log to standard output and joins its pieces into
 * lines, which can set the exit code.
 */
#include "app/core/script.h"
#include "app/core/app.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <new>
#include <cerrno>
#include <iostream>
#include <unistd.h>
#include <map>

#include "platform/process.h"
#include "app/core/windows.h"
#include "engine/files.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "ui/draw.h"
#include "ui/fieldvalue.h"
#include "ui/pointer.h"
#include "ui/windows.h"

std::map<std::string, RegisteredCommand>& App::commands() {
  return scriptCommands;
}

// A user closes a pop-up menu before working a control: the middle button
// dismisses it (Escape stands for it without a mouse). True while that is
// still going on.
bool App::dismissPopUpMenu() {
  int x = 0, y = 0, buttons = 0;
  // Two calls make one click: the first feeds the mouse state with bit 4 added, the next takes it
  // away again. With buttons at 1 that is 5 and then 1. The release is handled first, so the
  // button does not stay held once the menu is gone.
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

namespace {

[[noreturn]] void scriptError(std::size_t lineNumber, const std::string& message) {
  // Standard output is flushed first so that the echoed log stands before the error text. Callers
  // rely on this not returning: they go on to use the words or the command they looked up.
  std::fflush(stdout);
  std::cerr << "script line " << lineNumber << ": " << message << std::endl;
  quietExit(exitScriptError);
}

// Edit distance of two names, both taken loosely (case ignored).
std::size_t nameDistance(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // One row of the edit distance table is enough: row[j] is the cost of turning the first i
  // letters of a into the first j of b. It starts as j insertions.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Holds the upper left neighbour, which the write to row[j] would destroy.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t change = diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
      // The cheapest of dropping, adding or changing a letter. "Gian" to "gain" costs 2, as two
      // swapped letters count as two changes.
      row[j] = std::min({above + 1, row[j - 1] + 1, change});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<std::string> labelsOf(const std::vector<UiObject*>& objects) {
  std::vector<std::string> labels;
  for (const UiObject* o : objects)
    if (!o->label.empty()) labels.push_back(o->label);
  return labels;
}

std::vector<std::string> itemsOf(const UiObject* object) {
  std::vector<std::string> items;
  for (int i = 1; i <= object->itemCount; ++i) items.push_back(object->item(i));
  return items;
}

std::string needWords(const std::vector<std::string>& words, std::size_t count, const char* usage) {
  // The count includes the command itself: set with a window, a label and a text is 4.
  if (words.size() != count) return std::string("usage: ") + usage;
  return "";
}

}  // namespace

// Finds a window's control, or says what is missing.
UiObject* App::findNamedControl(const std::string& window, const std::string& label, int kind, std::string& error) {
  UiObject* frame = findScriptWindow(window, error);
  if (frame == nullptr) return nullptr;
  UiObject* control = findControl(frame, label, kind);
  if (control == nullptr)
    error = "unknown label \"" + label + "\" in window \"" + frame->label + "\"" +
            nearestNames(label, labelsOf(controlsOf(frame, kind)));
  return control;
}

// A user can only work a control of the window in front.
bool App::bringToFront(UiObject* control, std::string& error) {
  if (control->owner != toolkit.topWindow) OpenWindow(control->owner);
  // Tested again because OpenWindow may leave another window in front.
  if (control->owner != toolkit.topWindow) {
    error = "window \"" + control->owner->label + "\" cannot be brought to the front";
    return false;
  }
  return true;
}

std::string App::setCommand(const std::vector<std::string>& words) {
  std::string error = needWords(words, 4, "set \"<window>\" \"<label>\" <text>");
  if (!error.empty()) return error;
  UiObject* field = findNamedControl(words[1], words[2], TextField, error);
  if (field == nullptr || !bringToFront(field, error)) return error;
  // A text the field cannot hold is refused whole: a cut name would name
  // another file.
  if (words[3].size() > static_cast<std::size_t>(field->maxLength))
    return "the field \"" + words[2] + "\" takes at most " + std::to_string(field->maxLength) + " characters, not " +
           std::to_string(words[3].size());
  std::string old = field->text;
  // ConvertFieldText works on the field itself, so the new text has to go in first. When it is
  // refused, the reason is fetched while the field still holds that text, and only then is the old
  // text put back.
  field->text = words[3];
  int position = ConvertFieldText(field);
  if (position != 0) {
    const std::string reason = FieldRefusal(field, position);
    field->text = old;
    return "the field \"" + words[2] + "\" rejects \"" + words[3] + "\" at character " + std::to_string(position) +
           ": " + reason;
  }
  RedrawControl(field);
  InvokeProcedure(field->notify, field);
  return "";
}

std::string App::chooseCommand(const std::vector<std::string>& words) {
  std::string error = needWords(words, 4, "choose \"<window>\" \"<label>\" \"<item>\"");
  if (!error.empty()) return error;
  UiObject* setting = findNamedControl(words[1], words[2], Setting, error);
  if (setting == nullptr || !bringToFront(setting, error)) return error;
  const int item = findItem(setting, words[3]);
  if (item == 0)
    return "unknown item \"" + words[3] + "\" of \"" + words[2] + "\"" + nearestNames(words[3], itemsOf(setting));
  // Stored before the notify procedure runs, since procedures and accessors read the choice from
  // the control.
  setting->value = static_cast<std::int16_t>(item);
  RedrawControl(setting);
  InvokeProcedure(setting->notify, setting);
  return "";
}

std::string App::pressCommand(const std::vector<std::string>& words) {
  std::string error = needWords(words, 3, "press \"<window>\" \"<label>\"");
  if (!error.empty()) return error;
  UiObject* button = findNamedControl(words[1], words[2], Button, error);
  if (button == nullptr || !bringToFront(button, error)) return error;
  InvokeProcedure(button->notify, button);
  return "";
}

std::string App::menuCommand(const std::vector<std::string>& words) {
  std::string error = needWords(words, 3, "menu \"<menu title>\" \"<item>\"");
  if (!error.empty()) return error;
  UiObject* menu = findMenu(words[1]);
  if (menu == nullptr)
    return "unknown menu \"" + words[1] + "\"" + nearestNames(words[1], labelsOf(objectsOfKind(Menu)));
  const int item = findItem(menu, words[2]);
  if (item == 0)
    return "unknown item \"" + words[2] + "\" of menu \"" + menu->label + "\"" + nearestNames(words[2], itemsOf(menu));
  // runMenuEntry reads the item from value, so it is set first. Unlike the control commands, this
  // one brings no window to the front.
  menu->value = static_cast<std::int16_t>(item);
  InvokeProcedure(menu->notify, menu);
  return "";
}

namespace {

// Provokes a real run-time fault, so that its report can be checked.
int recurse(int depth, volatile const bool& deeper) {
  // Each level holds at least 4096 bytes, so a stack of 8 MiB is gone after about 2000 levels. The
  // volatile array and the addition after the call keep the compiler from turning the recursion
  // into a loop.
  volatile char block[4096];
  block[0] = static_cast<char>(depth);
  return (deeper ? recurse(depth + 1, deeper) : 0) + block[0];
}

}  // namespace

std::string App::faultCommand(const std::vector<std::string>& words) {
  std::string error = needWords(words, 2, "fault division|overflow|invalid|stack|heap|break");
  if (!error.empty()) return error;
  const std::string& kind = words[1];
  // volatile keeps the compiler from working out the results in advance or dropping them, so the
  // operations happen while the program runs.
  volatile Real zero = 0, minusOne = -1, huge = std::numeric_limits<Real>::max();
  volatile Real result = 0;
  if (kind == "division") {
    result = 1 / zero;
  } else if (kind == "overflow") {
    result = huge * huge;
  } else if (kind == "invalid") {
    result = std::sqrt(minusOne);
  } else if (kind == "stack") {
    volatile bool forever = true;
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

void App::registerBuiltins() {
  registerScriptCommand("fault", [this](const std::vector<std::string>& words) { return faultCommand(words); });
  registerScriptCommand("set", [this](const std::vector<std::string>& words) { return setCommand(words); });
  registerScriptCommand("choose", [this](const std::vector<std::string>& words) { return chooseCommand(words); });
  registerScriptCommand("press", [this](const std::vector<std::string>& words) { return pressCommand(words); });
  registerScriptCommand("menu", [this](const std::vector<std::string>& a0) { return menuCommand(a0); });
}

std::string nearestNames(const std::string& wanted, const std::vector<std::string>& names) {
  // Pairs compare by distance and then by position, so names at equal distance keep the order of
  // the list. With no names the text stays empty and the caller's message ends without a
  // suggestion.
  std::vector<std::pair<std::size_t, std::size_t>> ranked;  // distance, position
  for (std::size_t i = 0; i < names.size(); ++i) ranked.emplace_back(nameDistance(wanted, names[i]), i);
  std::stable_sort(ranked.begin(), ranked.end());
  std::string text;
  for (std::size_t i = 0; i < ranked.size() && i < 3; ++i)
    text += std::string(i == 0 ? "; nearest: \"" : ", \"") + names[ranked[i].second] + "\"";
  return text;
}

UiObject* App::findScriptWindow(const std::string& title, std::string& error) {
  UiObject* frame = findWindow(title);
  if (frame == nullptr)
    error = "unknown window \"" + title + "\"" + nearestNames(title, labelsOf(objectsOfKind(Frame)));
  return frame;
}

void App::registerScriptCommand(const std::string& name, ScriptCommand command, bool actsDirectly) {
  // Registering a name again replaces the earlier command.
  commands()[name] = RegisteredCommand{std::move(command), actsDirectly};
}

std::vector<std::string> splitScriptLine(const std::string& line, std::string& error) {
  std::vector<std::string> words;
  std::size_t i = 0, n = line.size();
  while (true) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string word;
    // A quoted word ends at the next quote and may hold blanks or be empty; there is no escape for
    // a quote. Inside a bare word a quote is an ordinary character: ab"c is one word, while "a"b
    // gives the two words a and b.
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

bool App::scriptMode() { return inScriptMode; }

namespace {
// A script of 16 MiB is far beyond any written by hand or by a program.
constexpr std::size_t largestScript = std::size_t{16} << 20;

// Standard input up to the bound: a pipe or a redirected file, read until
// its end. False when it holds more or cannot be read.
bool readStandardInput(std::string& text, bool& truncated) {
  text.clear();
  truncated = false;
  char buffer[65536];
  while (true) {
    // A pipe can deliver less than was asked for, so only 0 means the end. A signal during the
    // wait gives EINTR, and the read is tried again.
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
    // Tested after each piece, so text passes the bound by at most one buffer. truncated tells
    // this case from a read error, as both return false.
    if (text.size() > largestScript) {
      truncated = true;
      return false;
    }
  }
}

// Why a named script cannot be run, or empty when text holds it.
std::string readScriptFile(const std::string& path, std::string& text) {
  bool truncated = false;
  if (path == "-") {
    if (readStandardInput(text, truncated)) return "";
    return truncated ? "it is too large for a script" : "standard input cannot be read";
  }
  switch (readRegularFile(path, largestScript, text, truncated)) {
    case FileRead::Read: return truncated ? "it is too large for a script" : "";
    case FileRead::NotFound: return "no such file";
    case FileRead::NotRegular: return "it is no regular file (a directory, a device or a pipe)";
    case FileRead::Failed: break;
  }
  return "it cannot be opened";
}
}  // namespace

bool App::loadScript(const std::string& path) {
  std::string text;
  const std::string why = readScriptFile(path, text);
  if (!why.empty()) {
    std::cerr << "cannot read the script " << path << ": " << why << std::endl;
    return false;
  }
  scriptLines.clear();
  // Blank lines are kept so that error messages count lines as an editor does: "a", an empty line
  // and "b" make three. A newline at the very end adds no empty line, and a last line without one
  // is still taken.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    scriptLines.push_back(std::move(line));
    at = end + 1;
  }
  nextScriptLine = 0;
  scriptEnded = false;
  inScriptMode = true;
  registerScriptCommands();
  return true;
}

void App::registerScriptCommands() {
  // "set" stands for the whole group, so loading another script does not register it again.
  if (commands().count("set") != 0) return;
  registerBuiltins();
  registerToolkitScriptCommands();
  registerResponseScriptCommands();
  registerReportScriptCommands();
}

std::string App::runScriptLine(const std::string& line) {
  // Unlike in runNextScriptCommand, an error goes back to the caller without ending the run, and
  // pop-up menus are left alone.
  std::string error;
  const std::vector<std::string> words = splitScriptLine(line, error);
  if (!error.empty()) return error;
  if (words.empty() || words[0][0] == '#') return "";
  const auto command = commands().find(words[0]);
  if (command == commands().end()) return "unknown command \"" + words[0] + "\"";
  return command->second.run(words);
}

void App::runNextScriptCommand() {
  // A middle button still held from the last call is released before the next line is looked at.
  if (releaseMiddleButton && dismissPopUpMenu()) return;
  while (nextScriptLine < scriptLines.size()) {
    // The position moves on before the command runs, because a command may itself wait for input
    // and enter this method again, which then takes the next line. number counts from 1, for the
    // messages.
    std::size_t number = ++nextScriptLine;
    const std::string& line = scriptLines[number - 1];
    std::string error;
    std::vector<std::string> words = splitScriptLine(line, error);
    if (!error.empty()) scriptError(number, error);
    if (words.empty() || words[0][0] == '#') continue;
    auto command = commands().find(words[0]);
    if (command == commands().end()) scriptError(number, "unknown command \"" + words[0] + "\"");
    // With a mouse, a shown menu takes extra calls: this one presses the button, the next releases
    // it at the top of the method, and a later one finds the menu gone and runs the line.
    if (command->second.actsDirectly && dismissPopUpMenu()) {
      --nextScriptLine;  // performed once the menu is gone
      return;
    }
    error = command->second.run(words);
    if (!error.empty()) scriptError(number, error);
    return;
  }
  // The end of the script quits; an inner wait that keeps asking ends the run.
  if (scriptEnded) quietExit(scriptExitCode());
  // The first call past the last line only asks for the quit; a second one means the program is
  // still waiting for input.
  scriptEnded = true;
  toolkit.quitRequested = true;
}

void App::setScriptStrict(bool strict) { strictMode = strict; }

int App::scriptExitCode() { return fileFault ? exitFileFault : 0; }

namespace {
// A netlist, report or group file that cannot be read or written: the run
// goes on as the user's would, but does not end as a success.
bool isFileFault(std::string_view line) {
  // The test goes by the wording of the log, so a reworded message changes the exit code. "* File
  // x.net not found" counts. " cannot be read" may stand anywhere in the line, so a reason can
  // follow it.
  auto starts = [&](std::string_view head) { return line.substr(0, head.size()) == head; };
  auto ends = [&](std::string_view tail) {
    return line.size() >= tail.size() && line.substr(line.size() - tail.size()) == tail;
  };
  const bool cannotRead = line.find(" cannot be read") != std::string_view::npos;
  return (starts("* File ") && (ends(" not found") || ends(" not written") || cannotRead ||
                                ends(" is the netlist: it is not overwritten"))) ||
         line == "* Failure in writting file";
}

}  // namespace

void App::watchLogLine(std::string_view line) {
  // The fault decides the exit code only without --strict: such lines start with "* " as well, so
  // a strict run ends just below as refused.
  if (isFileFault(line)) fileFault = true;
  // Fatal errors are left out here because fatalError chooses its own exit.
  if (strictMode && line.substr(0, 2) == "* " && line.substr(0, 9) != "* Error: ") {
    std::fflush(stdout);
    quietExit(exitRefused);
  }
}

void App::scriptLogEcho(std::string_view text) {
  // Echoed before the lines are examined, so a refusal that ends the run has already been passed
  // on.
  scriptEcho(std::string(text));
  for (char c : text) {
    if (c == '\n') {
      std::string line;
      // The swap empties the pending line before it is examined. A log call may bring part of a
      // line or several: "ab" and then "c" with a newline are watched as the one line abc.
      line.swap(echoedLine);
      watchLogLine(line);
    } else if (c != '\r') {
      echoedLine.push_back(c);
    }
  }
}

void scriptEcho(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text)
    if (c != '\r') shown.push_back(c);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  // Once per line: progress pieces (a dot per numerator) wait in the buffer
  // for their line end, and every other writer of standard output flushes.
  if (shown.find('\n') != std::string::npos) std::fflush(stdout);
}
