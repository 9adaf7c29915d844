#pragma once
// The headless script runner: one command per line, names in double quotes
// when they contain spaces. Performs each command as the user's action would.
#include <functional>
#include <string>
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

bool scriptMode();
// Loads the script; false (after a message on standard error) when it
// cannot be read.
bool loadScript(const std::string& path);
// Performs the next command (the idle hook of script mode); at the end of
// the script it ends the run as "quit" does.
void runNextScriptCommand();
// Echo of the message log on standard output, CR dropped.
void scriptEcho(const std::string& text);

// Each module registers its own commands here (called once at start-up).
void registerToolkitScriptCommands();
void registerResponseScriptCommands();
void registerReportScriptCommands();
