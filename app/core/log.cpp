/*
 * Sends messages to two places, either of which may be absent: an observer function and the text
 * window of the log. logLine goes through logText, while logLines feeds the two separately so that
 * it can gather window writes. The require checks turn a cleared validity flag into a logged
 * refusal. The fatal error calls log first and then choose between a handler, an exit and a wait
 * for a key.
 */
#include "app/core/log.h"
#include "app/core/app.h"

#include <cstdlib>

#include "platform/process.h"
#include "app/core/params.h"
#include "app/core/script.h"
#include "app/core/windows.h"
#include "platform/input.h"
#include "ui/textwindow.h"

void App::setLogObserver(std::function<void(std::string_view)> observer) { logObserver = std::move(observer); }

void App::setFatalHandler(std::function<void()> handler) { fatalHandler = std::move(handler); }

void App::logText(std::string_view text) {
  if (logObserver) logObserver(text);
  if (messageLog != nullptr) WriteText(messageLog, text);
}

void App::logLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  logText(line);
}

void App::logLines(const std::vector<std::string>& lines) {
  // Each write stays below the ring's size: text the ring drops before it is
  // drawn would change the pages.
  const std::size_t most = messageLog != nullptr ? static_cast<std::size_t>(messageLog->capacity) / 2 : 0;
  std::string chunk;
  for (const std::string& text : lines) {
    std::string line = text + "\r\n";
    if (logObserver) logObserver(line);
    if (messageLog == nullptr) continue;
    // With a ring of 8000 the limit is 4000, so lines of 3000 and 2000 bytes go out as two writes.
    if (!chunk.empty() && chunk.size() + line.size() > most) {
      WriteText(messageLog, chunk);
      chunk.clear();
    }
    chunk += line;
    if (chunk.size() > most) {  // a line longer than the limit goes alone
      WriteText(messageLog, chunk);
      chunk.clear();
    }
  }
  if (messageLog != nullptr && !chunk.empty()) WriteText(messageLog, chunk);
}

bool App::requireAnalysis() {
  if (!flags.analysisMade) logLine("* No analysis made");
  return flags.analysisMade;
}

bool App::requireNetlist() {
  if (!flags.netlistRead) logLine("* No netlist read");
  return flags.netlistRead;
}

std::string App::logContents() { return messageLog != nullptr ? RingText(messageLog) : std::string(); }

void App::clearMessages() {
  if (messageLog == nullptr) return;
  RingClear(messageLog);
  WriteText(messageLog, "");
}

void App::setScriptFatalErrorsReturn(bool on) { scriptFatalErrorsReturn = on; }

void App::fatalError(std::string_view message, std::string_view hint) {
  std::string text = "\r\n* Error: " + std::string(message);
  if (!hint.empty()) text += "\r\n" + std::string(hint);
  logLine(text + "\r\n\nTouch any key to interrupt...");
  // A handler takes over the whole decision: neither the script exit nor the wait for a key
  // follows it.
  if (fatalHandler) {
    fatalHandler();
    return;
  }
  if (scriptMode() && !scriptFatalErrorsReturn) quietExit(3);
  keyRead();
}

void App::invalidNumberError(std::string_view hint) {
  // The handler is tested here too, so that an installed one still gets its call through
  // fatalError.
  if (scriptMode() && !scriptFatalErrorsReturn && !fatalHandler) {
    if (!hint.empty()) logLine(hint);
    runTimeExit(106);
  }
  fatalError(exitCodeMessage(106), hint);
}
