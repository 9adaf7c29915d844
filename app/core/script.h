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
// A command that acts on controls directly (the default) runs as the user
// would do it: a pop-up menu still on the screen is dismissed first. Commands
// that feed the event loop (keys, pointer) pass false.
void registerScriptCommand(const std::string& name, ScriptCommand command, bool actsDirectly = true);

// Splits a script line into words; quoted words keep their spaces.
std::vector<std::string> splitScriptLine(const std::string& line, std::string& error);

struct UiObject;
// "; nearest: " and the (at most three) names closest to the wanted one, or
// empty when there are no names: the tail of an "unknown ..." error.
std::string nearestNames(const std::string& wanted, const std::vector<std::string>& names);
// The window of a title as a script writes it, or null with the error.
UiObject* findScriptWindow(const std::string& title, std::string& error);

bool scriptMode();
// Loads the script ("-": standard input); false (after a message on
// standard error) when it cannot be read.
bool loadScript(const std::string& path);
// With strict on, a refusal written to the log ("* " at the start of a
// line, the fatal "* Error: " excepted) ends the run with exitRefused once
// its line is complete.
void setScriptStrict(bool strict);
// The exit codes of a script run besides 0, the fatal 3 and the run-time
// errors' own codes.
inline constexpr int exitScriptError = 2;
inline constexpr int exitRefused = 4;
inline constexpr int exitFileFault = 5;
// The code a run that reached its end (or "quit") ends with: exitFileFault
// when a netlist could not be read or a file could not be written, else 0.
int scriptExitCode();
// Registers every module's commands (once; loadScript does it).
void registerScriptCommands();
// Performs one line as the runner does, without its pop-up menu handling,
// and returns the error the runner would end with ("" when none): for
// tests and the fuzz target, which must not end.
std::string runScriptLine(const std::string& line);
// Performs the next command (the idle hook of script mode); at the end of
// the script it ends the run as "quit" does.
void runNextScriptCommand();
// A script-only printout on standard output, CR dropped.
void scriptEcho(const std::string& text);
// The echo of the message log: as scriptEcho, and it watches the lines for
// refusals (strict mode) and file faults.
void scriptLogEcho(std::string_view text);

// Each module registers its own commands here (called once at start-up).
void registerToolkitScriptCommands();
void registerResponseScriptCommands();
void registerReportScriptCommands();
