// Report texts, the report channel's failure detection, the group file.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "app/core/app.h"
#include "app/core/session.h"
#include "engine/build.h"
#include "engine/reports/group_file.h"
#include "engine/memory.h"
#include "engine/reports/references.h"
#include "engine/reports/report_file.h"
#include "reports_scratch.h"

namespace {

// The clock text must be zero-padded on input, while the header prints its numbers without padding
// and with the day first: 2026-03-05 09:07:03 becomes 5/3/2026 9:7:3.
TEST(ReportText, HeaderHasNoLeadingZeros) {
  ReportClock clock;
  ASSERT_TRUE(parseReportClock("2026-03-05 09:07:03", clock));
  EXPECT_EQ(reportHeaderText(clock, "lowpass", 5, 2),
            "*====* KOLP *====* Version 1.3a of 11/01/95 *====* 5/3/2026 9:7:3 *====*\r\n"
            "\r\nTitle: lowpass\r\n"
            "\r\nNodes: 5; Phases: 2\r\n");
  // Each text breaks one part of the accepted form: nothing at all, no time, a T in place of the
  // blank, fields without padding, a letter within the year.
  for (const char* bad : {"", "2026-03-05", "2026-03-05T09:07:03", "2026-3-5 9:7:3", "20x6-03-05 09:07:03"})
    EXPECT_FALSE(parseReportClock(bad, clock)) << bad;
}

TEST(ReportText, FrequencyTableWithAndWithoutDeviations) {
  // The second gain, 1e-10, is too small for nine decimals and must come out as 0.000000000.
  const std::vector<double> f = {0.2, 5}, g = {-3.25, 1e-10}, p = {-45, 179.5}, dg = {2, -1}, dp = {0.5, 4};
  // The fields are filled by position, so a field added to or moved within FrequencyTable shifts
  // the meaning of this list. Statistical is true here but leaves no trace in the text, because
  // deviations is false.
  FrequencyTable table{"N(3)", 8000, true, true, false, true, 0.05, 1, f, g, p, dg, dp};
  EXPECT_EQ(frequencyTableText(table),
            "\r\nFrequency response\r\n"
            "Numerator: N(3); Sw. frequency=8000 Hz; Output: S/H\r\n"
            "\r\n     Freq. (Hz)      Gain (dB)    Phase (deg)\r\n\r\n"
            "    0.200000000   -3.250000000  -45.000000000\r\n"
            "    5.000000000    0.000000000  179.500000000\r\n");
  table.hertz = false;
  table.sampleAndHold = false;
  table.deviations = true;
  table.statistical = false;
  // The last point is an index, not a count: 0 leaves one row. The stored deviations are scaled by
  // the 0.05 variation: 2 gives DevG 0.1 and 0.5 gives DevP 0.025, and the gain of -3.25 then runs
  // from -3.35 to -3.15.
  table.lastPoint = 0;
  EXPECT_EQ(frequencyTableText(table),
            "\r\nFrequency response\r\n"
            "Numerator: N(3); Sw. frequency=8000 Hz; Output: Impulse; Deterministic dev.; Var=0.05\r\n"
            "\r\n   Freq. (rd/s)      Gain (dB)    Phase (deg)      DevG (dB)     DevP (deg) Gain-DevG (dB)"
            " Gain+DevG (dB)\r\n\r\n"
            "    0.200000000   -3.250000000  -45.000000000    0.100000000    0.025000000   -3.350000000"
            "   -3.150000000\r\n");
  table.statistical = true;
  // With -1 the table has no rows, which is enough to look at the wording of its second line.
  table.lastPoint = -1;
  EXPECT_NE(frequencyTableText(table).find("; Statistical dev.; Var=0.05\r\n"), std::string::npos);
}

// A number keeps a blank before it in its 15-character column: one too wide
// for that is written in exponent form, so every row reads as one number
// per column.
TEST(ReportText, WideNumbersTakeTheExponentForm) {
  // The two kinds of build differ in the digits of the exponent form, so each case carries both
  // texts and this picks the one to expect.
  const bool single = buildVariant == Variant::Kolps;
  struct Case {
    Real value;
    const char* extended;
    const char* kolps;
  };
  // The sign decides at 1234.5: the positive value takes 14 characters and keeps its blank, while
  // the negative one would fill all 15 and so turns to exponent form. In the kolps column,
  // -1.5e300 gives up one more decimal to make room for both its sign and a three-digit exponent.
  const Case cases[] = {
      {1, "    1.000000000", "    1.000000000"},
      {-1234.5, " -1.23450E+0003", " -1.2345000E+03"},
      {1234.5, " 1234.500000000", " 1234.500000000"},
      {123456, "  1.23456E+0005", "  1.2345600E+05"},
      {-1e36, " -1.00000E+0036", " -1.0000000E+36"},
      {1.5e300, "  1.50000E+0300", " 1.5000000E+300"},
      {-1.5e300, " -1.50000E+0300", " -1.500000E+300"},
  };
  for (const Case& c : cases) {
    const std::string text = tableNumber(c.value);
    EXPECT_EQ(text, single ? c.kolps : c.extended) << static_cast<double>(c.value);
  }
  // In fixed form 1e12 alone would need 13 digits, a point and 9 decimals, 23 characters in a
  // column of 15. Large values stand in neighbouring columns so that an overflow of one would
  // shift the next.
  const StoredReal frequencies[] = {1, 2}, gains[] = {-3.6232430931270433e25, 1e12}, phases[] = {5e13, -90};
  FrequencyTable table;
  table.lastPoint = 1;
  table.frequencies = frequencies;
  table.gains = gains;
  table.phases = phases;
  const std::string text = frequencyTableText(table);
  // The last empty line of the text is the one below the column headings, so what follows it is
  // the rows alone.
  std::istringstream lines(text.substr(text.rfind("\r\n\r\n") + 4));
  std::string row;
  int rows = 0;
  while (std::getline(lines, row)) {
    // getline cuts at the line feed and leaves the carriage return, which would make a row 46
    // characters long.
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (row.empty()) continue;
    ++rows;
    ASSERT_EQ(row.size(), 45u) << row;
    for (std::size_t column = 0; column < 45; column += 15) EXPECT_EQ(row[column], ' ') << row;
  }
  EXPECT_EQ(rows, 2);
}

TEST(ReportText, TransientTableInputLines) {
  const std::vector<double> t = {0, 0.0625}, vi = {1, 1}, vo = {0, -0.5};
  // The 0.1 Hz and the phase of 0 are set but do not show for a step; they appear below, once the
  // input is a sinusoid.
  TransientTable table{1, 1, 0.1, 0, "N(1,1,2)^", 8, 1, t, vi, vo};
  EXPECT_EQ(transientTableText(table),
            "\r\nTransient response:\r\nInput: 1 A step\r\n"
            "Numerator: N(1,1,2)^; Sw. frequency=8 Hz\r\n"
            "\r\n       Time (s)         Vi (V)         Vo (V)\r\n\r\n"
            "    0.000000000    1.000000000    0.000000000\r\n"
            "    0.062500000    1.000000000   -0.500000000\r\n");
  table.input = 2;
  // No rows are needed to check the input line. The input codes are 1 for a step, 2 for an impulse
  // and 3 for a sinusoid.
  table.lastSample = -1;
  EXPECT_NE(transientTableText(table).find("Input: 1 A impulse\r\n"), std::string::npos);
  table.input = 3;
  table.amplitude = 0.5;
  table.sinPhase = -30;
  EXPECT_NE(transientTableText(table).find("Input: 0.5 A sinusoid: 0.1 Hz, -30 degrees\r\n"), std::string::npos);
}

// A long table leaves in pieces of bounded size that make the whole text;
// a refused piece stops it.
TEST(ReportText, LongTransientTableInPieces) {
  // A row is 45 characters and a line end, so 20000 rows make 940000 bytes. In pieces of at most
  // 80 KB that takes 12 or more, which is why over 10 are expected below.
  constexpr std::size_t count = 20000;
  std::vector<double> t(count), vi(count, 1), vo(count);
  for (std::size_t k = 0; k < count; ++k) {
    t[k] = 0.125 * static_cast<double>(k);
    vo[k] = -static_cast<double>(k) / 3000;
  }
  TransientTable table{1, 1, 0.1, 0, "N(1)", 8, static_cast<int>(count) - 1, t, vi, vo};
  std::string whole;
  std::size_t pieces = 0, largest = 0;
  EXPECT_TRUE(writeTransientTableText(table, [&](std::string_view piece) {
    ++pieces;
    largest = std::max(largest, piece.size());
    whole += piece;
    return true;
  }));
  EXPECT_EQ(whole, transientTableText(table));
  EXPECT_GT(pieces, 10u);
  EXPECT_LE(largest, 80u * 1024);
  // The last row is k = 19999: time 0.125 * 19999 = 2499.875 and output -19999 / 3000 =
  // -6.666333333. Finding it at the very end shows that the last, partly filled piece was handed
  // over too.
  const std::string last = " 2499.875000000    1.000000000   -6.666333333\r\n";
  EXPECT_EQ(whole.substr(whole.size() - last.size()), last);
  pieces = 0;
  // The writer's callback accepts two pieces and refuses the third. A count of exactly 3 shows
  // that it was not called again after the refusal.
  EXPECT_FALSE(writeTransientTableText(table, [&](std::string_view) { return ++pieces < 3; }));
  EXPECT_EQ(pieces, 3u);
}

// Deriving from App lets the tests call the report functions as the program's own members do.
class ReportChannel : public ::testing::Test, public App {};

TEST_F(ReportChannel, DetectsFailedWrites) {
  // A path under a regular file cannot be created, whoever runs the test.
  const ReportsScratch dir;
  const std::string scratch = dir.path;
  const std::string plain = scratch + "report_channel_plain";
  // The unnamed stream closes at the end of the statement, so the regular file exists before a
  // path below it is tried.
  std::ofstream(plain) << "x";
  EXPECT_FALSE(reportCreate(plain + "/r.klp"));
  EXPECT_FALSE(reportIsOpen());

  // A full device takes the file but not the bytes: found at the judgement.
  if (std::filesystem::is_character_file("/dev/full")) {
    ASSERT_TRUE(reportCreate("/dev/full"));
    // The write itself gives no verdict here; a failure shows when reportWritesOk is asked, so a
    // caller must ask before it relies on the text.
    reportWrite("header\r\n");
    EXPECT_FALSE(reportWritesOk());
    reportClose();
  }

  const std::string good = scratch + "report_channel.klp";
  ASSERT_TRUE(reportCreate(good));
  reportWrite("one\r\n");
  EXPECT_TRUE(reportWritesOk());
  reportWrite("two\r\n");
  EXPECT_TRUE(reportWritesOk());
  reportClose();
  EXPECT_FALSE(reportIsOpen());
  std::ifstream in(good, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\r\ntwo\r\n");
}

// After a failed write nothing more goes to the file until the judgement,
// which cuts it back: a table written in pieces stops at its first failed
// piece (a stalled pipe then waits once, not once per piece).
TEST_F(ReportChannel, NothingWrittenAfterAFailureUntilJudged) {
  const ReportsScratch dir;
  const std::string path = dir.path + "sticky.klp";
  ASSERT_TRUE(reportCreate(path));
  EXPECT_TRUE(programReport.write("header\r\n"));
  ASSERT_TRUE(reportWritesOk());
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Passing the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write fail with an error instead, so this must come before the limit is set.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // The header takes 8 bytes, so a limit of 12 leaves room for 4 bytes of the next row. Only the
  // soft limit is lowered, so it can be raised again afterwards.
  small.rlim_cur = 12;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool tooLong = programReport.write("a row too long\r\n");
  // The limit is lifted before the next write, so the refusal of "fits" can come only from the
  // remembered failure, not from the system.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(tooLong);
  EXPECT_FALSE(programReport.write("fits\r\n"));
  EXPECT_EQ(std::filesystem::file_size(path), 12u);  // the header and the cut row's start only
  // This judgement reports the failure, cuts the file back to the 8 bytes last judged good and
  // clears the failure, so the next write is accepted.
  EXPECT_FALSE(reportWritesOk());
  EXPECT_TRUE(programReport.write("next\r\n"));
  EXPECT_TRUE(reportWritesOk());
  reportClose();
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "header\r\nnext\r\n");
}

// The starting state reads "**b*" for the groups and "+-++" for the selection; the expected
// strings of the cases below are changes to these.
std::vector<GroupChoice> sampleElements() {
  return {{"GM1", '*', true}, {"R1", '*', false}, {"C1", 'b', true}, {"GM2", '*', true}};
}

TEST(GroupFile, WriteThenReadChangesNothing) {
  auto elements = sampleElements();
  elements[0].group = 'a';
  // A line is the group letter, the mark + or -, then the name, in the order of the elements.
  const std::string text = groupFileText(elements);
  EXPECT_EQ(text, "a+GM1\r\n*-R1\r\nb+C1\r\n*+GM2\r\n");
  // This copy starts with GM1 in group '*', so the 'a' can come only from the text.
  auto again = sampleElements();
  EXPECT_TRUE(applyGroupFile(text, again));
  for (std::size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].group, elements[i].group);
    EXPECT_EQ(again[i].selected, elements[i].selected);
  }
}

struct GroupCase {
  const char* what;
  const char* file;
  bool matched;
  const char* groups;     // of the four elements after reading
  const char* selection;  // '+' or '-' for each
};

TEST(GroupFile, MatchingRules) {
  // A line's group and mark are taken before its name is compared, and reading stops at the first
  // name that differs. So "q+C1" in second place still gives R1 group q and selects it, while C1
  // and GM2 keep what they had. A missing line acts as an empty one: the element it falls to gets
  // '*' and is not selected, as GM1 does with an empty file.
  const GroupCase cases[] = {
      {"LF line ends", "a-GM1\nc+R1\n*-C1\nz+GM2\n", true, "ac*z", "-+-+"},
      {"more lines than elements", "a-GM1\r\nc+R1\r\n*-C1\r\nz+GM2\r\n*+EXTRA\r\n", true, "ac*z", "-+-+"},
      {"no final line end", "a-GM1\r\nc+R1\r\n*-C1\r\nz+GM2", true, "ac*z", "-+-+"},
      {"second line names another element", "a-GM1\r\nq+C1\r\nz-C1\r\nz-GM2\r\n", false, "aqb*", "-+++"},
      {"names compare with case", "k-gm1\r\n", false, "k*b*", "--++"},
      {"fewer lines than elements", "a-GM1\r\nc+R1\r\n", false, "ac**", "-+-+"},
      {"empty file", "", false, "**b*", "--++"},
      {"group other than a..z or * read as *", "A+GM1\r\n#-R1\r\n1+C1\r\n -GM2\r\n", true, "****", "+-+-"},
      {"a line shorter than two characters", "a-GM1\r\nc\r\n*-C1\r\n", false, "acb*", "--++"},
      {"an empty line", "a-GM1\r\n\r\n", false, "a*b*", "--++"},
      {"a mark other than + is not selected", "a?GM1\r\n", false, "a*b*", "--++"},
      {"trailing blank in the name", "a+GM1 \r\n", false, "a*b*", "+-++"},
  };
  for (const GroupCase& c : cases) {
    auto elements = sampleElements();
    EXPECT_EQ(applyGroupFile(c.file, elements), c.matched) << c.what;
    std::string groups, selection;
    for (const auto& e : elements) {
      groups += e.group;
      selection += e.selected ? '+' : '-';
    }
    EXPECT_EQ(groups, c.groups) << c.what;
    EXPECT_EQ(selection, c.selection) << c.what;
  }
}

TEST(References, FourOfEachAndTheirMemory) {
  // The memory is declared outside the block because the references give their bytes back to it
  // when they are destroyed.
  CountedMemory memory;
  const std::int32_t before = memory.totalFree();
  {
    References references(memory);
    FrequencyReference frequency;
    for (int n = 1; n <= 4; ++n) {
      // The phase count marks each copy, so that the checks below can tell which one is at the
      // back of the list.
      frequency.phases = n;
      EXPECT_EQ(saveFrequencyReference(references, frequency), n);
    }
    EXPECT_EQ(saveFrequencyReference(references, frequency), 0);
    EXPECT_EQ(references.frequency.size(), 4u);
    EXPECT_EQ(references.frequency.back().phases, 4);
    EXPECT_EQ(memory.totalFree(), before - 4 * frequencyReferenceBytes);
    // Deleting returns the number of the reference removed, the newest one, and 0 once none is
    // left, which ends the loop below.
    EXPECT_EQ(deleteFrequencyReference(references), 4);
    EXPECT_EQ(references.frequency.back().phases, 3);
    while (deleteFrequencyReference(references) != 0) {
    }
    EXPECT_EQ(memory.totalFree(), before);
    // Numbers start again at 1 after the list is emptied, and the two kinds are numbered apart.
    // Both are left in place to be released by the destructor.
    EXPECT_EQ(saveFrequencyReference(references, frequency), 1);
    EXPECT_EQ(saveTransientReference(references, TransientReference{}), 1);
  }
  // What is left goes back with the references.
  EXPECT_EQ(memory.totalFree(), before);

  // A heap without room for one refuses and stores nothing.
  CountedMemory small(transientReferenceBytes - 1);
  References none(small);
  EXPECT_EQ(saveTransientReference(none, TransientReference{}), 0);
  EXPECT_TRUE(none.transient.empty());
  // A heap of exactly one reference's size is enough, against one byte less above.
  CountedMemory room(transientReferenceBytes);
  References one(room);
  EXPECT_EQ(saveTransientReference(one, TransientReference{}), 1);
  EXPECT_EQ(deleteTransientReference(one), 1);
  EXPECT_EQ(deleteTransientReference(one), 0);
  EXPECT_EQ(room.totalFree(), transientReferenceBytes);
}

}  // namespace
