// Files under attack: a link planted at a name the program writes, a
// read-only or private destination, names longer than a field once held, a
// name that is no UTF-8, a full disk, a break in the middle of a table, and
// files that exist but cannot be read. None may be destroyed, cut or
// reported as a success.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/files.h"
#include "engine/reports/export.h"
#include "program_run.h"

namespace {
namespace fs = std::filesystem;

const std::string example = KOLP_SOURCE_DIR "/examples/integrator.net";

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::string lastLine(const std::string& text) {
  std::string t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  const std::size_t at = t.rfind('\n');
  return at == std::string::npos ? t : t.substr(at + 1);
}

// A directory of its own, removed with everything in it.
struct Scratch {
  fs::path path;
  Scratch() {
    char pattern[] = "/tmp/kolp-attack-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// The exit code of a shell command (-1 when it did not exit).
int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string readAndAnalyze =
    "set \"Netlist File\" \"Filename\" c.net\n"
    "press \"Netlist File\" \"Read\"\n"
    "press \"Analysis and Sampling Parameters\" \"Analyze\"\n";

TEST(FileAttacks, ALinkAtTheOldTemporaryNameIsNeverWrittenThrough) {
  const Scratch dir;
  const std::string victim = dir / "victim.net", path = dir / "out.csv";
  writeText(victim, "4\r\n");
  writeText(path, "old\r\n");
  // The name an export once wrote beside its destination, guessable from
  // the process number.
  const fs::path planted = path + ".kolp-" + std::to_string(::getpid()) + ".tmp";
  fs::create_symlink(victim, planted);
  ASSERT_TRUE(writeFileReplacing(path, "new\r\n"));
  EXPECT_EQ(fileText(victim), "4\r\n");
  EXPECT_EQ(fileText(path), "new\r\n");
  EXPECT_FALSE(fs::is_symlink(path));
  // A destination that is itself a link is replaced, never written through.
  fs::remove(path);
  fs::create_symlink(victim, path);
  ASSERT_TRUE(writeFileReplacing(path, "table\r\n"));
  EXPECT_EQ(fileText(victim), "4\r\n");
  EXPECT_EQ(fileText(path), "table\r\n");
}

// A report or group file name that is (or links to) a disk is refused; a
// character device such as /dev/null is written as before. Only opened:
// nothing is ever written to the disk.
TEST(FileAttacks, ADiskIsNeverOpenedForWriting) {
  const Scratch dir;
  std::string disk;
  for (const char* candidate : {"/dev/loop0", "/dev/sda", "/dev/vda", "/dev/nvme0n1"}) {
    struct stat info {};
    if (::stat(candidate, &info) == 0 && S_ISBLK(info.st_mode)) {
      disk = candidate;
      break;
    }
  }
  if (disk.empty()) GTEST_SKIP() << "no block device to name";
  fs::create_symlink(disk, dir / "r.klp");
  for (const std::string& name : {disk, dir / "r.klp"}) {
    PendingFile file;
    EXPECT_FALSE(file.open(name)) << name;
  }
  PendingFile null;
  EXPECT_TRUE(null.open("/dev/null"));
  EXPECT_TRUE(null.write("text"));
}

TEST(FileAttacks, ASnapshotNeverWritesThroughALinkNorLeavesAPartFile) {
  const Scratch dir;
  writeText(dir / "victim.net", "4\r\n");
  fs::create_symlink(dir / "victim.net", dir / "link.png");
  const ProgramRun run = runProgram("snapshot link.png\n", "", dir.path.string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(fileText(dir / "victim.net"), "4\r\n");
  EXPECT_EQ(fileText(dir / "link.png").substr(1, 3), "PNG");
  // A full disk (a file size limit of 2 KiB): no file, or the old one whole.
  writeText(dir / "old.png", "old");
  writeText(dir / "shot.script", "snapshot new.png\nsnapshot old.png\n");
  const int code = shell("cd '" + dir.path.string() + "' && trap '' XFSZ && ulimit -f 4 && '" KOLP_PROGRAM
                         "' --script shot.script </dev/null >/dev/null 2>&1");
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(fs::exists(dir / "new.png"));
  EXPECT_EQ(fileText(dir / "old.png"), "old");
}

// The three files a user names for writing, each with the script that
// writes it.
struct Destination {
  const char* name;
  std::string script;
};
std::vector<Destination> destinations() {
  return {{"out.csv", readAndAnalyze + "export out.csv polynomials\n"},
          {"r.klp", readAndAnalyze + "menu \"Msg menu\" \"Save in report\"\n"
                                     "set \"Report File\" \"Filename\" r.klp\n"
                                     "press \"Report File\" \"Open\"\n"},
          {"c.sgr", readAndAnalyze + "press \"Sensitivity Analysis Parameters\" \"Write\"\n"}};
}

TEST(FileAttacks, AReadOnlyDestinationIsRefusedAndAPrivateOneStaysPrivate) {
  for (const Destination& d : destinations()) {
    const Scratch dir;
    fs::copy_file(example, dir / "c.net");
    writeText(dir / d.name, "old\r\n");
    ::chmod((dir / d.name).c_str(), 0444);
    ProgramRun run = runProgram(d.script, "", dir.path.string());
    EXPECT_EQ(run.exitCode, 5) << d.name;
    EXPECT_EQ(lastLine(run.out), std::string("* File ") + d.name + " not written") << d.name;
    EXPECT_EQ(fileText(dir / d.name), "old\r\n") << d.name;
    EXPECT_EQ(modeOf(dir / d.name), 0444u) << d.name;

    ::chmod((dir / d.name).c_str(), 0600);
    // Root replacing a user's file gives the new one back to the user.
    const bool root = ::geteuid() == 0;
    if (root) {
      ASSERT_EQ(::chown((dir / d.name).c_str(), 12345, 12346), 0);
    }
    run = runProgram(d.script, "", dir.path.string());
    EXPECT_EQ(run.exitCode, 0) << d.name << run.out;
    EXPECT_NE(fileText(dir / d.name), "old\r\n") << d.name;
    EXPECT_EQ(modeOf(dir / d.name), 0600u) << d.name;
    struct stat info {};
    ASSERT_EQ(::stat((dir / d.name).c_str(), &info), 0);
    if (root) {
      EXPECT_EQ(std::make_pair(info.st_uid, info.st_gid), std::make_pair(uid_t{12345}, gid_t{12346})) << d.name;
    }
  }
}

TEST(FileAttacks, LongNamesAreTakenWholeNeverCut) {
  const Scratch dir;
  fs::copy_file(example, dir / "c.net");
  // A valid 250-character name: the temporary name must fit beside it.
  const std::string longName = std::string(246, 'e') + ".csv";
  ProgramRun run = runProgram(readAndAnalyze + "export " + longName + " polynomials\n", "", dir.path.string());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(fileText(dir / longName).find("power of w"), std::string::npos);

  // A 75-character report name never names the file of its first 60.
  const std::string reportName = std::string(71, 'r') + ".klp";
  writeText(dir / reportName.substr(0, 60), "unrelated");
  run = runProgram(readAndAnalyze + "menu \"Msg menu\" \"Save in report\"\n"
                                    "set \"Report File\" \"Filename\" " + reportName + "\n"
                                    "press \"Report File\" \"Open\"\n",
                   "", dir.path.string());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(fileText(dir / reportName.substr(0, 60)), "unrelated");
  EXPECT_NE(fileText(dir / reportName).find("Messages:"), std::string::npos);

  // A netlist at a path of more than 60 characters, named on the command
  // line and in the field.
  const fs::path deep = dir.path / std::string(70, 'd');
  fs::create_directory(deep);
  fs::copy_file(example, deep / "c.net");
  run = runProgram("press \"Netlist File\" \"Read\"\n", "'" + (deep / "c.net").string() + "'");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.find("not found"), std::string::npos) << run.out;
  run = runProgram("set \"Netlist File\" \"Filename\" " + (deep / "c").string() + "\npress \"Netlist File\" \"Read\"\n");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.find("not found"), std::string::npos) << run.out;

  // What no field can hold is refused, on the command line as in a script.
  const std::string tooLong(5000, 'x');
  run = runProgram("set \"Netlist File\" \"Filename\" " + tooLong + "\n");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "script line 1: the field \"Filename\" takes at most 4095 characters, not 5000\n");
  run = runProgram("", tooLong);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("longer than 4095 characters"), std::string::npos) << run.err;
}

TEST(FileAttacks, JsonTextsAreUtf8WhateverTheNamesEncoding) {
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xe9", "caf\xc3\xa9"},                    // Latin-1
      {"caf\xc3\xa9", "caf\xc3\xa9"},                // UTF-8 kept
      {"\xe2\x82\xac 1", "\xe2\x82\xac 1"},          // a three-byte sequence
      {"x\xe2\x82", "x\xc3\xa2\xc2\x82"},            // a cut sequence
      {"\xc0\xaf", "\xc3\x80\xc2\xaf"},              // an overlong '/'
      {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},  // a surrogate
      {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},  // beyond U+10FFFF
  };
  for (const auto& [name, utf8] : cases) {
    ExportTable table;
    table.title = "roots";
    table.facts.emplace_back("netlist", name);
    const std::string json = exportJson(table);
    EXPECT_NE(json.find("\"netlist\": \"" + utf8 + "\""), std::string::npos) << json;
  }
  // The same through the program: a netlist saved under a Latin-1 name.
  const Scratch dir;
  fs::copy_file(example, dir / "caf\xe9.net");
  const ProgramRun run = runProgram("set \"Netlist File\" \"Filename\" caf\xe9.net\npress \"Netlist File\" \"Read\"\n"
                                    "press \"Analysis and Sampling Parameters\" \"Analyze\"\nexport p.json polynomials\n",
                                    "", dir.path.string());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  const std::string json = fileText(dir / "p.json");
  EXPECT_NE(json.find("caf\xc3\xa9"), std::string::npos) << json;
  EXPECT_EQ(json.find("caf\xe9"), std::string::npos) << json;
}

// A break (Ctrl-C, SIGTERM, SIGHUP) while a table goes into a pipe that is
// full: the table is finished, then the run ends as a break does.
TEST(FileAttacks, ABreakDuringATableLeavesWholeTables) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    const Scratch dir;
    std::string script = "set \"Netlist File\" \"Filename\" " + example + "\n"
                         "press \"Netlist File\" \"Read\"\n"
                         "press \"Analysis and Sampling Parameters\" \"Analyze\"\n"
                         "set \"Frequency Response Parameters\" \"Segments\" 400\n"
                         "press \"Frequency Response Parameters\" \"Plot\"\n"
                         "plotmenu \"Frequency Response\" \"save in report file\"\n"
                         "set \"Report File\" \"Filename\" report.klp\n"
                         "press \"Report File\" \"Open\"\n";
    for (int i = 0; i < 40; ++i) script += "plotmenu \"Frequency Response\" \"save in report file\"\n";
    writeText(dir / "run.script", script);
    ASSERT_EQ(::mkfifo((dir / "report.klp").c_str(), 0644), 0);
    const int pipe = ::open((dir / "report.klp").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    const pid_t child = ::fork();
    if (child == 0) {
      if (::chdir(dir.path.c_str()) != 0) ::_exit(99);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(KOLP_PROGRAM, KOLP_PROGRAM, "--script", "run.script", static_cast<char*>(nullptr));
      ::_exit(98);
    }
    // Once the pipe is full (its content stops growing) the program waits
    // in the middle of a table.
    int waiting = 0, before = -1, still = 0;
    for (int tries = 0; tries < 600 && still < 3; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::ioctl(pipe, FIONREAD, &waiting);
      still = waiting > 32768 && waiting == before ? still + 1 : 0;
      before = waiting;
    }
    ASSERT_EQ(still, 3) << "the program never filled the pipe";
    ::kill(child, signal);
    ::fcntl(pipe, F_SETFL, 0);
    std::string text;
    char buffer[65536];
    for (ssize_t got; (got = ::read(pipe, buffer, sizeof buffer)) != 0;)
      if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << "signal " << signal;
    // The header, then tables of one length each (every one but the last
    // carries the line end that starts the next).
    std::vector<std::size_t> lengths;
    const std::string heading = "Frequency response\r\n";
    std::size_t at = text.find(heading);
    while (at != std::string::npos) {
      const std::size_t next = text.find(heading, at + heading.size());
      lengths.push_back((next == std::string::npos ? text.size() : next) - at);
      at = next;
    }
    ASSERT_GE(lengths.size(), 2u) << "signal " << signal;
    for (std::size_t i = 1; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], lengths[0]) << "signal " << signal;
    EXPECT_EQ(lengths.back() + 2, lengths[0]) << "signal " << signal << ": the last table is cut";
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  }
}

// A hang-up ends the run as a break does, unless it was ignored from the
// start (nohup): then it stays ignored. The program waits for its script on
// standard input when the hang-up comes.
TEST(FileAttacks, AHangUpIsABreakUnlessIgnoredFromTheStart) {
  const std::pair<const char*, int> cases[] = {{"", 255}, {"trap '' HUP; ", 0}};
  for (const auto& [trap, code] : cases) {
    const std::string command = std::string(trap) +
                                "(sleep 1; echo 'menu \"Main menu:\" \"quit\"') | '" KOLP_PROGRAM
                                "' --script - >/dev/null 2>&1 & p=$!; sleep 0.3; kill -HUP $p; wait $p";
    EXPECT_EQ(shell(command), code) << trap;
  }
}

// A pipe whose reader stopped reading fails the write after the stall
// limit instead of holding the program, and a break, for ever.
TEST(FileAttacks, APipeThatStopsReadingFailsTheWrite) {
  const Scratch dir;
  const std::string fifo = dir / "report.klp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PendingFile file;
  ASSERT_TRUE(file.open(fifo));
  file.setStallLimit(200);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(file.write(std::string(1 << 20, 'x')));  // far beyond the pipe's buffer
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // A reader that keeps reading gets everything.
  char buffer[65536];
  while (::read(reader, buffer, sizeof buffer) > 0) {
  }
  std::thread drain([&] {
    std::size_t total = 0;
    ::fcntl(reader, F_SETFL, 0);
    for (ssize_t got; total < (3u << 20) && (got = ::read(reader, buffer, sizeof buffer)) > 0;)
      total += static_cast<std::size_t>(got);
  });
  EXPECT_TRUE(file.write(std::string(3 << 20, 'y')));
  drain.join();
  file.close();
  ::close(reader);
}

// Files that exist but cannot be read, or must not be written, fail the run
// as a missing netlist does.
TEST(FileAttacks, UnreadableFilesEndTheRunWithFive) {
  const Scratch dir;
  fs::copy_file(example, dir / "c.net");
  {
    std::ofstream huge(dir / "huge.net", std::ios::binary);
    huge << "4\r\n";
  }
  fs::resize_file(dir / "huge.net", std::size_t{17} << 20);
  // Reading /proc/self/mem from its start fails for everybody, root included.
  fs::create_symlink("/proc/self/mem", dir / "mem.net");
  fs::create_directory(dir / "g");
  fs::copy_file(example, dir / "g/c.net");
  fs::create_symlink("/proc/self/mem", dir / "g/c.sgr");
  struct Case {
    const char* what;
    std::string script;
    std::string last;
  };
  const Case cases[] = {
      {"a netlist too large", "set \"Netlist File\" \"Filename\" huge.net\npress \"Netlist File\" \"Read\"\n",
       "* File huge.net cannot be read: it is too large for a netlist"},
      {"a netlist that cannot be read", "set \"Netlist File\" \"Filename\" mem.net\npress \"Netlist File\" \"Read\"\n",
       "* File mem.net cannot be read"},
      {"a report that is the netlist",
       readAndAnalyze + "menu \"Msg menu\" \"Save in report\"\nset \"Report File\" \"Filename\" c.net\n"
                        "press \"Report File\" \"Open\"\n",
       "* File c.net is the netlist: it is not overwritten"},
      {"a group file that cannot be read",
       "set \"Netlist File\" \"Filename\" g/c.net\npress \"Netlist File\" \"Read\"\n"
       "press \"Sensitivity Analysis Parameters\" \"Read\"\n",
       "* File g/c.sgr cannot be read"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = runProgram(c.script, "", dir.path.string());
    EXPECT_EQ(run.exitCode, 5) << c.what;
    EXPECT_EQ(lastLine(run.out), c.last) << c.what;
  }
  EXPECT_EQ(fileText(dir / "c.net"), fileText(example));
}

// A script is read as a netlist is: only a regular file, and only up to a
// bound; standard input may be a pipe.
TEST(FileAttacks, ScriptsThatCannotBeReadEndWithTwo) {
  const Scratch dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  {
    std::ofstream huge(dir / "huge.kls", std::ios::binary);
  }
  fs::resize_file(dir / "huge.kls", std::size_t{17} << 20);
  struct Case {
    std::string script, options, why;
  };
  const Case cases[] = {
      {dir.path.string(), "", "it is no regular file (a directory, a device or a pipe)"},
      {dir.path.string(), "--strict", "it is no regular file (a directory, a device or a pipe)"},
      {"/dev/zero", "", "it is no regular file (a directory, a device or a pipe)"},
      {dir / "fifo", "", "it is no regular file (a directory, a device or a pipe)"},
      {dir / "huge.kls", "", "it is too large for a script"},
      {dir / "none.kls", "", "no such file"},
  };
  for (const Case& c : cases) {
    const std::string err = dir / "err";
    const int code = shell("timeout 20 '" KOLP_PROGRAM "' --script '" + c.script + "' " + c.options +
                           " </dev/null >/dev/null 2>'" + err + "'");
    EXPECT_EQ(code, 2) << c.script;
    EXPECT_EQ(fileText(err), "cannot read the script " + c.script + ": " + c.why + "\n");
  }
  EXPECT_EQ(shell("printf 'menu \"Main menu:\" \"quit\"\\n' | '" KOLP_PROGRAM "' --script - >/dev/null 2>&1"), 0);
}

}  // namespace
