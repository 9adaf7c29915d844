/*
 * Runs the program under test through the shell, with its script and captured output in a fresh
 * directory under /tmp that is deleted once both texts are read back.
 */
#include "program_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}
}  // namespace

ProgramRun runProgram(const std::string& scriptText, const std::string& arguments, const std::string& directory) {
  namespace fs = std::filesystem;
  // mkdtemp writes the final name into this array, so it cannot be a string literal.
  char pattern[] = "/tmp/kolp-run-XXXXXX";
  fs::path scratch = mkdtemp(pattern);
  fs::path where = directory.empty() ? scratch : fs::path(directory);
  {
    std::ofstream script(scratch / "run.script", std::ios::binary);
    script << scriptText;
  }
  // The arguments stand unquoted so that the shell splits them into words. Input from /dev/null
  // gives end of file instead of waiting.
  std::string command = "cd '" + where.string() + "' && '" KOLP_PROGRAM "' --script '" +
                        (scratch / "run.script").string() + "' " + arguments + " </dev/null >'" +
                        (scratch / "out").string() + "' 2>'" + (scratch / "err").string() + "'";
  int status = std::system(command.c_str());
  ProgramRun run;
  // The status is the shell's, so a failed cd also shows as a nonzero code.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = readFile(scratch / "out");
  run.err = readFile(scratch / "err");
  fs::remove_all(scratch);
  return run;
}
