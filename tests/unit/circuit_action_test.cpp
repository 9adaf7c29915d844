// The "Read" button as the user works it: fields, flags, windows and log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/core/app.h"
#include "app/core/session.h"
#include "engine/analysis/polynomial.h"
#include "app/circuit/actions.h"
#include "engine/circuit/circuit.h"
#include "engine/circuit/numerators.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/windows.h"
#include "platform/memory.h"
#include "app/reports/actions.h"
#include "engine/reports/report_file.h"
#include "ui/windows.h"

namespace {

// Drives the Read action through the fields, windows and flags a user would touch, then checks
// what it left behind. The fixture builds the windows on a fresh heap budget, writes netlists into
// a temporary directory and records the log through an observer. Its fatal handler throws this
// struct with the last log line, so control leaves the reader at once and a test can catch it. A
// test that needs the action to reach its own end swaps in a handler that returns.
struct FatalStop {
  std::string lastLine;
};

class ReadAction : public ::testing::Test, public App {
 protected:
  // Ends in a slash, so a file name is appended to it directly.
  std::string dir;
  std::vector<std::string> log;

  void SetUp() override {
    std::string pattern = testing::TempDir() + "kolp_circuit_XXXXXX";
    // mkdtemp writes the directory name over the six X in place, so it needs the string's own
    // writable buffer.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern + "/";
    BuildWindows("", 639, 479);
    memoryInit(0);
    releaseNumeratorStorage(store);
    flags = ValidityFlags{};
    setLogObserver([this](std::string_view text) {
      std::string line(text);
      // The size test comes first: with fewer than two characters, size() - 2 would wrap round to
      // a huge position. A line of "ab" and CR LF has 4 characters, matches at 2 and shrinks to
      // "ab".
      if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) line.resize(line.size() - 2);
      log.push_back(line);
    });
    setFatalHandler([this] { throw FatalStop{log.empty() ? std::string() : log.back()}; });
  }
  void TearDown() override {
    // The observer and the handler capture this fixture, so they are taken away before it goes.
    setLogObserver(nullptr);
    setFatalHandler(nullptr);
    closeReportFileIfOpen();
    releaseNumeratorStorage(store);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  void write(const std::string& name, const std::string& text) {
    // Binary mode keeps CR LF as written. The stream is a temporary, so the file is closed before
    // write() returns and a reading sees the whole text.
    std::ofstream(dir + name, std::ios::binary) << text;
  }
  // Sets the fields, opens the two windows that belong to a reading, and empties the log so that a
  // test sees the lines of this reading alone.
  void read(const std::string& fieldText, int phases = 2) {
    netlistNameField->text = fieldText;
    phasesField->intValue = static_cast<std::int16_t>(phases);
    OpenWindow(directoryFrame);
    OpenWindow(netlistFrame);
    log.clear();
    readNetlistAction(readButton);
  }
};

// Gives five elements: a Gm and a Cgs for M1 and for M2, and the source I1; the switch is not
// counted. Three nodes in two phases make 6 equations, less one because S1 joins nodes 1 and 2 in
// phase 1.
const char* const workedExample = "3\r\n* SI memory cell\r\nM1 1 1 0 1 0\r\nS1 1 2 1\r\nM2 3 2 0 1 0\r\nI1 0 1 1\r\n";

TEST_F(ReadAction, ReadingSetsFieldsFlagsWindowsAndStorage) {
  write("cell.net", workedExample);
  // Set beforehand, so that finding them false later shows that the reading cleared them.
  flags.analysisMade = flags.polesComputed = flags.zerosComputed = true;
  flags.frequencyResponseValid = flags.polesZerosPlotValid = flags.transientValid = true;
  outputNodeField->intValue = 5;
  sensitivityOutputField->intValue = 2;
  OpenWindow(sensitivityFrame);

  read(dir + "cell");

  EXPECT_EQ(netlistNameField->text, dir + "cell.net");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "Reading file " + dir + "cell.net");
  // The file line, then the 12 lines the reader lists for this netlist.
  EXPECT_EQ(log.size(), 13u);
  EXPECT_EQ(log.back(), "Maximum complexity order (in z): 1");
  EXPECT_EQ(circuit.netlistBaseName, dir + "cell");
  EXPECT_EQ(circuit.elementCount, 5);

  EXPECT_TRUE(flags.netlistRead);
  EXPECT_FALSE(flags.analysisMade || flags.polesComputed || flags.zerosComputed || flags.frequencyResponseValid ||
               flags.polesZerosPlotValid || flags.transientValid);

  EXPECT_EQ(complexityField->intValue, 1);
  EXPECT_EQ(inputPhaseField->maxInt, 2);
  EXPECT_EQ(outputPhaseField->maxInt, 2);
  EXPECT_EQ(outputNodeField->maxInt, 3);
  EXPECT_EQ(sensitivityOutputField->maxInt, 3);
  EXPECT_EQ(outputNodeField->intValue, 1);         // 5 was beyond the 3 slots
  EXPECT_EQ(sensitivityOutputField->intValue, 2);  // within them

  EXPECT_FALSE(netlistFrame->isOpen);
  EXPECT_FALSE(directoryFrame->isOpen);
  EXPECT_FALSE(sensitivityFrame->isOpen);
  EXPECT_TRUE(analysisFrame->isOpen);

  EXPECT_EQ(store.normalNumerators.size(), 10u);
  EXPECT_EQ(store.adjointNumerators.size(), 10u);
  EXPECT_EQ(numeratorStorageBytes(store), 2 * 5 * 2 * polynomialRecordBytes);
}

TEST_F(ReadAction, AMissingFileLeavesNoCircuit) {
  write("cell.net", workedExample);
  read(dir + "cell.net");
  ASSERT_TRUE(flags.netlistRead);
  // Free memory once the storage is given back: what is free now plus what the store holds.
  const std::int32_t freeBefore = memoryTotalFree() + static_cast<std::int32_t>(numeratorStorageBytes(store));

  // The second name is the bare directory: no file name follows its slash.
  for (const std::string& name : {dir + "missing", dir}) {
    SCOPED_TRACE(name);
    read(name);
    const std::string shown = name.find('.') == std::string::npos ? name + ".net" : name;
    EXPECT_EQ(log, std::vector<std::string>{"* File " + shown + " not found"});
    EXPECT_FALSE(flags.netlistRead);
    EXPECT_EQ(numeratorStorageBytes(store), 0);
    EXPECT_EQ(memoryTotalFree(), freeBefore);
    EXPECT_TRUE(store.normalNumerators.empty());
  }
}

// What is no regular file, or cannot be read, is refused with one line and
// leaves no circuit: nothing waits on a pipe or reads a device for ever.
TEST_F(ReadAction, FilesThatAreNoNetlistAreRefused) {
  std::filesystem::create_directory(dir + "folder.net");
  // Opening a pipe for reading waits until a writer opens it, so a reader that did not look at the
  // file type first would hang here.
  ASSERT_EQ(mkfifo((dir + "pipe.net").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir + "zero.net");
  // On Linux this counts as a regular file, but reading from its start fails, which gives the
  // other verdict.
  std::filesystem::create_symlink("/proc/self/mem", dir + "mem.net");
  struct Case {
    const char* name;
    const char* verdict;
  };
  const Case cases[] = {{"folder.net", " not found"}, {"pipe.net", " not found"}, {"zero.net", " not found"},
                        {"mem.net", " cannot be read"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A good circuit is read before each refusal, so there are a flag and storage to lose.
    write("cell.net", workedExample);
    read(dir + "cell.net");
    ASSERT_TRUE(flags.netlistRead);
    read(dir + c.name);
    EXPECT_EQ(log, std::vector<std::string>{"* File " + dir + c.name + c.verdict});
    EXPECT_FALSE(flags.netlistRead);
    EXPECT_EQ(numeratorStorageBytes(store), 0);
  }
}

// The factors of the "MOSFET Parameters" multiply every Gm: a factor whose
// products the analysis cannot take is refused before the file is read.
TEST_F(ReadAction, MosfetFactorsOutOfRangeAreRefused) {
  write("cell.net", workedExample);
  struct Case {
    UiObject* field;
    Real value;
    const char* refusal;
  };
  // Three ways out of the range: too large, too large with a negative sign, and too small but not
  // 0.
  const Case cases[] = {{cgsField, 1e300, "* Invalid Cgs for Gm=1"},
                        {cgdField, -1e61, "* Invalid Cgd for Gm=1"},
                        {gdsField, 1e-300, "* Invalid Gds for Gm=1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    const Real old = c.field->realValue;
    c.field->realValue = c.value;
    read(dir + "cell.net");
    // Put back before the checks, so that the next case has one bad factor and the last reading
    // has none.
    c.field->realValue = old;
    EXPECT_EQ(log, std::vector<std::string>{c.refusal});
    EXPECT_FALSE(flags.netlistRead);
  }
  read(dir + "cell.net");
  EXPECT_TRUE(flags.netlistRead);
}

TEST_F(ReadAction, ReadingClosesTheReportFile) {
  write("cell.net", workedExample);
  ASSERT_TRUE(reportCreate(dir + "cell.klp"));
  ASSERT_TRUE(reportIsOpen());
  read(dir + "cell");
  EXPECT_FALSE(reportIsOpen());
}

TEST_F(ReadAction, StructuralErrorsAreFatalAfterTheLinesBeforeThem) {
  write("bad.net", "3\nR1 1 0 1\nS1 1 2 5\n");
  try {
    read(dir + "bad");
    FAIL() << "the reading went on";
  } catch (const FatalStop& stop) {
    // The message, then the line for the user, then the wait.
    EXPECT_EQ(stop.lastLine,
              "\r\n* Error: S1: 1(a),2(b),5: Invalid phase\r\n"
              "line 3: phase 5 is beyond the 2 phases read; read the netlist with \"Number of phases\" set to 5 or "
              "more (kolp --phases 5)\r\n\nTouch any key to interrupt...");
  }
  const std::vector<std::string> before = {"Reading file " + dir + "bad.net", "Number of nodes: 3",
                                           "Circuit description:", "R1: 1(a),0(b),1(R)"};
  ASSERT_GE(log.size(), before.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4), before);
}

// The interactive program after the key of a fatal error: the action ends,
// the circuit before is gone with its results and its storage, the report
// file stays open, and the "Netlist File" window is back.
TEST_F(ReadAction, AFailedReadingEndsTheActionNotTheSession) {
  write("cell.net", workedExample);
  const std::vector<std::pair<const char*, const char*>> failures = {
      {"phase", "3\nR1 1 0 1\nS1 1 2 5\n"},
      {"letter", "3\nR1 1 0 1\nJ1 2 0 1\n"},
      {"number", "3\nR1 1 0 1k\n"},
      {"forbidden", "2\nS1 1 2 1\nS2 2 1 1\n"},
  };
  for (const auto& [name, text] : failures) {
    SCOPED_TRACE(name);
    read(dir + "cell");
    ASSERT_TRUE(flags.netlistRead);
    // Taken while the storage is still held, so its bytes are added to get the figure expected
    // after the failure.
    const std::int32_t freeWithout = memoryTotalFree() + static_cast<std::int32_t>(numeratorStorageBytes(store));
    flags.analysisMade = flags.polesComputed = flags.frequencyResponseValid = flags.transientValid = true;
    // Opened after the good reading, which would have closed it.
    ASSERT_TRUE(reportCreate(dir + "cell.klp"));
    // Returns instead of throwing, so the action reaches its own end and can be checked there.
    setFatalHandler([] {});  // the key pressed
    write(std::string(name) + ".net", text);
    read(dir + name);
    setFatalHandler([this] { throw FatalStop{log.empty() ? std::string() : log.back()}; });
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("* Error: "), std::string::npos);
    EXPECT_FALSE(flags.netlistRead || flags.analysisMade || flags.polesComputed || flags.frequencyResponseValid ||
                 flags.transientValid);
    EXPECT_EQ(circuit.elementCount, 0);
    EXPECT_EQ(numeratorStorageBytes(store), 0);
    EXPECT_TRUE(reportIsOpen());
    EXPECT_TRUE(netlistFrame->isOpen);
    // Without the image the window saved, the heap is as before the reading.
    CloseWindow(netlistFrame);
    EXPECT_EQ(memoryTotalFree(), freeWithout);
    reportClose();
  }
  // A good reading afterwards works as ever, and closes the report file.
  ASSERT_TRUE(reportCreate(dir + "cell.klp"));
  read(dir + "cell");
  EXPECT_TRUE(flags.netlistRead);
  EXPECT_FALSE(reportIsOpen());
}

TEST_F(ReadAction, MosfetChangesNeedANewReading) {
  write("cell.net", workedExample);
  read(dir + "cell");
  ASSERT_TRUE(flags.netlistRead);
  cgsField->realValue = 2;
  // Assigning the value runs no code; the field's notify procedure is what drops the circuit.
  InvokeProcedure(cgsField->notify, cgsField);
  EXPECT_FALSE(flags.netlistRead);

  cgsModeSetting->value = 2;
  read(dir + "cell.net");
  // Index 4 follows the file line, the node count, the heading and the comment. Cgs is the factor
  // 2 times the Gm of 1.
  EXPECT_EQ(log[4], "M1: 1(d),1(g),0(s),1(Gm),2(Cgs),0.01(Cgd)");
  // Each transistor now has a Cgd besides its Gm and Cgs: 2 times 3, plus I1.
  EXPECT_EQ(circuit.elementCount, 7);

  // Closing the window offers the netlist for a new reading.
  OpenWindow(mosfetFrame);
  CloseWindow(mosfetFrame);
  EXPECT_TRUE(directoryFrame->isOpen);
  EXPECT_TRUE(netlistFrame->isOpen);
  EXPECT_EQ(toolkit.topWindow, netlistFrame);
  EXPECT_EQ(netlistFrame->below, directoryFrame);
}

}  // namespace
