// The hint lines of a failed reading: the line where it failed, the text
// and how to write it, after the reader's own message.
#include <gtest/gtest.h>

#include <string>

#include "engine/circuit/reader.h"
#include "engine/circuit/reader_hints.h"

namespace {

// Feeds short faulty netlists to the reader and compares the hint text that goes with the failure.
// One table serves two tests: the first checks how the reading ended and the whole hint, the
// second checks that the line number at the head of the hint equals the one the reading reports.
// The remaining tests cover readings that must have no hint, and the helper that turns a value
// with a unit suffix into a plain number.
struct HintCase {
  const char* what;
  const char* netlist;
  ReadingEnd end;
  // The full text, beginning with "line N: "; the second test relies on that form.
  const char* hint;
};

const HintCase hintCases[] = {
    {"unit suffix on line 6", "4\n* t\nR1 1 0 1\nR2 2 0 1\nR3 3 0 1\nC1 3 4 1p\n", ReadingEnd::InvalidNumber,
     "line 6: \"1p\" is not a number: unit suffixes are not read; write 1e-12"},
    {"prefix and unit", "2\nC1 1 0 4.7nF\n", ReadingEnd::InvalidNumber,
     "line 2: \"4.7nF\" is not a number: unit suffixes are not read; write 4.7e-9"},
    {"micro sign", "2\nG1 1 0 2 0 10\xC2\xB5S\n", ReadingEnd::InvalidNumber,
     "line 2: \"10\xC2\xB5S\" is not a number: unit suffixes are not read; write 10e-6"},
    {"meg before m", "2\nR1 1 0 2meg\n", ReadingEnd::InvalidNumber,
     "line 2: \"2meg\" is not a number: unit suffixes are not read; write 2e6"},
    {"M read two ways", "2\nR1 1 0 3M\n", ReadingEnd::InvalidNumber,
     "line 2: \"3M\" is not a number: unit suffixes are not read; write 3e-3 or 3e6"},
    {"a unit alone", "2\nC1 1 0 1F\n", ReadingEnd::InvalidNumber,
     "line 2: \"1F\" is not a number: unit suffixes are not read; write 1"},
    {"decimal comma", "2\nR1 1 0 1,5\n", ReadingEnd::InvalidNumber,
     "line 2: \"1,5\" is not a number: the decimal mark is a point; write 1.5"},
    {"other text", "2\nR1 1 0 x\n", ReadingEnd::InvalidNumber,
     "line 2: \"x\" is not a number: write digits with an optional point and exponent, such as -1.5e-3"},
    {"byte-order mark", "\xEF\xBB\xBF" "2\nR1 1 0 1\n", ReadingEnd::InvalidNumber,
     "line 1: the file begins with a byte-order mark (bytes EF BB BF); save the netlist as plain text without it"},
    {"node count", "two\nR1 1 0 1\n", ReadingEnd::InvalidNumber,
     "line 1: \"two\" is not a number: the first line holds the number of nodes, a whole number"},
    {"tab after the name", "3\nC1\t2 0 1\nR2 2 0 1\n", ReadingEnd::InvalidNumber,
     "line 2: a tab in the name \"C1<tab>2\": only a space ends a name; put a space after it"},
    {"CR LF lines count the same", "3\r\nR1 1 0 1\r\n\r\n", ReadingEnd::FatalError,
     "line 3: an empty line is read as an element; remove it (an element line begins with R, C, I, V, G, E, A, "
     "M, S or O, a comment with *)"},
    {"name too long", "2\nRLOADX 1 0 10\n", ReadingEnd::InvalidNumber,
     "line 2: a name has at most 5 characters, so \"RLOADX\" is read as the name RLOAD and the field \"X\"; "
     "shorten the name"},
    {"a line that ends early", "3\nR1 1 0\nR2 2 0 1\n", ReadingEnd::InvalidNumber,
     "line 3: \"R2\" is not a number: line 2 (R1) ends before all its fields; it holds two nodes a, b and the value"},
    {"a space after the last phase", "3\nS1 1 2 1 \nR2 2 0 1\n", ReadingEnd::InvalidNumber,
     "line 3: \"R2\" is not a number: line 2 ends in a space after its last phase, so the reader looks for one "
     "more phase on the next line; remove the space"},
    {"a node that is no whole number", "3\nR1 1.5 0 1\n", ReadingEnd::InvalidNumber,
     "line 2: \"1.5\" is not a node or phase number: write a whole number"},
    {"a node too large", "3\nR1 40000 0 1\n", ReadingEnd::InvalidNumber,
     "line 2: \"40000\" is not a node or phase number: write a whole number up to 32767"},
    {"unknown letter", "3\nR1 1 0 1\n* c\nj1 2 0 1\n", ReadingEnd::FatalError,
     "line 4: \"j1\": an element line begins with R, C, I, V, G, E, A, M, S or O, a comment with *"},
    {"leading tab", "3\n\tR1 1 0 1\n", ReadingEnd::FatalError,
     "line 2: the line begins with a tab; an element line begins with R, C, I, V, G, E, A, M, S or O, a comment "
     "with *"},
    {"leading space", "3\n R1 1 0 1\n", ReadingEnd::FatalError,
     "line 2: the line begins with a space; an element line begins with R, C, I, V, G, E, A, M, S or O, a comment "
     "with *"},
    {"phase beyond those read", "3\nR1 1 0 1\nS1 1 2 3\n", ReadingEnd::FatalError,
     "line 3: phase 3 is beyond the 2 phases read; read the netlist with \"Number of phases\" set to 3 or more "
     "(kolp --phases 3)"},
    {"phase 0", "3\nS1 1 2 0\n", ReadingEnd::FatalError, "line 2: phases are numbered from 1"},
    {"node beyond those declared", "3\nR1 1 0 1\nC1 2 9 1\n", ReadingEnd::FatalError,
     "line 3: node 9 is beyond the 3 nodes that line 1 declares; raise the number on line 1"},
    {"negative node", "3\nM1 1 -2 0 1 0\n", ReadingEnd::FatalError, "line 2: nodes are numbered from 0, the ground"},
    {"space after the last phase at the end", "3\nS1 1 2 1 ", ReadingEnd::FatalError,
     "line 2: the line ends in a space after its last phase, so the reader looks for one more; remove the space"},
};

TEST(ReaderHints, EachFailureNamesItsLineAndTheMend) {
  for (const HintCase& c : hintCases) {
    SCOPED_TRACE(c.what);
    NetlistReading r = readNetlistText(c.netlist, 2, MosfetOptions{});
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(r.hint, c.hint);
  }
}

// The failing line that callers show beside the message is the one the hint names.
TEST(ReaderHints, TheFailingLineIsTheHintsLine) {
  for (const HintCase& c : hintCases) {
    SCOPED_TRACE(c.what);
    const NetlistReading r = readNetlistText(c.netlist, 2, MosfetOptions{});
    const std::string hint = c.hint;
    EXPECT_EQ("line " + std::to_string(r.errorLine) + ": ", hint.substr(0, hint.find(": ") + 2));
  }
  // Failures without a hint have their line too; a limit of the whole circuit has none.
  EXPECT_EQ(readNetlistText("3\nR1 1 0 1\nS1 1 2 1\nS2 1 2 1\n", 2, MosfetOptions{}).errorLine, 4);
  // A zero resistance is refused on its own line, the second.
  EXPECT_EQ(readNetlistText("2\nR1 1 0 0\n", 2, MosfetOptions{}).errorLine, 2);
  // 30 nodes in 16 phases make 480 equations, over the limit of 400. No single line is to blame,
  // so the line number is 0.
  std::string chain = "30\n";
  // R1 to R29 join node k to node k + 1 and R30 closes the chain to ground, so each of the 30
  // nodes is in use.
  for (int k = 1; k < 30; ++k) chain += "R" + std::to_string(k) + " " + std::to_string(k) + " " + std::to_string(k + 1) + " 1\n";
  chain += "R30 30 0 1\n";
  const NetlistReading wide = readNetlistText(chain, 16, MosfetOptions{});
  EXPECT_EQ(wide.end, ReadingEnd::FatalError);
  EXPECT_EQ(wide.errorLine, 0);
  // A complete reading leaves the line number at 0 too.
  EXPECT_EQ(readNetlistText("3\nr1 1 0 1E3\nS1 1 2 1 2\n", 2, MosfetOptions{}).errorLine, 0);
}

// The second text fails because S2 lies parallel to S1. That is a fault of the circuit and not of
// how a line is written, and its hint stays empty.
TEST(ReaderHints, ReadingsThatSucceedOrFailElsewhereHaveNone) {
  // A good netlist, and a failure the hints do not cover.
  for (const char* text : {"3\nr1 1 0 1E3\nS1 1 2 1 2\n", "3\nR1 1 0 1\nS1 1 2 1\nS2 1 2 1\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(readNetlistText(text, 2, MosfetOptions{}).hint, "");
  }
}

// The digits stay as written and the prefix becomes an exponent: "10kOhm" gives "10e3". A unit
// without a prefix is dropped, so "1Ohm" gives "1". An empty result means that the field is not a
// number followed by a known suffix: "1.5" has none, "1k2" goes on after it and "1e-3x" ends in an
// unknown letter.
TEST(ReaderHints, UnitSuffixes) {
  const struct {
    const char* field;
    const char* written;
  } table[] = {
      {"1p", "1e-12"}, {"-2.5f", "-2.5e-15"}, {"10kOhm", "10e3"}, {"3MEG", "3e6"}, {"1uS", "1e-6"},
      {"1fF", "1e-15"}, {"2G", "2e9"},        {"1Ohm", "1"},      {"1e", ""},      {"1e-3x", ""},
      {"p", ""},        {"1.5", ""},          {"1k2", ""},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.field);
    EXPECT_EQ(withoutUnitSuffix(row.field), row.written);
  }
}

}  // namespace
