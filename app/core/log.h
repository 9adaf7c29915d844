#pragma once
// The message log: the text window of the "Messages" window.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/build.h"
#include "engine/text/numtext.h"

// Appends the text and CR LF to the log, bringing the "Messages" window to
// the front (the text is lost when it cannot be).
void logLine(std::string_view text);
// Appends text as it is, without a line end.
void logText(std::string_view text);
// analysisMade; when false, first writes "* No analysis made".
bool requireAnalysis();
// netlistRead; when false, first writes "* No netlist read".
bool requireNetlist();
// Writes the error and its prompt, waits for a key and ends the program.
[[noreturn]] void fatalError(std::string_view message);
// The same, with a line for the user after the message (where and how to
// mend the input); an empty hint adds nothing.
[[noreturn]] void fatalError(std::string_view message, std::string_view hint);

// Receives every text written to the log, as it is written (the script
// runner echoes it).
void setLogObserver(std::function<void(std::string_view)> observer);
// The text the log holds now (its ring, oldest first).
std::string logContents();
// "Clear messages": empties the log and redraws it empty.
void clearMessages();

// Tests replace the end of a fatal error (which must not return).
void setFatalHandler(std::function<void()> handler);
