#pragma once
// The message log: the text window of the "Messages" window.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/build.h"
#include "engine/text/numtext.h"

// Appends the text and CR LF to the log, bringing the "Messages" window to
// the front (the text is lost when it cannot be).
void logLine(std::string_view text);
// Appends text as it is, without a line end.
void logText(std::string_view text);
// logLine for each line, drawn as a few writes: the observer sees every line
// as logLine gives it, and the window shows what the lines one by one would
// leave there, drawing only the pages that stay.
void logLines(const std::vector<std::string>& lines);
// analysisMade; when false, first writes "* No analysis made".
bool requireAnalysis();
// netlistRead; when false, first writes "* No netlist read".
bool requireNetlist();
// A fatal error of the circuit: writes "* Error: " and the message, the hint
// line for the user when there is one (where and how to mend the input),
// and the prompt, then waits for a key. A script run
// then ends with exit code 3, unless it chose to go on as the user does
// (setScriptFatalErrorsReturn). Otherwise it returns, and the caller ends
// its action with what it had obtained given back.
void fatalError(std::string_view message, std::string_view hint = {});
// "Invalid numerical format" of a netlist field: a script run writes the
// hint line and ends with exit code 106 and its report; otherwise as
// fatalError.
void invalidNumberError(std::string_view hint = {});
// In a script run, fatal circuit errors return as in the interactive
// program (for tests of the recovery); off by default.
void setScriptFatalErrorsReturn(bool on);

// Receives every text written to the log, as it is written (the script
// runner echoes it).
void setLogObserver(std::function<void(std::string_view)> observer);
// The text the log holds now (its ring, oldest first).
std::string logContents();
// "Clear messages": empties the log and redraws it empty.
void clearMessages();

// Tests replace the end of a fatal error (the wait for the key); a handler
// that returns lets fatalError return.
void setFatalHandler(std::function<void()> handler);
