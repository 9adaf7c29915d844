#pragma once
#include <string>
#include <vector>

// The command line: options first, then the netlist name and, with exactly
// three parameters, the graphics driver and mode.
struct CommandLine {
  bool help = false;
  bool noMouse = false;
  std::string script;
  std::vector<std::string> parameters;
  std::string error;
};
CommandLine parseCommandLine(int argc, char** argv);
std::string usageText(const char* program);

int kolpMain(int argc, char** argv);
