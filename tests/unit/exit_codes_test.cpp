/*
 * Runs the program as a child process and checks how it ends: the exit code, and the exact text or
 * a part of it that goes to standard output or standard error. Runtime faults and bad netlist
 * numbers report on standard output with the code of the fault, while script mistakes report on
 * standard error with code 2. Only the message lookup is called directly, without a child. Each
 * run starts a new process, so no case depends on an earlier one, and the tables hold the expected
 * wording character for character.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/process.h"
#include "program_run.h"

namespace {

// Codes 1 and 106 have a text of their own; 4 and 216 expect the generic form, which carries the
// number, as in "Error # 216".
TEST(ExitCodes, MessagesOfTheTable) {
  EXPECT_EQ(exitCodeMessage(1), "Graphics driver not found");
  EXPECT_EQ(exitCodeMessage(106), "Invalid numerical format");
  EXPECT_EQ(exitCodeMessage(4), "Error # 4");
  EXPECT_EQ(exitCodeMessage(216), "Error # 216");
}

#if !defined(__SANITIZE_ADDRESS__)
// The sanitizers take these signals for their own, so the faults are
// provoked only in the plain build.
struct FaultCase {
  // The word passed to the script command "fault", so "division" is sent as the line "fault
  // division".
  const char* fault;
  int code;
  const char* message;
};

// A fault ends the process, so every case needs its own run.
TEST(ExitCodes, RealFaultsEndTheProgramWithTheirReport) {
  const FaultCase cases[] = {
      {"division", 200, "Division by zero"}, {"overflow", 205, "Overflow"},
      {"invalid", 207, "Invalid numerical operation"}, {"stack", 202, "Stack overflow"},
      {"heap", 203, "Heap overflow"}, {"break", 255, "Interrupted by user"},
  };
  for (const FaultCase& c : cases) {
    ProgramRun run = runProgram(std::string("fault ") + c.fault + "\n");
    EXPECT_EQ(run.exitCode, c.code) << c.fault;
    // An empty line, the message and two line ends; never a code address.
    EXPECT_EQ(run.out, std::string("\n") + c.message + "\n\n") << c.fault;
  }
}
#endif

TEST(ExitCodes, TheProgramsOwnFailures) {
  // No graphics driver 7: the library's message, then the handler's report.
  ProgramRun graphics = runProgram("", "mynet 7 0");
  EXPECT_EQ(graphics.exitCode, 1);
  EXPECT_EQ(graphics.out, "Graphics driver not found\n\nGraphics driver not found\n\n");

  // A netlist number that is not a number of the type ends the program in
  // text mode; a value out of range is no floating-point fault.
  for (const char* value : {"1k", "1e99999"}) {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/kolp-netlist-XXXXXX";
    std::string directory = mkdtemp(pattern);
    {
      // The inner block closes the stream, which flushes the netlist to disk before the program
      // opens it. Binary mode keeps the written CR LF line ends as they are.
      std::ofstream netlist(directory + "/bad.net", std::ios::binary);
      netlist << "1\r\nR1 1 0 " << value << "\r\n";
    }
    // The script says "bad" although the file on disk is bad.net, and the program runs in the
    // temporary directory to find it there.
    ProgramRun number =
        runProgram("set \"Netlist File\" \"Filename\" bad\npress \"Netlist File\" \"Read\"\n", "", directory);
    // Removed before the checks, because a failing ASSERT leaves the test at once and would skip a
    // later cleanup.
    std::filesystem::remove_all(directory);
    EXPECT_EQ(number.exitCode, 106) << value;
    // The expected tail is 24 characters of message and three line ends, 27 in all. With shorter
    // output the unsigned subtraction below would wrap and substr would throw.
    ASSERT_GE(number.out.size(), 27u) << value;
    // Only the end is compared, so whatever text mode prints earlier does not matter.
    EXPECT_EQ(number.out.substr(number.out.size() - 27), "\nInvalid numerical format\n\n") << value;
  }
}

TEST(ExitCodes, ScriptErrorsNameTheLineAndEndWithTwo) {
  struct ScriptCase {
    const char* script;
    const char* error;
  };
  const ScriptCase cases[] = {
      {"# a comment\n\nbogus\n", "script line 3: unknown command \"bogus\"\n"},
      {"set \"Nowhere\" \"Filename\" x\n",
       "script line 1: unknown window \"Nowhere\"; nearest: \"Help\", \"KOLP\", \"Messages\"\n"},
      {"set \"Netlist Fil\" \"Filename\" x\n",
       "script line 1: unknown window \"Netlist Fil\"; nearest: \"Netlist File\", \"Report File\", \"Export File\"\n"},
      {"press \"Netlist File\" \"Nothing\"\n",
       "script line 1: unknown label \"Nothing\" in window \"Netlist File\"; nearest: \"Read\"\n"},
      {"set \"netlist file\" \"Phases\" 2\n",
       "script line 1: unknown label \"Phases\" in window \"Netlist File\"; nearest: \"Filename\", "
       "\"Number of phases\"\n"},
      {"choose \"Numerator Parameters\" \"Type\" \"Total\"\n", "script line 1: unknown item \"Total\" of \"Type\"; nearest: \"Global\", \"Partial\"\n"},
      {"menu \"Main menu:\" \"exit\"\n",
       "script line 1: unknown item \"exit\" of menu \"Main menu:\"; nearest: \"quit\", \"netlist\", \"back\"\n"},
      {"menu \"Main\" \"quit\"\n", "script line 1: unknown menu \"Main\"; nearest: \"Main menu:\", \"Msg menu\", "
       "\"Plot menu:\"\n"},
      {"set \"Netlist File\" \"Number of phases\" 16.4\n",
       "script line 1: the field \"Number of phases\" rejects \"16.4\" at character 1: 16.4 is out of range for "
       "\"Number of phases\": it takes an integer from 1 to 16\n"},
      {"set \"Netlist File\" \"Number of phases\" 1x\n",
       "script line 1: the field \"Number of phases\" rejects \"1x\" at character 2: \"1x\" is no number for "
       "\"Number of phases\": character 2 cannot be used (write digits with an optional point and exponent, such as "
       "5E5; there are no unit suffixes)\n"},
      {"set \"Spectrum Parameters\" \"Input frequency\" 500k\n",
       "script line 1: the field \"Input frequency\" rejects \"500k\" at character 4: \"500k\" is no number "
       "for \"Input frequency\": character 4 cannot be used (write digits with an optional point and exponent, "
       "such as 5E5; there are no unit suffixes)\n"},
      {"set \"Numerator Parameters\" \"Output node\" 0\n",
       "script line 1: the field \"Output node\" rejects \"0\" at character 1: 0 is out of range for \"Output "
       "node\": it takes an integer of at least 1\n"},
      {"set \"Netlist File\" \"Filename\" " KOLP_SOURCE_DIR "/examples/integrator.net\n"
       "press \"Netlist File\" \"Read\"\nset \"Numerator Parameters\" \"Output node\" 99\n",
       "script line 3: the field \"Output node\" rejects \"99\" at character 1: 99 is out of range for \"Output "
       "node\": it takes an integer from 1 to 4\n"},
      {"set \"Analysis and Sampling Parameters\" \"Interpolation circle radius\" 1e99999\n",
       "script line 1: the field \"Interpolation circle radius\" rejects \"1e99999\" at character 1: 1e99999 is out "
       "of range for \"Interpolation circle radius\": it is beyond the largest number the program holds\n"},
      // A value a field cannot hold is refused whole, never cut.
      {"set \"Netlist File\" \"Number of phases\" 00000000000000000000000000000000000000000000000000000000000001\n",
       "script line 1: the field \"Number of phases\" takes at most 60 characters, not 62\n"},
      {"set \"Netlist File\" \"Filename\n", "script line 1: unbalanced quotes\n"},
  };
  for (const ScriptCase& c : cases) {
    ProgramRun run = runProgram(c.script);
    EXPECT_EQ(run.exitCode, 2) << c.script;
    // Compares the whole of standard error, so any extra output there also fails the case.
    EXPECT_EQ(run.err, c.error) << c.script;
  }
}

// Looks only for fragments, so the rest of the help text can change freely.
TEST(ExitCodes, HelpShowsTheCommandLine) {
  ProgramRun run = runProgram("", "--help");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("[netlist [driver mode]]"), std::string::npos);
  EXPECT_NE(run.out.find("--script FILE"), std::string::npos);
  EXPECT_NE(run.out.find("--no-mouse"), std::string::npos);
}

}  // namespace
