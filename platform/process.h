#pragma once
// Run-time errors: the exit codes and their messages, and the handler that
// reports them instead of the runtime's own report (no code address).
#include <csignal>
#include <functional>
#include <string>

std::string exitCodeMessage(int code);
// Installs the handlers for floating-point faults, exhausted memory and
// the break key; enables the floating-point traps of the program.
void installRunTimeErrorHandler();
// Ends the program with the code: a non-zero code first returns the display
// to text mode and writes an empty line, the message and two line ends.
[[noreturn]] void runTimeExit(int code);
// Ends the program with the code and no report (script runs, quit).
[[noreturn]] void quietExit(int code);
// Called before the program ends by any path (closes the report file, ...).
void setExitCleanup(std::function<void()> cleanup);

// While one lives, a break (Ctrl-C, SIGTERM, SIGHUP) waits: a file being
// written is finished first, then the break ends the program as usual.
class BreakDeferred {
 public:
  BreakDeferred();
  ~BreakDeferred();
  BreakDeferred(const BreakDeferred&) = delete;
  BreakDeferred& operator=(const BreakDeferred&) = delete;

 private:
  sigset_t saved_;
};
