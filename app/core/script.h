#pragma once
// The headless script runner: one command per line, names in double quotes
// when they contain spaces. Performs each command as the user's action would.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A command gets its words (the command name first, quotes removed). It
// returns an empty text on success, or the error to report with the line.
using ScriptCommand = std::function<std::string(const std::vector<std::string>& words)>;

// Splits a script line into words; quoted words keep their spaces.
std::vector<std::string> splitScriptLine(const std::string& line, std::string& error);

struct UiObject;
// "; nearest: " and the (at most three) names closest to the wanted one, or
// empty when there are no names: the tail of an "unknown ..." error.
std::string nearestNames(const std::string& wanted, const std::vector<std::string>& names);

// The exit codes of a script run besides 0, the fatal 3 and the run-time
// errors' own codes.
inline constexpr int exitScriptError = 2;
inline constexpr int exitRefused = 4;
inline constexpr int exitFileFault = 5;
// A script-only printout on standard output, CR dropped.
void scriptEcho(const std::string& text);
