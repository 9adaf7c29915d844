// The report file, the plot menu, the group file and the transient plot as
// the user works them: through the windows' procedures.
#include <gtest/gtest.h>

#include "app/core/app.h"
#include "small_store.h"

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/core/session.h"
#include "platform/graphics.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/windows.h"
#include "platform/memory.h"
#include "app/reports/actions.h"
#include "engine/reports/references.h"
#include "engine/reports/export.h"
#include "engine/reports/report_file.h"
#include "reports_scratch.h"
#include "engine/responses/arrays.h"
#include "engine/responses/transient.h"
#include "app/responses/transient_actions.h"
#include "engine/io.h"
#include "ui/windows.h"

namespace {

// Binary mode keeps the carriage returns that the expected texts contain. A file that cannot be
// opened gives an empty string.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The plot menu acts on the window in front, so the window is opened first; the chosen item is
// then set and the menu's notification called directly, as a click would do.
void choosePlotItem(App& app, UiObject* front, int item) {
  app.OpenWindow(front);
  app.plotMenu->value = static_cast<std::int16_t>(item);
  app.plotMenuNotify(app.plotMenu);
}
// These values go into the menu as they stand, so their order must stay that of the plot menu's
// items, counted from 1.
enum { SaveReference = 1, DeleteReference, SaveInReport, CloseReport, Parameters };

class ReportActions : public ::testing::Test, public App {
 protected:
  ReportsScratch scratch;
  void SetUp() override {
    // The windows' geometry is the 640x480 screen's, whatever mode an
    // earlier test of this binary left behind when it closed the graphics.
    ASSERT_EQ(grInit(0, 0, ""), grOk);
    grClose();
    // The two numbers are the largest coordinates of a 640x480 screen, not its size.
    BuildWindows("", 639, 479);
    // The heap, the open report and the saved references are brought back to a known start. The
    // tests expect references to be numbered from #1 and the first save to find no report open.
    memoryInit(0);
    closeReportFileIfOpen();
    while (deleteFrequencyReference(programSession.references) != 0) {
    }
    while (deleteTransientReference(programSession.references) != 0) {
    }
    // The report header prints this fixed time, so its text can be compared whole. TearDown
    // removes the variable again.
    setenv("KOLP_CLOCK", "2026-03-05 09:07:03", 1);
    circuit = Circuit{};
    // The report and group file names are made from this base name, which keeps both inside the
    // scratch directory. The header's title shows it too, path included.
    circuit.netlistBaseName = scratch.path + "lowpass";
    circuit.nodeCount = 3;
    circuit.phaseCount = 2;
    // All results start as not valid; a test turns on the flag of the table it wants to save.
    flags = ValidityFlags{};
    flags.netlistRead = true;
    flags.analysisMade = true;
    // Three transient samples.
    transient.lastSample = 2;
    for (int k = 0; k <= 2; ++k) {
      timeSamples[k] = 0.25 * k;
      inputSamples[k] = 1;
      // The first sample is written as a plain 0.0 because -0.5 * 0 is a negative zero, which
      // could print with a minus sign.
      outputSamples[k] = k == 0 ? 0.0 : -0.5 * k;
    }
  }
  void TearDown() override {
    // A test may end with its report still open, so it is closed here.
    closeReportFileIfOpen();
    unsetenv("KOLP_CLOCK");
  }
  std::string reportPath() const { return circuit.netlistBaseName + ".klp"; }
};

// The header stops after "Title: " because the base name that follows differs from run to run; the
// tests add it and the line of nodes and phases.
const char* const header =
    "*====* KOLP *====* Version 1.3a of 11/01/95 *====* 5/3/2026 9:7:3 *====*\r\n"
    "\r\nTitle: ";
// The table made from the three samples of SetUp. It begins with a line end of its own, so two
// tables in a row are parted by an empty line.
const char* const transientTableText =
    "\r\nTransient response:\r\nInput: 1 A step\r\n"
    "Numerator: N(1); Sw. frequency=1 Hz\r\n"
    "\r\n       Time (s)         Vi (V)         Vo (V)\r\n\r\n"
    "    0.000000000    1.000000000    0.000000000\r\n"
    "    0.250000000    1.000000000   -0.500000000\r\n"
    "    0.500000000    1.000000000   -1.000000000\r\n";

TEST_F(ReportActions, OneOpenGivesOneHeaderAndTwoTables) {
  flags.transientValid = true;
  // With no report open, the save only brings up the name window with a proposed name. The table
  // waits until "Open" is pressed, which writes the header and then the table.
  choosePlotItem(*this, transientFrame, SaveInReport);
  EXPECT_EQ(toolkit.topWindow, reportFrame);
  EXPECT_EQ(reportNameField->text, reportPath());
  openReportAction(reportOpenButton);
  EXPECT_FALSE(reportFrame->isOpen);
  // The report is open now, so this table is appended at once, without a second header.
  choosePlotItem(*this, transientFrame, SaveInReport);
  saveLogInReport();
  choosePlotItem(*this, transientFrame, CloseReport);
  // Closing a second time finds nothing open and says so in the log.
  choosePlotItem(*this, transientFrame, CloseReport);
  // The report gets just these two lines: "Messages written" is logged after the messages have
  // been copied, and the closing later still.
  const std::string log =
      "Transient response table written\r\nTransient response table written\r\n";
  EXPECT_EQ(logContents(), log + "Messages written\r\nReport file " + reportPath() +
                               " closed\r\n* No report file open\r\n");
  EXPECT_EQ(fileText(reportPath()), std::string(header) + circuit.netlistBaseName +
                                        "\r\n\r\nNodes: 3; Phases: 2\r\n" + transientTableText + transientTableText +
                                        "\r\nMessages:\r\n\r\n" + log);
}

TEST_F(ReportActions, MessagesOpenTheReportAndTheNameIsProposedAgain) {
  logLine("first line");
  // The messages take the same way as a table: with no report open they wait for the name window.
  saveLogInReport();
  EXPECT_EQ(toolkit.topWindow, reportFrame);
  reportNameField->text = scratch.path + "typed.klp";
  saveLogInReport();  // a new proposal replaces what was typed
  EXPECT_EQ(reportNameField->text, reportPath());
  reportNameField->text = scratch.path + "other.klp";
  // The typed name is used as it stands, and the waiting messages are written right after the
  // header.
  openReportAction(reportOpenButton);
  EXPECT_NE(fileText(scratch.path + "other.klp").find("\r\nMessages:\r\n\r\nfirst line\r\n"), std::string::npos);
  flags.netlistRead = false;
  // The report is closed first so that the save has to ask for a name again, which it refuses to
  // do without a netlist. The messages are cleared so that the log holds this refusal alone.
  closeReportFileIfOpen();
  clearMessages();
  saveLogInReport();
  EXPECT_EQ(logContents(), "* No netlist read\r\n");
  EXPECT_FALSE(reportFrame->isOpen);
}

// A header that cannot be written leaves no report open.
TEST_F(ReportActions, FailedOpenLeavesNoReport) {
  std::ofstream(scratch.path + "plain") << "x";
  flags.transientValid = true;
  std::vector<std::string> names = {scratch.path + "plain/r.klp"};
  // The two names fail at different points: the path below a regular file cannot be created at
  // all, while /dev/full opens and then takes no bytes of the header.
  if (std::filesystem::is_character_file("/dev/full")) names.push_back("/dev/full");
  for (const std::string& name : names) {
    clearMessages();
    choosePlotItem(*this, transientFrame, SaveInReport);
    // The name is set after the save, since the save puts its own proposal into the field.
    reportNameField->text = name;
    openReportAction(reportOpenButton);
    EXPECT_FALSE(reportIsOpen()) << name;
    // Asking to close is a second check, by way of the user's menu, that the failed open left
    // nothing behind.
    choosePlotItem(*this, transientFrame, CloseReport);
    EXPECT_EQ(logContents(), "* Failure in writting file\r\n* No report file open\r\n") << name;
  }
}

// A table that cannot be appended is reported; the report stays open.
TEST_F(ReportActions, FailedAppendKeepsTheReportOpen) {
  flags.transientValid = true;
  choosePlotItem(*this, transientFrame, SaveInReport);
  openReportAction(reportOpenButton);
  ASSERT_TRUE(reportIsOpen());
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Without this, the signal sent when the size limit is passed would end the test program instead
  // of making the write fail.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  const std::size_t size = fileText(reportPath()).size();
  rlimit small = saved;
  // The file may grow by 10 bytes, less than one row of the table, so the append fails part way.
  small.rlim_cur = size + 10;
  setrlimit(RLIMIT_FSIZE, &small);
  clearMessages();
  choosePlotItem(*this, transientFrame, SaveInReport);
  // The limit holds for the whole process, so it is lifted as soon as the save is done.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(logContents(), "* Failure in writting file\r\n");
  EXPECT_TRUE(reportIsOpen());
  clearMessages();
  // The same save goes through once there is room: the earlier failure does not stick to the
  // report.
  choosePlotItem(*this, transientFrame, SaveInReport);
  EXPECT_EQ(logContents(), "Transient response table written\r\n");
}

TEST_F(ReportActions, TablesNotCurrentAreNotSaved) {
  // Over the main window the item means the frequency response, over the transient window the
  // transient table. Neither is valid yet, so both are refused before the name window opens.
  choosePlotItem(*this, mainFrame, SaveInReport);
  choosePlotItem(*this, transientFrame, SaveInReport);
  EXPECT_FALSE(reportFrame->isOpen);
  // The table became stale between the save and "Open": header only.
  flags.transientValid = true;
  choosePlotItem(*this, transientFrame, SaveInReport);
  // The validity is looked at again when "Open" is pressed, not just when the save was asked for.
  // That gives the third "Nothing to save", and a report with its header alone.
  flags.transientValid = false;
  openReportAction(reportOpenButton);
  EXPECT_EQ(logContents(), "* Nothing to save\r\n* Nothing to save\r\n* Nothing to save\r\n");
  EXPECT_TRUE(reportIsOpen());
  EXPECT_EQ(fileText(reportPath()).find("Transient"), std::string::npos);
}

TEST_F(ReportActions, PlotMenuOverOtherWindowsAndParameters) {
  // The roots window has no table or reference of its own: saving points the user to the messages
  // listing, and the two reference items answer that they are not implemented.
  choosePlotItem(*this, rootsFrame, SaveInReport);
  choosePlotItem(*this, rootsFrame, SaveReference);
  choosePlotItem(*this, rootsFrame, DeleteReference);
  EXPECT_EQ(logContents(), "* Save the messages listing\r\n* Not implemented\r\n* Not implemented\r\n");
  // Pairs of the window in front and the parameter window that the menu's last item must open over
  // it.
  const std::pair<UiObject*, UiObject*> parameters[] = {
      {mainFrame, frequencyFrame}, {transientFrame, transientParametersFrame}, {rootsFrame, rootsParametersFrame}};
  for (const auto& [front, opened] : parameters) {
    choosePlotItem(*this, front, Parameters);
    EXPECT_EQ(toolkit.topWindow, opened);
  }
}

TEST_F(ReportActions, ReferencesFourAtMostNewestDeletedFirst) {
  flags.frequencyResponseValid = true;
  flags.transientValid = true;
  // Four references are the most that can be held, so the fifth save is refused with the same
  // message that a full heap gives.
  for (int n = 1; n <= 5; ++n) choosePlotItem(*this, mainFrame, SaveReference);
  // Deleting takes the newest first, #4 and then #3, so two frequency references remain at the
  // end. The transient references have a list and numbers of their own, starting at #1.
  choosePlotItem(*this, mainFrame, DeleteReference);
  choosePlotItem(*this, mainFrame, DeleteReference);
  choosePlotItem(*this, transientFrame, SaveReference);
  choosePlotItem(*this, transientFrame, DeleteReference);
  choosePlotItem(*this, transientFrame, DeleteReference);
  EXPECT_EQ(logContents(),
            "Frequency response reference #1 saved\r\n"
            "Frequency response reference #2 saved\r\n"
            "Frequency response reference #3 saved\r\n"
            "Frequency response reference #4 saved\r\n"
            "* Not enough memory or too much references\r\n"
            "Frequency response reference #4 eliminated\r\n"
            "Frequency response reference #3 eliminated\r\n"
            "Transient response reference #1 saved\r\n"
            "Transient response reference #1 eliminated\r\n"
            "* No reference saved\r\n");
  EXPECT_EQ(frequencyReferences.size(), 2u);
}

TEST_F(ReportActions, ReferenceRefusedWhenTheHeapIsShort) {
  flags.transientValid = true;
  // The heap holds one reference and 100 bytes more, so the second save fails for lack of memory,
  // well below the limit of four.
  memoryInit(transientReferenceBytes + 100);
  choosePlotItem(*this, transientFrame, SaveReference);
  choosePlotItem(*this, transientFrame, SaveReference);
  EXPECT_EQ(logContents(), "Transient response reference #1 saved\r\n* Not enough memory or too much references\r\n");
  // Puts the heap back, so the short one does not reach the tests that follow.
  memoryInit(0);
}

// Text after the last line end is dropped, so a file that ends with a line end gives no empty last
// line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  return lines;
}

// Unlike linesOf, this keeps what follows the last separator: "1,,3" gives "1", an empty field and
// "3", always one field more than there are separators.
std::vector<std::string> fieldsOf(const std::string& line, const std::string& separator) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t at; (at = line.find(separator, from)) != std::string::npos; from = at + separator.size())
    fields.push_back(line.substr(from, at - from));
  fields.push_back(line.substr(from));
  return fields;
}

// The values of the JSON export's column named `name`.
std::vector<std::string> jsonValues(const std::string& json, const std::string& name) {
  // The closing quote is part of the search, so a column whose name merely begins with this one is
  // not taken for it.
  const std::string opening = "{\"name\": \"" + name + "\"";
  const std::size_t column = json.find(opening);
  if (column == std::string::npos) return {};
  // The 11 is the length of the text searched for, up to and including the bracket, so the values
  // start right after it. They run to the next closing bracket.
  const std::size_t from = json.find("\"values\": [", column) + 11;
  return fieldsOf(json.substr(from, json.find(']', from) - from), ", ");
}

// A long run exported (CSV and JSON) and saved in the report: every row is
// the run's sample, which follows the closed form of a first-order step
// response, with a reference's column as long as the reference; the texts
// are those of the same rows stored in a table, and the table the program
// exports holds no row of its own.
TEST_F(ReportActions, LongTransientExportedAndReportedRowByRow) {
  constexpr int steps = 5000;
  // The smaller builds hold fewer steps than this run needs, so the test is skipped there.
  if (maxLongTransientSteps < steps) GTEST_SKIP() << "a run this long needs kolp's memory";
  // H(z) = z / (z - a), one phase: Vo[k] = Vi[k] + a Vo[k-1].
  constexpr double a = 0.999, dt = 0.25, amplitude = 0.5;
  Polynomial denominator, numerator;
  // A coefficient's index is its power of z: the denominator is z - 0.999 and the numerator z.
  denominator.coef[0] = -a;
  denominator.coef[1] = 1;
  denominator.degree = 1;
  numerator.coef[1] = 1;
  numerator.degree = 1;
  TransientRun run;
  run.steps = steps;
  run.dt = dt;
  run.source.amplitude = amplitude;
  run.function.denominator = &denominator;
  run.function.records[1][1] = &numerator;
  runLongTransientInto(run, steps, transient, nullptr);
  ASSERT_EQ(transient.lastSample, steps);
  flags.transientValid = true;
  saveReference(false);  // its first 401 samples
  ASSERT_EQ(transientReferences.size(), 1u);

  const std::optional<ExportTable> table = exportTableOf(ExportKind::Transient);
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->rows.empty());
  EXPECT_EQ(table->rowCount(), static_cast<std::size_t>(steps) + 1);
  // The same rows stored, as a table holds them whole.
  ExportTable stored = *table;
  // Without the row source the copy has to be exported from its stored rows, which gives the
  // comparison an independent second way.
  stored.rowSource = nullptr;
  const TransientView view = transientView(transient);
  for (std::size_t k = 0; k <= steps; ++k) {
    // With two phases, the even samples belong to phase 1 and the odd ones to phase 2. The
    // reference holds samples 0 to 400, so from row 401 on its cell is empty.
    stored.rows.push_back({Real{view.time[k]}, Real(k % 2 + 1), Real{view.input[k]}, Real{view.output[k]},
                           k <= 400 ? ExportCell(Real{view.output[k]}) : ExportCell()});
  }
  const std::string csvPath = scratch.path + "long.csv", jsonPath = scratch.path + "long.json";
  clearMessages();
  // The same call writes CSV or JSON according to the ending of the file name.
  exportTable(ExportKind::Transient, csvPath);
  exportTable(ExportKind::Transient, jsonPath);
  choosePlotItem(*this, transientFrame, SaveInReport);
  // The long table was waiting for the name window; opening the report writes it, and the report
  // is then closed before its file is read.
  openReportAction(reportOpenButton);
  closeReportFileIfOpen();
  EXPECT_EQ(logContents(), "Transient response exported to file " + csvPath +
                               "\r\nTransient response exported to file " + jsonPath +
                               "\r\nTransient response table written\r\n");
  const std::string csv = fileText(csvPath), json = fileText(jsonPath);
  EXPECT_EQ(csv, exportCsv(stored));
  EXPECT_EQ(json, exportJson(stored));

  const std::vector<std::string> lines = linesOf(csv);
  // One heading line and 5001 samples, since the steps are counted from sample 0.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(steps) + 2);
  EXPECT_EQ(lines[0], "time (s),phase,input (V),output (V),reference 1 output (V)");
  const std::vector<std::string> jsonOutput = jsonValues(json, "output");
  const std::vector<std::string> jsonReference = jsonValues(json, "reference 1 output");
  ASSERT_EQ(jsonOutput.size(), static_cast<std::size_t>(steps) + 1);
  ASSERT_EQ(jsonReference.size(), static_cast<std::size_t>(steps) + 1);
  for (int k = 0; k <= steps; ++k) {
    const std::vector<std::string> f = fieldsOf(lines[static_cast<std::size_t>(k) + 1], ",");
    ASSERT_EQ(f.size(), 5u) << k;
    // The output is the sum of 0.5 * a^i for i from 0 to k, which closes to this quotient: 0.5 at
    // k = 0, then 0.5 * 1.999 = 0.9995 at k = 1.
    const double expected = amplitude * (1 - std::pow(a, k + 1)) / (1 - a);
    EXPECT_EQ(std::strtod(f[0].c_str(), nullptr), dt * k) << k;
    EXPECT_EQ(f[1], k % 2 == 0 ? "1" : "2") << k;
    EXPECT_EQ(std::strtod(f[2].c_str(), nullptr), amplitude) << k;
    // The recurrence gathers rounding over thousands of steps, so the output is allowed a small
    // relative error. The times are multiples of 0.25, exact in binary, and are compared for
    // equality.
    EXPECT_NEAR(std::strtod(f[3].c_str(), nullptr), expected, 1e-12 * expected) << k;
    // The reference was saved from this same run, so its text must equal the output's. Past its
    // end an empty cell is "nan" in the CSV and "null" in the JSON.
    EXPECT_EQ(f[4], k <= 400 ? f[3] : "nan") << k;
    EXPECT_EQ(jsonOutput[static_cast<std::size_t>(k)], f[3]) << k;
    EXPECT_EQ(jsonReference[static_cast<std::size_t>(k)], k <= 400 ? f[3] : "null") << k;
  }

  // The report's table: one line per sample, to its 9 decimals.
  const std::string report = fileText(reportPath());
  const std::size_t heading = report.find("       Time (s)         Vi (V)         Vo (V)\r\n\r\n");
  ASSERT_NE(heading, std::string::npos);
  // The heading searched for is 45 characters and two line ends, 49 in all, so the first sample
  // row starts right there.
  const std::vector<std::string> rows = linesOf(report.substr(heading + 49));
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(steps) + 1);
  for (int k = 0; k <= steps; ++k) {
    const std::string& row = rows[static_cast<std::size_t>(k)];
    ASSERT_EQ(row.size(), 45u) << k;
    const double expected = amplitude * (1 - std::pow(a, k + 1)) / (1 - a);
    // Nine decimals round by at most 5e-10. The output below is given slightly more, because the
    // run's own rounding comes on top.
    EXPECT_NEAR(std::strtod(row.substr(0, 15).c_str(), nullptr), dt * k, 5e-10) << row;
    EXPECT_NEAR(std::strtod(row.substr(15, 15).c_str(), nullptr), amplitude, 5e-10) << row;
    EXPECT_NEAR(std::strtod(row.substr(30, 15).c_str(), nullptr), expected, 5.1e-10) << row;
  }
  // Drops the long run's samples, which no later check needs.
  transient = TransientState{};
}

class GroupFileActions : public ReportActions {
 protected:
  void SetUp() override {
    // The base SetUp replaces the circuit with an empty one, so the elements have to be filled in
    // after it.
    ReportActions::SetUp();
    const char* names[] = {"GM1", "R1", "C1"};
    circuit.elementCount = 3;
    // The circuit counts its elements from 1, the array of names from 0. Only GM1 starts selected,
    // and the groups keep their default '*'.
    for (int e = 1; e <= 3; ++e) {
      circuit.elements[e].name = names[e - 1];
      circuit.elements[e].selected = e == 1;
    }
  }
  std::string groupPath() const { return circuit.netlistBaseName + ".sgr"; }
};

TEST_F(GroupFileActions, WriteThenReadChangesNothing) {
  circuit.elements[3].group = 'q';
  circuit.elements[3].selected = true;
  writeGroupsAction(groupWriteButton);
  EXPECT_EQ(fileText(groupPath()), "*+GM1\r\n*-R1\r\nq+C1\r\n");
  // The flag and the window are set beforehand to see what a reading does to them: the frequency
  // response stops being valid even though the file changes nothing, and the sensitivity window
  // stays open.
  flags.frequencyResponseValid = true;
  OpenWindow(sensitivityFrame);
  readGroupsAction(groupReadButton);
  EXPECT_EQ(logContents(), "Selection saved on file " + groupPath() + "\r\nSelection read from file " + groupPath() +
                               "\r\n");
  EXPECT_TRUE(sensitivityFrame->isOpen);
  EXPECT_FALSE(flags.frequencyResponseValid);
  EXPECT_EQ(circuit.elements[3].group, 'q');
  EXPECT_TRUE(circuit.elements[3].selected);
}

TEST_F(GroupFileActions, MismatchMissingFileAndFailedWrite) {
  // The second line names C1 where the circuit has R1. The line's group and mark still go to R1,
  // reading stops there, and C1 keeps its '*'.
  std::ofstream(groupPath(), std::ios::binary) << "a-GM1\r\nb+C1\r\n";
  readGroupsAction(groupReadButton);
  EXPECT_EQ(circuit.elements[1].group, 'a');
  EXPECT_FALSE(circuit.elements[1].selected);
  EXPECT_EQ(circuit.elements[2].group, 'b');
  EXPECT_TRUE(circuit.elements[2].selected);
  EXPECT_EQ(circuit.elements[3].group, '*');
  EXPECT_EQ(logContents(), "* The file " + groupPath() + " does not correspond to the netlist\r\n");
  // A file that does not match still brings up the sensitivity window, since some elements have
  // changed by then. A file that is not found, below, leaves it closed and the frequency response
  // valid.
  EXPECT_TRUE(sensitivityFrame->isOpen);

  clearMessages();
  std::filesystem::remove(groupPath());
  flags.frequencyResponseValid = true;
  readGroupsAction(groupReadButton);
  EXPECT_EQ(logContents(), "* File " + groupPath() + " not found\r\n");
  EXPECT_FALSE(sensitivityFrame->isOpen);
  EXPECT_TRUE(flags.frequencyResponseValid);

  // A directory of that name cannot be read either: nothing changes.
  std::filesystem::create_directory(groupPath());
  clearMessages();
  readGroupsAction(groupReadButton);
  EXPECT_EQ(logContents(), "* File " + groupPath() + " not found\r\n");
  clearMessages();
  // The directory stands where the group file would go, so the writing fails as well and is
  // reported.
  writeGroupsAction(groupWriteButton);
  EXPECT_EQ(logContents(), "* Failure in writting file\r\n");

  clearMessages();
  flags.netlistRead = false;
  // Without a netlist, both buttons do nothing and leave no message.
  writeGroupsAction(groupWriteButton);
  readGroupsAction(groupReadButton);
  EXPECT_EQ(logContents(), "");
}

// The transient plot on a hand-made function: H = z/(z - 0.5) from input
// phase 1 to an output sampled in phase 2 (w = z^(1/2), shift 1).
class TransientActions : public ReportActions {
 protected:
  void SetUp() override {
    ReportActions::SetUp();
    // The small store goes in after the base SetUp, which would otherwise clear it. The last
    // sample of -1 means that nothing is computed yet, in place of the three samples the base
    // class made.
    loadSmallStore(*this);
    transient.lastSample = -1;
  }
};

TEST_F(TransientActions, PartialNumeratorAndWrittenBackSteps) {
  // Beyond the most this program holds: 400 in the small programs, 10^6 in kolp.
  const int most = maxLongTransientSteps;
  // The request is 600 steps too long. The plot cuts it to the most it can hold and writes that
  // back into both the number and the text of the field.
  phaseStepsField->intValue = most + 600;
  typeSetting->value = 1;  // Partial
  inputPhaseField->intValue = 1;
  outputPhaseField->intValue = 2;
  OpenWindow(transientParametersFrame);
  PlotTransient(nullptr);
  EXPECT_FALSE(transientParametersFrame->isOpen);
  EXPECT_TRUE(flags.transientValid);
  EXPECT_EQ(phaseStepsField->intValue, most);
  EXPECT_EQ(phaseStepsField->text, intText(most));
  EXPECT_EQ(transient.lastSample, most);
  EXPECT_EQ(transient.sampleIndex, most);
  // y[k] = x[k - 1] + 0.5 y[k - 2] in phase 2; phase 1 samples stay 0.
  const TransientView samples = transientView(transient);
  ASSERT_EQ(samples.output.size(), static_cast<std::size_t>(most) + 1);
  double expected = 0;
  for (int k = 0; k <= most; ++k) {
    const auto at = static_cast<std::size_t>(k);
    // Odd samples are those of phase 2. The expected values run 1, 1.5, 1.75 at k = 1, 3, 5 and
    // approach 2.
    if (k % 2 == 1) {
      expected = 1 + 0.5 * expected;
      ASSERT_DOUBLE_EQ(samples.output[at], expected) << k;
    } else {
      ASSERT_EQ(samples.output[at], 0) << k;
    }
    if (k <= 400) {
      ASSERT_EQ(samples.output[at], outputSamples[at]) << k;
    }
  }
  // At a sampling frequency of 1 with two phases, a step lasts half a period, so sample 79 lies at
  // 39.5.
  EXPECT_DOUBLE_EQ(samples.time[static_cast<std::size_t>(most)], most / 2.0);
  EXPECT_DOUBLE_EQ(timeSamples[79], 79 / 2.0);

  // A node without an unknown: no numerator, Vo = 0 throughout.
  outputNodeField->intValue = 3;
  // Changing the field alone is not enough: this notice makes the next plot compute again instead
  // of keeping the samples it has.
  transientParameterChanged(outputNodeField);
  PlotTransient(nullptr);
  for (int k = 0; k <= 400; ++k) ASSERT_EQ(outputSamples[k], 0) << k;
}

TEST_F(TransientActions, RefusalsAndAnInterruptedRun) {
  flags.analysisMade = false;
  // Three requests without an analysis leave two messages in the log, so one of them is refused
  // silently.
  PlotTransient(transientCanvas);
  PlotTransient(nullptr);
  transientPlotAction(transientPlotButton);
  EXPECT_EQ(logContents(), "* No analysis made\r\n* No analysis made\r\n");
  flags.analysisMade = true;
  clearMessages();
  // A sampling frequency of 0 gives no time step, so the plot is refused before anything becomes
  // valid.
  samplingFrequencyField->realValue = 0;
  PlotTransient(nullptr);
  EXPECT_EQ(logContents(), "* Invalid sampling frequency\r\n");
  EXPECT_FALSE(flags.transientValid);
  samplingFrequencyField->realValue = 1;

  // A key arrives while sample 30 is drawn; the program's query sees it.
  int polls = 0;
  // The query is asked once per sample and first answers yes on its 31st call, so samples 0 to 30
  // are kept. The interrupted run still counts as valid, up to that sample.
  setProgramKeyQuery([&] { return polls++ == 30; });
  PlotTransient(nullptr);
  // The query refers to the local counter, so it has to be removed before the test ends.
  setProgramKeyQuery(nullptr);
  EXPECT_TRUE(flags.transientValid);
  EXPECT_EQ(transient.lastSample, 30);
  EXPECT_EQ(transient.sampleIndex, 30);
  // A parameter change recomputes from sample 0.
  outputSamples[3] = 99;
  plotTransientWith(nullptr, [] { return false; });
  EXPECT_EQ(outputSamples[3], 99);
  EXPECT_EQ(transient.lastSample, 79);
  transientParameterChanged(amplitudeField);
  plotTransientWith(nullptr, [] { return false; });
  EXPECT_NE(outputSamples[3], 99);
}

}  // namespace
