// Files the user names or reads: what is no regular file is refused, a
// failed write never destroys the old file, and neither a report nor a group
// file ever replaces the netlist.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/core/app.h"
#include "app/circuit/actions.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/session.h"
#include "app/core/windows.h"
#include "app/reports/actions.h"
#include "engine/circuit/circuit.h"
#include "engine/circuit/numerators.h"
#include "engine/reports/report_file.h"
#include "engine/files.h"
#include "platform/memory.h"
#include "program_run.h"
#include "reports_scratch.h"
#include "ui/windows.h"
#include "file_size_limit.h"

namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a directory, so that no temporary file is left behind.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RegularFiles, OnlyRegularFilesAreReadAndOnlyUpToTheLimit) {
  const ReportsScratch dir;
  std::ofstream(dir.path + "plain", std::ios::binary) << "0123456789";
  ASSERT_EQ(mkfifo((dir.path + "pipe").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::size_t limit;
    FileRead verdict;
    std::string text;
    bool truncated;
  };
  const Case cases[] = {
      {dir.path + "plain", 100, FileRead::Read, "0123456789", false},
      {dir.path + "plain", 10, FileRead::Read, "0123456789", false},
      {dir.path + "plain", 4, FileRead::Read, "0123", true},
      {dir.path + "missing", 100, FileRead::NotFound, "", false},
      {dir.path + "plain/below", 100, FileRead::NotFound, "", false},
      {dir.path, 100, FileRead::NotRegular, "", false},
      {dir.path + "pipe", 100, FileRead::NotRegular, "", false},
      {"/dev/zero", 100, FileRead::NotRegular, "", false},
      {"/dev/urandom", 100, FileRead::NotRegular, "", false},
      {"/proc/self/mem", 100, FileRead::Failed, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " limit " + std::to_string(c.limit));
    std::string text = "old";
    bool truncated = !c.truncated;
    EXPECT_EQ(readRegularFile(c.path, c.limit, text, truncated), c.verdict);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(truncated, c.truncated);
  }
}

// A report file or a group file is written beside the old one, which it
// replaces only once complete: a failed "Open" or "Write" keeps the old
// file whole and leaves nothing else; a failed append cuts the report back
// to what was written before.
class PendingFiles : public ::testing::Test, public App {};

TEST_F(PendingFiles, FailedWritesKeepTheOldFile) {
  const ReportsScratch dir;
  const std::string path = dir.path + "kept.klp";
  const std::string old = "old content\r\n";
  std::ofstream(path, std::ios::binary) << old;
  chmod(path.c_str(), 0640);
  {
    const FileSizeLimit limit(4);
    EXPECT_FALSE(replaceFile(path, "new content that does not fit\r\n"));
    ASSERT_TRUE(reportCreate(path));
    reportWrite("a header that does not fit\r\n");
    EXPECT_FALSE(reportWritesOk());
    reportClose();
  }
  EXPECT_EQ(fileText(path), old);
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"kept.klp"});

  // A good header replaces the old file (keeping its permissions); a table
  // that does not fit is cut away again.
  ASSERT_TRUE(reportCreate(path));
  reportWrite("header\r\n");
  ASSERT_TRUE(reportWritesOk());
  EXPECT_EQ(fileText(path), "header\r\n");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  {
    const FileSizeLimit limit(12);
    reportWrite("a table longer than the limit\r\n");
    EXPECT_FALSE(reportWritesOk());
  }
  EXPECT_EQ(fileText(path), "header\r\n");
  reportWrite("table\r\n");
  EXPECT_TRUE(reportWritesOk());
  reportClose();
  EXPECT_EQ(fileText(path), "header\r\ntable\r\n");
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"kept.klp"});

  EXPECT_TRUE(replaceFile(path, "replaced\r\n"));
  EXPECT_EQ(fileText(path), "replaced\r\n");
  // A pipe nobody reads is refused rather than waited for.
  ASSERT_EQ(mkfifo((dir.path + "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(replaceFile(dir.path + "pipe", "text"));
  EXPECT_FALSE(reportCreate(dir.path + "pipe"));
}

// The user's actions on a netlist read from disk: the group file reader
// refuses what is no regular file, and no report or group file name that is
// the netlist (however written) is written over.
class FileActions : public ::testing::Test, public App {
 protected:
  ReportsScratch scratch;
  std::string netlist;
  const std::string netlistText = "3\n* two cells\nM1 1 1 0 1 0.1\nS1 1 2 1\nM2 3 2 0 1 0.1\nI1 0 1 1\n";

  void SetUp() override {
    BuildWindows("", 639, 479);
    memoryInit(0);
    releaseNumeratorStorage(store);
    flags = ValidityFlags{};
    closeReportFileIfOpen();
    setenv("KOLP_CLOCK", "2026-03-05 09:07:03", 1);
  }
  void TearDown() override {
    closeReportFileIfOpen();
    releaseNumeratorStorage(store);
    unsetenv("KOLP_CLOCK");
  }
  void readNetlist(const std::string& name) {
    netlist = scratch.path + name;
    std::ofstream(netlist, std::ios::binary) << netlistText;
    netlistNameField->text = netlist;
    readNetlistAction(readButton);
    ASSERT_TRUE(flags.netlistRead);
    clearMessages();
  }
};

TEST_F(FileActions, GroupFilesThatAreNoRegularFilesAreRefused) {
  readNetlist("cells.net");
  const std::string group = scratch.path + "cells.sgr";
  struct Case {
    const char* what;
    void (*make)(const std::string&);
    const char* verdict;
  };
  const Case cases[] = {
      {"a pipe", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, " not found"},
      {"the zero device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }, " not found"},
      {"the process memory", [](const std::string& p) { std::filesystem::create_symlink("/proc/self/mem", p); },
       " cannot be read"},
      // One endless line: only what the elements can need is read.
      {"a huge line", [](const std::string& p) { std::ofstream(p) << std::string(std::size_t{1} << 22, 'a'); },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(group);
    c.make(group);
    clearMessages();
    readGroupsAction(groupReadButton);
    const std::string expected = *c.verdict != '\0' ? "* File " + group + c.verdict + "\r\n"
                                                    : "* The file " + group + " does not correspond to the netlist\r\n";
    EXPECT_EQ(logContents(), expected);
  }
}

TEST_F(FileActions, TheNetlistIsNeverWrittenOver) {
  readNetlist("cells.net");
  std::filesystem::create_symlink(netlist, scratch.path + "link.klp");
  std::filesystem::create_hard_link(netlist, scratch.path + "hard.klp");
  const std::string names[] = {netlist, scratch.path + "./cells.net", scratch.path + "link.klp",
                               scratch.path + "hard.klp"};
  flags.frequencyResponseValid = true;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    clearMessages();
    reportNameField->text = name;
    openReportAction(reportOpenButton);
    EXPECT_EQ(logContents(), "* File " + name + " is the netlist: it is not overwritten\r\n");
    EXPECT_FALSE(reportIsOpen());
    EXPECT_EQ(fileText(netlist), netlistText);
  }
  // Another name is written as before.
  clearMessages();
  reportNameField->text = scratch.path + "cells.klp";
  openReportAction(reportOpenButton);
  EXPECT_TRUE(reportIsOpen());

  // A netlist named like its own group file.
  closeReportFileIfOpen();
  readNetlist("loop.sgr");
  writeGroupsAction(groupWriteButton);
  EXPECT_EQ(logContents(), "* File " + netlist + " is the netlist: it is not overwritten\r\n");
  EXPECT_EQ(fileText(netlist), netlistText);
}

// typefile prints reports and group files; a directory, a device or the
// process memory ends the script with its error instead of a hang or an abort.
TEST(TypeFile, WhatIsNoRegularFileIsAScriptError) {
  const ReportsScratch dir;
  ASSERT_EQ(mkfifo((dir.path + "pipe").c_str(), 0600), 0);
  std::ofstream(dir.path + "plain.txt", std::ios::binary) << "one\r\ntwo\r\n";
  for (const std::string& path : {dir.path, dir.path + "pipe", std::string("/dev/urandom"), std::string("/dev/zero"),
                                  std::string("/proc/self/mem"), dir.path + "missing"}) {
    SCOPED_TRACE(path);
    ProgramRun run = runProgram("typefile \"" + path + "\"\n");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "script line 1: cannot read " + path + "\n");
  }
  ProgramRun run = runProgram("typefile \"" + dir.path + "plain.txt\"\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "one\ntwo\n");
}

}  // namespace
