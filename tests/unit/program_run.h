#pragma once
// Runs this test's program as a separate process and collects what it
// printed and its exit code.
#include <string>

struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the program with the script text (written to a temporary file) and
// the extra command-line words, in the given directory (a temporary one
// when empty).
ProgramRun runProgram(const std::string& scriptText, const std::string& arguments = "",
                      const std::string& directory = "");
