#pragma once
#include <string>

#include "engine/build.h"
#include <vector>

// The command line: options first, then the netlist name and, with exactly
// three parameters, the graphics driver and mode.
struct CommandLine {
  bool help = false;
  bool noMouse = false;
  bool strict = false;
  std::string script;
  int phases = 0;  // --phases: the "Number of phases" at start-up; 0: the default
  std::vector<std::string> parameters;
  std::string error;
};
CommandLine parseCommandLine(int argc, char** argv);
std::string usageText(const char* program);

int kolpMain(int argc, char** argv);
