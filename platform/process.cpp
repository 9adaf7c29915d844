#include "platform/process.h"

#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <pthread.h>
#include <unistd.h>
#include <vector>

#include "platform/graphics.h"

namespace {
// What the signal handlers and the exit paths share: they belong to the
// process (its signals, its main stack, its one end), not to a program.
struct ProcessErrorState {
  // Run once before the process ends, whichever program in it ends it.
  std::function<void()> exitCleanup;
  // The main thread's stack, to tell its overflow from a stray access.
  char* stackLow = nullptr;
  char* stackHigh = nullptr;
  // The stack the SIGSEGV handler runs on.
  std::vector<char> alternateStack;
} processErrors;

// Writes the report of a code with write(2) only: also used from signal
// handlers.
void writeReport(int code) {
  const char* message = nullptr;
  char buffer[64];
  switch (code) {
    case 1: message = "Graphics driver not found"; break;
    case 106: message = "Invalid numerical format"; break;
    case 200: message = "Division by zero"; break;
    case 202: message = "Stack overflow"; break;
    case 203: message = "Heap overflow"; break;
    case 205: message = "Overflow"; break;
    case 207: message = "Invalid numerical operation"; break;
    case 255: message = "Interrupted by user"; break;
    default: {
      // "Error # " and the code, without printf (signal-safe).
      std::strcpy(buffer, "Error # ");
      char digits[16];
      int n = code < 0 ? -code : code, k = 0;
      do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
      } while (n > 0);
      std::size_t at = std::strlen(buffer);
      if (code < 0) buffer[at++] = '-';
      while (k > 0) buffer[at++] = digits[--k];
      buffer[at] = '\0';
      message = buffer;
    }
  }
  auto put = [](const char* text) {
    ssize_t ignored = write(STDOUT_FILENO, text, std::strlen(text));
    (void)ignored;
  };
  put("\n");
  put(message);
  put("\n\n");
}

void onFloatingPointFault(int, siginfo_t* info, void*) {
  int code = 207;
  if (info != nullptr) {
    switch (info->si_code) {
      case FPE_FLTDIV:
      case FPE_INTDIV: code = 200; break;
      case FPE_FLTOVF:
      case FPE_INTOVF: code = 205; break;
      default: code = 207;
    }
  }
  writeReport(code);
  _exit(code);
}

void onSegmentationFault(int, siginfo_t* info, void*) {
  char* address = info != nullptr ? static_cast<char*>(info->si_addr) : nullptr;
  const ProcessErrorState& p = processErrors;
  bool stack =
      address != nullptr && p.stackLow != nullptr && address >= p.stackLow - 1024 * 1024 && address < p.stackHigh;
  int code = stack ? 202 : 216;
  writeReport(code);
  _exit(code);
}

void onBreak(int) {
  writeReport(255);
  _exit(255);
}

void onOutOfMemory() { runTimeExit(203); }
}  // namespace

std::string exitCodeMessage(int code) {
  switch (code) {
    case 1: return "Graphics driver not found";
    case 106: return "Invalid numerical format";
    case 200: return "Division by zero";
    case 202: return "Stack overflow";
    case 203: return "Heap overflow";
    case 205: return "Overflow";
    case 207: return "Invalid numerical operation";
    case 255: return "Interrupted by user";
    default: return "Error # " + std::to_string(code);
  }
}

void setExitCleanup(std::function<void()> cleanup) { processErrors.exitCleanup = std::move(cleanup); }

BreakDeferred::BreakDeferred() {
  sigset_t breaks;
  sigemptyset(&breaks);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&breaks, signal);
  pthread_sigmask(SIG_BLOCK, &breaks, &saved_);
}

// A break that came meanwhile is delivered here.
BreakDeferred::~BreakDeferred() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

void installRunTimeErrorHandler() {
  struct sigaction action {};
  action.sa_sigaction = onFloatingPointFault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, nullptr);
  // Being told to stop by the system ends the run as a break does; a
  // signal ignored at start (nohup, a background job) stays ignored.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    std::signal(signal, onBreak);
  }

  // Stack overflow is reported from an alternate stack.
  processErrors.alternateStack.assign(64 * 1024, 0);
  stack_t alternate{};
  alternate.ss_sp = processErrors.alternateStack.data();
  alternate.ss_size = processErrors.alternateStack.size();
  sigaltstack(&alternate, nullptr);
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    void* low = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attributes, &low, &size);
    processErrors.stackLow = static_cast<char*>(low);
    processErrors.stackHigh = processErrors.stackLow + size;
    pthread_attr_destroy(&attributes);
  }
  struct sigaction segv {};
  segv.sa_sigaction = onSegmentationFault;
  segv.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&segv.sa_mask);
  sigaction(SIGSEGV, &segv, nullptr);
  std::set_new_handler(onOutOfMemory);
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
}

namespace {
void cleanUp() {
  if (processErrors.exitCleanup) {
    auto cleanup = std::move(processErrors.exitCleanup);
    processErrors.exitCleanup = nullptr;
    cleanup();
  }
  std::fflush(stdout);
}
}  // namespace

void runTimeExit(int code) {
  cleanUp();
  if (code != 0) writeReport(code);
  std::exit(code);
}

void quietExit(int code) {
  cleanUp();
  std::exit(code);
}
