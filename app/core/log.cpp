#include "app/core/log.h"

#include <cstdlib>

#include "app/core/errors.h"
#include "app/core/params.h"
#include "app/core/script.h"
#include "app/core/windows.h"
#include "platform/input.h"
#include "ui/textwindow.h"

namespace {
std::function<void(std::string_view)> logObserver;
std::function<void()> fatalHandler;
}  // namespace

void setLogObserver(std::function<void(std::string_view)> observer) { logObserver = std::move(observer); }

void setFatalHandler(std::function<void()> handler) { fatalHandler = std::move(handler); }

void logText(std::string_view text) {
  if (logObserver) logObserver(text);
  if (messageLog != nullptr) WriteText(messageLog, text);
}

void logLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  logText(line);
}

bool requireAnalysis() {
  if (!flags.analysisMade) logLine("* No analysis made");
  return flags.analysisMade;
}

bool requireNetlist() {
  if (!flags.netlistRead) logLine("* No netlist read");
  return flags.netlistRead;
}

std::string logContents() { return messageLog != nullptr ? RingText(messageLog) : std::string(); }

void clearMessages() {
  if (messageLog == nullptr) return;
  RingClear(messageLog);
  WriteText(messageLog, "");
}

void fatalError(std::string_view message) { fatalError(message, {}); }

void fatalError(std::string_view message, std::string_view hint) {
  std::string hintLine = hint.empty() ? std::string() : "\r\n" + std::string(hint);
  logLine("\r\n* Error: " + std::string(message) + hintLine + "\r\n\nTouch any key to interrupt...");
  if (fatalHandler) {
    fatalHandler();
    std::abort();  // a handler must not return
  }
  if (scriptMode()) quietExit(3);
  keyRead();
  runTimeExit(0);
}
