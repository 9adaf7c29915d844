// The netlist reader and the equation structure, through readNetlistText.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/core/session.h"
#include "engine/circuit/reader.h"
#include "ui/object.h"

namespace {

using Lines = std::vector<std::string>;

// Reads with two phases and the default transistor options unless a test gives others, so the
// short cases need to name the netlist text alone.
NetlistReading readText(const std::string& text, int phases = 2, const MosfetOptions& mos = {}) {
  return readNetlistText(text, phases, mos);
}

// The listing line of the last netlist line read (lines of the header skipped).
std::string listingOf(const NetlistReading& r) {
  // Number of nodes, Circuit description, the line, then six summary lines.
  return r.lines.size() > 2 ? r.lines[2] : std::string();
}

// Follows one netlist through the listing, the element table and the equation maps. M1 and M2
// become two elements each, a Gm and a Cgs, while S1 becomes none and shows up as merged entries
// in the maps.
TEST(NetlistReader, WorkedExampleListingTableAndMaps) {
  const std::string text = "3\n* SI memory cell\nM1 1 1 0 1 0\nS1 1 2 1\nM2 3 2 0 1 0\nI1 0 1 1\n";
  NetlistReading r = readText(text);
  ASSERT_EQ(r.end, ReadingEnd::Complete);
  // The lines of the netlist are listed first, then the counts. One row counts as capacitive here
  // and there are two phases: 1 / 2 rounds up to order 1, and 1 times 2 less 1 gives the 1 extra
  // zero.
  const Lines expected = {"Number of nodes: 3",
                          "Circuit description:",
                          "SI memory cell",
                          "M1: 1(d),1(g),0(s),1(Gm)",
                          "S1: 1(a),2(b),1",
                          "M2: 3(d),2(g),0(s),1(Gm)",
                          "I1: 0(i+),1(i-),1(Is)",
                          "Number of effective elements: 5",
                          "Equations in the resulting system: 5",
                          "Number of variables: 3",
                          "Introduced 1 extra zeros/poles at zero in z^(1/2)",
                          "Maximum complexity order (in z): 1"};
  EXPECT_EQ(r.lines, expected);

  const Circuit& c = r.circuit;
  struct Row {
    const char* name;
    ElementKind kind;
    int node1, node2, controlPlus, controlMinus;
    Real value;
    bool selected;
  };
  // An M line with a gds of 0 gives no resistor. The Cgs values of 1 come from the default
  // options, not from the line.
  const Row table[] = {
      {"Gm_M1", ElementKind::Transconductor, 1, 0, 1, 0, 1, true},
      {"CgsM1", ElementKind::Capacitor, 1, 0, 0, 0, 1, false},
      {"Gm_M2", ElementKind::Transconductor, 3, 0, 2, 0, 1, true},
      {"CgsM2", ElementKind::Capacitor, 2, 0, 0, 0, 1, false},
      {"I1", ElementKind::CurrentSource, 0, 1, 0, 0, 1, false},
  };
  ASSERT_EQ(c.elementCount, 5);
  for (int i = 1; i <= 5; ++i) {
    const Row& want = table[i - 1];
    const Element& e = c.elements[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(e.name, want.name);
    EXPECT_EQ(e.kind, want.kind);
    EXPECT_EQ(e.node1, want.node1);
    EXPECT_EQ(e.node2, want.node2);
    EXPECT_EQ(e.controlPlus, want.controlPlus);
    EXPECT_EQ(e.controlMinus, want.controlMinus);
    EXPECT_EQ(e.value, want.value);
    EXPECT_EQ(e.selected, want.selected);
    EXPECT_EQ(e.group, '*');
  }

  // Slot 0 is the ground. In phase 1 the closed switch joins nodes 1 and 2, so both have number 1
  // and node 3 has 2. Phase 2 goes on from there with the switch open: 3, 4, 5.
  const std::vector<int> phase1 = {0, 1, 1, 2}, phase2 = {0, 3, 4, 5};
  for (int s = 0; s <= 3; ++s) {
    EXPECT_EQ(c.RowMap[1][s], phase1[s]) << "slot " << s;
    EXPECT_EQ(c.ColumnMap[1][s], phase1[s]) << "slot " << s;
    EXPECT_EQ(c.RowMap[2][s], phase2[s]) << "slot " << s;
    EXPECT_EQ(c.ColumnMap[2][s], phase2[s]) << "slot " << s;
  }
  EXPECT_EQ(c.nodeCount, 3);
  EXPECT_EQ(c.phaseCount, 2);
  EXPECT_EQ(c.equationCount, 5);
  EXPECT_EQ(c.slotCount, 3);
  EXPECT_EQ(c.capacitiveRowCount, 1);
  EXPECT_EQ(c.complexityOrder, 1);
  // Row 4 is node 2 in phase 2, where the switch is open and the gate capacitance of M2 is the
  // sole element at the node. In phase 1 node 2 shares row 1 with node 1, which has the Gm of M1.
  for (int row = 1; row <= 5; ++row) EXPECT_EQ(c.capacitiveRow[row], row == 4) << "row " << row;
}

// Maps and counts of small circuits: each case checks the counts, the
// complexity messages and the map entries it names.
TEST(EquationStructure, MapsAndCounts) {
  // One expected map entry; number 0 means that the slot has no row or column in that phase.
  struct Entry {
    bool row;  // RowMap, else ColumnMap
    int phase, slot, number;
  };
  struct Case {
    const char* what;
    const char* netlist;
    int phases;
    int equations, variables, capacitive, order;
    Lines complexityLines;
    std::vector<Entry> entries;
  };
  // Switches and nullors save numbers, sources do not. V1 removes the row of node 1, and its slot
  // 3 takes row 1 but has column 0: still 2 equations. The nullor gives nodes 1 and 2 one column
  // and drops the row of its output node 3. Capacitive rows are those that no conductance touches:
  // in "c = 3" node 3 in both phases and node 2 in phase 2. The order is their count over the
  // phases, rounded up: 3 / 2 gives 2, and 2 times 2 less 3 leaves 1 extra zero.
  const Case cases[] = {
      {"no switches, no sources", "3\nR1 1 0 1\nR2 2 0 1\nR3 3 0 1\n", 2, 6, 3, 0, 0,
       {"Maximum complexity order (in z): 0"},
       {{false, 1, 1, 1}, {false, 1, 3, 3}, {false, 2, 1, 4}, {false, 2, 3, 6}, {true, 2, 2, 5}, {true, 1, 0, 0}}},
      {"switch closed in phase 2", "3\nR1 1 0 1\nR2 2 0 1\nR3 3 0 1\nS1 1 2 2\n", 2, 5, 3, 0, 0,
       {"Maximum complexity order (in z): 0"},
       {{true, 2, 1, 4}, {true, 2, 2, 4}, {true, 2, 3, 5}, {false, 2, 1, 4}, {false, 2, 2, 4}, {false, 2, 3, 5},
        {true, 1, 1, 1}, {true, 1, 2, 2}, {true, 1, 3, 3}, {false, 1, 2, 2}}},
      {"voltage source to ground", "2\nV1 1 0 1\nR1 1 2 1\nR2 2 0 1\n", 1, 2, 3, 0, 0,
       {"Maximum complexity order (in z): 0"},
       {{true, 1, 1, 0}, {true, 1, 3, 1}, {false, 1, 3, 0}, {false, 1, 1, 1}, {true, 1, 2, 2}}},
      {"amplifier with output to ground", "3\nA1 1 2 3 10\nR1 1 0 1\nR2 2 0 1\n", 2, 6, 4, 0, 0,
       {"Maximum complexity order (in z): 0"},
       {{true, 1, 3, 0}, {true, 1, 4, 3}, {true, 2, 4, 6}, {false, 2, 4, 0}, {false, 2, 3, 6}}},
      {"nullor", "3\nO1 1 2 3\nR1 1 0 1\nR2 2 3 1\n", 2, 4, 3, 0, 0,
       {"Maximum complexity order (in z): 0"},
       {{false, 1, 1, 1}, {false, 1, 2, 1}, {false, 1, 3, 2}, {false, 2, 1, 3}, {false, 2, 2, 3}, {false, 2, 3, 4},
        {true, 1, 3, 0}, {true, 2, 3, 0}, {true, 2, 1, 3}, {true, 2, 2, 4}}},
      {"c = 3, P = 2", "3\nC1 1 0 1\nC2 2 0 1\nC3 3 0 1\nR1 1 0 1\nS1 1 2 1\n", 2, 5, 3, 3, 2,
       {"Introduced 1 extra zeros/poles at zero in z^(1/2)", "Maximum complexity order (in z): 2"}, {}},
      {"c = 4, P = 3", "2\nC1 1 0 1\nC2 2 0 1\nS1 1 0 1 2\n", 3, 4, 2, 4, 2,
       {"Introduced 2 extra zeros/poles at zero in z^(1/3)", "Maximum complexity order (in z): 2"}, {}},
      {"c = 4, P = 2", "2\nC1 1 0 1\nC2 2 1 1\n", 2, 4, 2, 4, 2, {"Maximum complexity order (in z): 2"}, {}},
      {"no capacitors, every row touched", "2\nR1 1 0 1\nG1 2 0 1 0 1\n", 2, 4, 2, 0, 0,
       {"Maximum complexity order (in z): 0"}, {}},
      {"no capacitors, node 2 untouched", "2\nR1 1 0 1\n", 3, 6, 2, 3, 1, {"Maximum complexity order (in z): 1"}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    NetlistReading r = readText(k.netlist, k.phases);
    ASSERT_EQ(r.end, ReadingEnd::Complete) << r.fatalMessage;
    const Circuit& c = r.circuit;
    EXPECT_EQ(c.equationCount, k.equations);
    EXPECT_EQ(c.slotCount, k.variables);
    EXPECT_EQ(c.capacitiveRowCount, k.capacitive);
    EXPECT_EQ(c.complexityOrder, k.order);
    // Takes as many lines from the end as the case expects. The line before them must be the
    // variable count, so an "Introduced" line that should not be there is noticed as well.
    Lines tail(r.lines.end() - static_cast<long>(k.complexityLines.size()), r.lines.end());
    EXPECT_EQ(tail, k.complexityLines);
    EXPECT_EQ(r.lines[r.lines.size() - k.complexityLines.size() - 1], "Number of variables: " + std::to_string(k.variables));
    for (const Entry& e : k.entries) {
      const SlotMap& map = e.row ? c.RowMap : c.ColumnMap;
      EXPECT_EQ(map[e.phase][e.slot], e.number)
          << (e.row ? "RowMap" : "ColumnMap") << " phase " << e.phase << " slot " << e.slot;
    }
    // Rows and columns stay contiguous: every number 1..E occurs in each map.
    for (const SlotMap* map : {&c.RowMap, &c.ColumnMap}) {
      // Index 0 is for slots without a row or column, which is why the later check starts at 1.
      std::vector<bool> seen(static_cast<std::size_t>(c.equationCount) + 1, false);
      for (int p = 1; p <= c.phaseCount; ++p)
        for (int s = 1; s <= c.slotCount; ++s) {
          int n = (*map)[p][s];
          // The range is asserted before the number is used as an index into seen.
          ASSERT_GE(n, 0);
          ASSERT_LE(n, c.equationCount);
          seen[static_cast<std::size_t>(n)] = true;
        }
      for (int n = 1; n <= c.equationCount; ++n) EXPECT_TRUE(seen[static_cast<std::size_t>(n)]) << "number " << n;
    }
  }
}

// Checks how the order of the fields on a line maps to the element. An A line gives its inputs
// first, minus then plus, and the output last: "A1 1 2 3 100" becomes output 3 against ground with
// inputs 2 and 1.
TEST(NetlistReader, ListingOfEveryKind) {
  struct Case {
    const char* line;
    const char* listing;
    ElementKind kind;
    int node1, node2, extra1, extra2;  // control or input plus and minus
    Real value;
  };
  const Case cases[] = {
      {"R1 1 2 1E3", "R1: 1(a),2(b),1000(R)", ElementKind::Resistor, 1, 2, 0, 0, 1000},
      {"c2 2 0 0.5", "C2: 2(a),0(b),0.5(C)", ElementKind::Capacitor, 2, 0, 0, 0, 0.5},
      {"I1 1 0 -2", "I1: 1(i+),0(i-),-2(Is)", ElementKind::CurrentSource, 1, 0, 0, 0, -2},
      {"V1 1 2 1.5", "V1: 1(v+),2(v-),1.5(Vs)", ElementKind::VoltageSource, 1, 2, 0, 0, 1.5},
      {"E1 1 2 3 0 10", "E1: 1(vo+),2(vo-),3(vi+),0(vi-),10(Av)", ElementKind::Amplifier, 1, 2, 3, 0, 10},
      {"A1 1 2 3 100", "A1: 3(vo+),0(vo-),2(vi+),1(vi-),100(Av)", ElementKind::Amplifier, 3, 0, 2, 1, 100},
      {"G1 1 0 2 3 0.25", "G1: 1(i+),0(i-),2(v+),3(v-),0.25(Gm)", ElementKind::Transconductor, 1, 0, 2, 3, 0.25},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    NetlistReading r = readText(std::string("3\n") + k.line + "\n");
    ASSERT_EQ(r.end, ReadingEnd::Complete) << r.fatalMessage;
    EXPECT_EQ(listingOf(r), k.listing);
    ASSERT_EQ(r.circuit.elementCount, 1);
    const Element& e = r.circuit.elements[1];
    EXPECT_EQ(e.kind, k.kind);
    EXPECT_EQ(e.node1, k.node1);
    EXPECT_EQ(e.node2, k.node2);
    // The control and input nodes are compared for the kinds that use them.
    if (k.kind == ElementKind::Transconductor) {
      EXPECT_EQ(e.controlPlus, k.extra1);
      EXPECT_EQ(e.controlMinus, k.extra2);
    }
    if (k.kind == ElementKind::Amplifier) {
      EXPECT_EQ(e.inputPlus, k.extra1);
      EXPECT_EQ(e.inputMinus, k.extra2);
    }
    // The extra slot of a source comes right after the 3 nodes.
    if (k.kind == ElementKind::Amplifier || k.kind == ElementKind::VoltageSource) { EXPECT_EQ(e.sourceSlot, 4); }
    EXPECT_EQ(e.value, k.value);
  }
}

// A transistor line becomes a Gm, then an Rd, a Cgs and a Cgd where their values call for them, in
// that order. The options decide whether gds comes from the line or from Gm, and whether the
// capacitances follow Gm.
TEST(NetlistReader, MosExpansionUnderTheFourSettings) {
  struct Generated {
    const char* name;
    ElementKind kind;
    int node1, node2;
    Real value;
  };
  struct Case {
    const char* what;
    const char* line;
    MosfetOptions mos;
    const char* listing;
    std::vector<Generated> elements;
  };
  const MosfetOptions defaults;
  // With these factors a Gm of 2 gives a Cgs of 2 * 2 = 4 and a Cgd of 2 * 0.5 = 1.
  MosfetOptions proportionalC = defaults;
  proportionalC.capacitancesProportional = true;
  proportionalC.cgsForUnitGm = 2;
  proportionalC.cgdForUnitGm = 0.5L;
  MosfetOptions proportionalGds = defaults;
  proportionalGds.gdsProportional = true;
  proportionalGds.gdsForUnitGm = 0.25L;
  // For MOUT the Gm of 4 times 0.25 gives a gds of 1, so its resistor is 1 and the 9 on its line
  // is not used.
  MosfetOptions both = proportionalC;
  both.gdsProportional = true;
  both.gdsForUnitGm = 0.25L;
  // A factor of 0 removes the Cgd part instead of making a capacitor of value 0, and the listing
  // leaves it out too.
  MosfetOptions noCgd = proportionalC;
  noCgd.cgdForUnitGm = 0;

  // A gds becomes the resistor Rd of 1 / gds between drain and source: 0.1 gives 10. A gds of 0
  // gives no resistor, since 1 / 0 has no value. Cgd runs from gate to drain, so CgdMOUT joins
  // nodes 1 and 2.
  const Case cases[] = {
      {"defaults", "M1 2 1 0 1 0.1", defaults, "M1: 2(d),1(g),0(s),1(Gm),0.1(Gds)",
       {{"Gm_M1", ElementKind::Transconductor, 2, 0, 1},
        {"Rd_M1", ElementKind::Resistor, 2, 0, 1 / 0.1L},
        {"CgsM1", ElementKind::Capacitor, 1, 0, 1}}},
      {"defaults, gds 0", "M1 2 1 0 1 0", defaults, "M1: 2(d),1(g),0(s),1(Gm)",
       {{"Gm_M1", ElementKind::Transconductor, 2, 0, 1}, {"CgsM1", ElementKind::Capacitor, 1, 0, 1}}},
      {"capacitances proportional", "M12 3 1 2 2 0", proportionalC, "M12: 3(d),1(g),2(s),2(Gm),4(Cgs),1(Cgd)",
       {{"Gm_M12", ElementKind::Transconductor, 3, 2, 2},
        {"CgsM12", ElementKind::Capacitor, 1, 2, 4},
        {"CgdM12", ElementKind::Capacitor, 1, 3, 1}}},
      {"Cgd for Gm=1 zero", "M1 2 1 0 2 0.5", noCgd, "M1: 2(d),1(g),0(s),2(Gm),0.5(Gds),4(Cgs)",
       {{"Gm_M1", ElementKind::Transconductor, 2, 0, 2},
        {"Rd_M1", ElementKind::Resistor, 2, 0, 2},
        {"CgsM1", ElementKind::Capacitor, 1, 0, 4}}},
      {"gds proportional ignores the line", "M1 2 1 0 2 0", proportionalGds, "M1: 2(d),1(g),0(s),2(Gm),0.5(Gds)",
       {{"Gm_M1", ElementKind::Transconductor, 2, 0, 2},
        {"Rd_M1", ElementKind::Resistor, 2, 0, 2},
        {"CgsM1", ElementKind::Capacitor, 1, 0, 1}}},
      {"both proportional", "MOUT 2 1 0 4 9", both, "MOUT: 2(d),1(g),0(s),4(Gm),1(Gds),8(Cgs),2(Cgd)",
       {{"Gm_MOUT", ElementKind::Transconductor, 2, 0, 4},
        {"Rd_MOUT", ElementKind::Resistor, 2, 0, 1},
        {"CgsMOUT", ElementKind::Capacitor, 1, 0, 8},
        {"CgdMOUT", ElementKind::Capacitor, 1, 2, 2}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    NetlistReading r = readText(std::string("3\n") + k.line + "\n", 2, k.mos);
    ASSERT_EQ(r.end, ReadingEnd::Complete) << r.fatalMessage;
    EXPECT_EQ(listingOf(r), k.listing);
    ASSERT_EQ(r.circuit.elementCount, static_cast<int>(k.elements.size()));
    EXPECT_EQ(r.lines[3], "Number of effective elements: " + std::to_string(k.elements.size()));
    for (std::size_t i = 0; i < k.elements.size(); ++i) {
      const Element& e = r.circuit.elements[i + 1];
      const Generated& want = k.elements[i];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(e.name, want.name);
      EXPECT_EQ(e.kind, want.kind);
      EXPECT_EQ(e.node1, want.node1);
      EXPECT_EQ(e.node2, want.node2);
      EXPECT_NEAR(static_cast<double>(e.value), static_cast<double>(want.value), 1e-12);
      EXPECT_EQ(e.selected, want.kind == ElementKind::Transconductor);
    }
    // Every case has its gate at node 1; the control voltage is gate to source.
    EXPECT_EQ(r.circuit.elements[1].controlPlus, 1);
    EXPECT_EQ(r.circuit.elements[1].controlMinus, r.circuit.elements[1].node2);
  }
}

// How the characters of a line are read: names, number fields, line ends.
TEST(NetlistReader, CharacterLevelReading) {
  // Cases are checked by how the reading ended; for a rejected number no text is compared, so that
  // column is empty.
  struct Case {
    const char* what;
    std::string text;
    ReadingEnd end;
    std::string listingOrMessage;  // the first element's listing, or the fatal message
  };
  // A name ends at a space or after five characters. "CLOAD1 1 0 10" is therefore the name CLOAD
  // with fields 1, 1 and 0, and the 10 is left over; in "*commentary" the first five characters
  // are "*comm" and the listing starts at "entary". Number fields skip line ends, but the start of
  // an element does not, so an empty line is an unknown element. A space after a phase makes the
  // reader look for one more: it finds R1 on the next line, or 0 at the end of the text.
  const Case cases[] = {
      {"a long name is cut after five characters", "3\nCLOAD1 1 0 10\n", ReadingEnd::Complete,
       "CLOAD: 1(a),1(b),0(C)"},
      {"the rest of a cut name is the first field", "3\nRLOADX 1 0 10\n", ReadingEnd::InvalidNumber, ""},
      {"names are upper-cased", "3\nr1 1 0 1E3\n", ReadingEnd::Complete, "R1: 1(a),0(b),1000(R)"},
      {"a unit suffix is no number", "3\nR1 1 0 1k\n", ReadingEnd::InvalidNumber, ""},
      {"tabs and extra spaces between fields", "3\nR1  1\t0 \t 2.5  \n", ReadingEnd::Complete, "R1: 1(a),0(b),2.5(R)"},
      {"a number field skips line ends", "3\nR1 1\n0\n5\n", ReadingEnd::Complete, "R1: 1(a),0(b),5(R)"},
      {"a switch without phases", "3\nS1 1 2\n", ReadingEnd::Complete, "S1: 1(a),2(b)"},
      {"a switch listing all its phases", "3\nS1 1 2 1 2\n", ReadingEnd::Complete, "S1: 1(a),2(b),1,2"},
      {"a comment", "3\n* filter test\n", ReadingEnd::Complete, "filter test"},
      {"a comment with a long first word", "3\n*commentary text\n", ReadingEnd::Complete, "entary text"},
      {"a comment alone on its line", "3\n*\nR1 1 0 1\n", ReadingEnd::Complete, ""},
      {"CR LF line ends", "3\r\nR1 1 0 2\r\nS1 1 2 1\r\n", ReadingEnd::Complete, "R1: 1(a),0(b),2(R)"},
      {"no final line end", "3\nR1 1 0 2", ReadingEnd::Complete, "R1: 1(a),0(b),2(R)"},
      {"an empty line between elements", "3\nR1 1 0 1\n\nR2 2 0 1\n", ReadingEnd::FatalError, ":  Unknown element"},
      {"an empty line at the end", "3\nR1 1 0 1\n\n", ReadingEnd::FatalError, ":  Unknown element"},
      {"an empty CR LF line at the end", "3\r\nR1 1 0 1\r\n\r\n", ReadingEnd::FatalError, ":  Unknown element"},
      {"a line beginning with a space", "3\n R1 1 0 1\n", ReadingEnd::FatalError, ":  Unknown element"},
      {"an unknown letter", "3\nX1 1 0 1\n", ReadingEnd::FatalError, "X1:  Unknown element"},
      {"a space after the last phase, then a line", "3\nS1 1 2 1 \nR1 1 0 1\n", ReadingEnd::InvalidNumber, ""},
      {"a space after the last phase at the end", "3\nS1 1 2 1 \n", ReadingEnd::FatalError,
       "S1: 1(a),2(b),1,0: Invalid phase"},
      {"a node number beyond N", "3\nR1 1 4 1\n", ReadingEnd::FatalError, "R1: 1(a),4: Invalid node"},
      {"a negative node number", "3\nG1 1 0 -1 0 1\n", ReadingEnd::FatalError, "G1: 1(i+),0(i-),-1: Invalid node"},
      {"a switch to a node beyond N", "3\nS1 1 9 1\n", ReadingEnd::FatalError, "S1: 1(a),9: Invalid node"},
      {"a nullor output beyond N", "3\nO1 1 2 7\n", ReadingEnd::FatalError, "O1: 1(-/+),2(+/-),7: Invalid node"},
      {"a transistor source beyond N", "3\nM1 1 2 4 1 0\n", ReadingEnd::FatalError, "M1: 1(d),2(g),4: Invalid node"},
      {"a node field with a point", "3\nR1 1.0 0 1\n", ReadingEnd::InvalidNumber, ""},
      {"a node field beyond 16 bits", "3\nR1 40000 0 1\n", ReadingEnd::InvalidNumber, ""},
      {"a negative number of nodes", "-1\n", ReadingEnd::FatalError, "Number of nodes: -1: Invalid node"},
      {"text after the number of nodes", "3 nodes here\nR1 1 0 1\n", ReadingEnd::Complete, "R1: 1(a),0(b),1(R)"},
      {"a number of nodes that is no number", "three\n", ReadingEnd::InvalidNumber, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    NetlistReading r = readText(k.text);
    ASSERT_EQ(r.end, k.end) << r.fatalMessage;
    if (k.end == ReadingEnd::Complete) { EXPECT_EQ(listingOf(r), k.listingOrMessage); }
    if (k.end == ReadingEnd::FatalError) { EXPECT_EQ(r.fatalMessage, k.listingOrMessage); }
  }
}

// Values the analysis could not compute with are refused while reading,
// with the line that holds them; the edges of the range are accepted.
TEST(NetlistReader, ValuesOutOfTheAnalysisRangeNameTheirLine) {
  const std::string outOfRange = ": Value out of range (its magnitude must be 0 or from 1E-60 to 1E+60)";
  const std::string shortCircuit = ": Zero resistance (a short circuit: merge the nodes or give a value)";
  // With a Gm of 1E40 the Gds is 1E38 and still allowed, but Cgs is 1E40 times 1E30 = 1E70. The
  // refusal comes at Cgs, after the parts before it were written into the message.
  MosfetOptions proportional;
  proportional.capacitancesProportional = true;
  proportional.gdsProportional = true;
  proportional.cgsForUnitGm = 1e30L;
  struct Case {
    const char* what;
    std::string line;
    MosfetOptions mos;
    std::string message;  // empty: accepted
    // Two lines are the node count and the heading: the refused line itself goes into the message,
    // not the listing.
    std::size_t lines = 2;  // the listing's, with a note on ignored text
  };
  // FormatReal writes the expected numbers as the message does. "RLOAD1 1 0 10" is cut to RLOAD
  // with nodes 1 and 1 and the value 0; its 10 is left over and noted, which is the third line.
  // 1E-5000 is too small for the number type and becomes 0, so it is refused as a short circuit
  // and not as out of range. The limits themselves are accepted, and so is 0 where it is not a
  // resistance.
  const Case cases[] = {
      {"a zero resistance", "R1 1 0 0", {}, "R1: 1(a),0(b),0(R)" + shortCircuit},
      {"a missing resistance at the end", "R1 1 0", {}, "R1: 1(a),0(b),0(R)" + shortCircuit},
      {"a resistance that underflows to zero", "R1 1 0 1E-5000", {}, "R1: 1(a),0(b),0(R)" + shortCircuit},
      {"a cut name whose digit is read as a node", "RLOAD1 1 0 10", {}, "RLOAD: 1(a),1(b),0(R)" + shortCircuit, 3},
      {"a huge transconductance", "G1 1 0 2 0 1E70", {}, "G1: 1(i+),0(i-),2(v+),0(v-)," + FormatReal(1e70L) + "(Gm)" + outOfRange},
      {"a tiny output conductance", "M1 1 2 0 1 1E-70", {}, "M1: 1(d),2(g),0(s),1(Gm)," + FormatReal(1e-70L) + "(Gds)" + outOfRange},
      {"a huge transistor Gm", "M1 1 2 0 1E61 0", {}, "M1: 1(d),2(g),0(s)," + FormatReal(1e61L) + "(Gm)" + outOfRange},
      {"a product of Gm and a factor", "M1 1 2 0 1E40 0", proportional,
       "M1: 1(d),2(g),0(s)," + FormatReal(1e40L) + "(Gm)," + FormatReal(1e38L) + "(Gds)," + FormatReal(1e70L) + "(Cgs)" + outOfRange},
      {"a negative huge capacitance", "C1 1 0 -1E61", {}, "C1: 1(a),0(b)," + FormatReal(-1e61L) + "(C)" + outOfRange},
      {"a tiny source", "I1 0 1 1E-61", {}, "I1: 0(i+),1(i-)," + FormatReal(1e-61L) + "(Is)" + outOfRange},
      {"a huge gain", "E1 1 0 2 0 1E99", {}, "E1: 1(vo+),0(vo-),2(vi+),0(vi-)," + FormatReal(1e99L) + "(Av)" + outOfRange},
      {"the largest value", "C1 1 0 1E60", {}, ""},
      {"the smallest resistance", "R1 1 0 -1E-60", {}, ""},
      {"a zero capacitance", "C1 1 0 0", {}, ""},
      {"a zero Gm", "M1 1 2 0 0 0.5", proportional, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    NetlistReading r = readText("3\n" + k.line + "\n", 2, k.mos);
    if (k.message.empty()) {
      EXPECT_EQ(r.end, ReadingEnd::Complete) << r.fatalMessage;
      continue;
    }
    ASSERT_EQ(r.end, ReadingEnd::FatalError);
    EXPECT_EQ(r.fatalMessage, k.message);
    EXPECT_EQ(r.lines.size(), k.lines);
  }
}

// An empty netlist or one of no nodes is no circuit.
TEST(NetlistReader, NoNodesIsNoCircuit) {
  // Text that ends before a number counts as 0 nodes. The reading stops at the node count, so the
  // R1 of the third text is not reached.
  for (const char* text : {"", "0\n", "0\nR1 0 0 1\n", "\n"}) {
    SCOPED_TRACE(text);
    NetlistReading r = readText(text);
    ASSERT_EQ(r.end, ReadingEnd::FatalError);
    EXPECT_EQ(r.fatalMessage, "Number of nodes: 0: Invalid number of nodes");
    EXPECT_EQ(r.lines, Lines{"Number of nodes: 0"});
  }
}

// Every line goes out as soon as it is read: a reading that ends early has
// already given the lines before the one that ended it.
TEST(NetlistReader, LinesGoOutAsTheyAreRead) {
  // One text for each ending: complete, a fatal error and a bad number. The first element line
  // must have gone out in all three.
  for (const std::string text : {"3\nR1 1 0 1\nC1 1 0 1\n", "3\nR1 1 0 1\nS1 1 2 5\n", "3\nR1 1 0 1\nC1 1 0 x\n"}) {
    SCOPED_TRACE(text);
    Lines sent;
    // The line comes as a view, so it is copied into a string that outlives the call.
    NetlistReading r = readNetlistText(text, 2, {}, [&](std::string_view line) { sent.emplace_back(line); });
    EXPECT_EQ(sent, r.lines);
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[2], "R1: 1(a),0(b),1(R)");
  }
}

TEST(NetlistReader, RealFields) {
  struct Case {
    const char* field;
    bool valid;
    Real value;
  };
  // The grammar is narrower than that of strtod, which would take "0x10", "inf" and "nan". Digits
  // are needed before an exponent and after its e; a point may stand at either end of the digits,
  // but not alone. "1e99999" has the right form but overflows.
  const Case cases[] = {
      {"2", true, 2},          {"-1.5E-3", true, -1.5e-3L}, {"+2.5", true, 2.5}, {"1.", true, 1},
      {".5", true, 0.5},       {"1e3", true, 1000},         {"1E+2", true, 100}, {"0", true, 0},
      {"1e", false, 0},        {"1.2.3", false, 0},         {"--1", false, 0},   {".", false, 0},
      {"e5", false, 0},        {"1e+", false, 0},           {"0x10", false, 0},  {"inf", false, 0},
      {"nan", false, 0},       {"1e99999", false, 0},       {"1,5", false, 0},   {"+", false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.field);
    // A capacitor, because a resistor of 0 would be refused for its value and "0" could not be
    // tested.
    NetlistReading r = readText(std::string("1\nC1 1 0 ") + k.field + "\n");
    ASSERT_EQ(r.end, k.valid ? ReadingEnd::Complete : ReadingEnd::InvalidNumber);
    if (k.valid) { EXPECT_EQ(r.circuit.elements[1].value, k.value); }
  }
}

TEST(NetlistReader, LfAndCrLfReadTheSame) {
  const std::string lf = "3\n* SI memory cell\nM1 1 1 0 1 0\nS1 1 2 1\nM2 3 2 0 1 0\nI1 0 1 1\n";
  std::string crlf;
  for (char ch : lf) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  NetlistReading a = readText(lf), b = readText(crlf);
  EXPECT_EQ(a.lines, b.lines);
  EXPECT_EQ(a.circuit.RowMap, b.circuit.RowMap);
  EXPECT_EQ(a.circuit.ColumnMap, b.circuit.ColumnMap);
}

// A fatal message ends the reading after the lines written so far.
TEST(NetlistReader, FatalErrorsAndTheLinesBeforeThem) {
  struct Case {
    const char* what;
    std::string text;
    int phases;
    std::string message;
    // The number of lines listed before the error; an element line that fails is not among them.
    std::size_t linesBefore;
  };
  // 200 nodes fill the slots, so the slot that V1 needs would be the 201st.
  std::string twoHundredNodes = "200\nV1 1 0 1\n";
  // 200 nodes in 3 phases make 600 equations. That shows after the whole text has been read, so
  // five lines are out by then: the node count, the heading, R1 and two counts.
  std::string manyEquations = "200\nR1 1 0 1\n";
  // A switch and a voltage source conflict whichever comes first, and the later line is the one
  // named. A conflict in one phase is enough: S2 closes in phases 2 and 1 and meets S1 in phase 1.
  const Case cases[] = {
      {"more than 200 nodes", "201\n", 2, "The maximum number of variables is 200", 1},
      {"a source slot beyond 200", twoHundredNodes, 2, "The maximum number of variables is 200", 2},
      {"more than 400 equations", manyEquations, 3, "The maximum number of equations is 400", 5},
      {"a phase beyond P", "3\nR1 1 0 1\nS1 1 2 3\n", 2, "S1: 1(a),2(b),3: Invalid phase", 3},
      {"phase 0", "3\nS1 1 2 0\n", 2, "S1: 1(a),2(b),0: Invalid phase", 2},
      {"a switch across one node", "3\nS1 1 1 1\n", 2, "S1: 1(a),1(b),1: Forbidden circuit", 2},
      {"two switches in parallel", "3\nS1 1 2 1\nS2 2 1 2 1\n", 2, "S2: 2(a),1(b),2,1: Forbidden circuit", 3},
      {"a switch across a voltage source", "3\nV1 1 2 1\nS1 1 2 2\n", 2, "S1: 1(a),2(b),2: Forbidden circuit", 3},
      {"a voltage source across a switch", "3\nS1 1 2 2\nV1 1 2 1\n", 2, "V1: 1(v+),2(v-),1(Vs): Forbidden circuit", 3},
      {"a voltage source with both nodes at ground", "3\nV1 0 0 1\n", 2, "V1: 0(v+),0(v-),1(Vs): Forbidden circuit", 2},
      {"two voltage sources in parallel", "3\nV1 1 0 1\nE1 1 0 2 0 1\n", 1,
       "E1: 1(vo+),0(vo-),2(vi+),0(vi-),1(Av): Forbidden circuit", 3},
      {"a nullor with its output at ground", "3\nO1 1 2 0\n", 2, "O1: 1(-/+),2(+/-),0(vo): Forbidden circuit", 2},
      {"a nullor whose inputs are one node", "3\nO1 1 1 3\n", 2, "O1: 1(-/+),1(+/-),3(vo): Forbidden circuit", 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    NetlistReading r = readText(k.text, k.phases);
    ASSERT_EQ(r.end, ReadingEnd::FatalError);
    EXPECT_EQ(r.fatalMessage, k.message);
    EXPECT_EQ(r.lines.size(), k.linesBefore);
  }
}

TEST(NetlistReader, ElementLimit) {
  std::string full = "2\n";
  // Four hundred resistors; the longest name, R399, stays within five characters.
  for (int i = 0; i < 400; ++i) full += "R" + std::to_string(i % 1000) + " 1 0 1\n";
  NetlistReading r = readText(full);
  ASSERT_EQ(r.end, ReadingEnd::Complete);
  EXPECT_EQ(r.circuit.elementCount, 400);

  // Once 400 elements are read, the next line is refused whatever it holds, a comment included.
  for (const char* last : {"* one comment more", "S1 1 2", "O1 1 2 0", "R1 1 0 1"}) {
    SCOPED_TRACE(last);
    NetlistReading over = readText(full + last + "\n");
    ASSERT_EQ(over.end, ReadingEnd::FatalError);
    EXPECT_EQ(over.fatalMessage, "The maximum number of effective elements is 400");
    // The node count, the heading and 400 resistors.
    EXPECT_EQ(over.lines.size(), 402u);
  }

  // Generated transistor parts claim their own numbers: 99 transistors of
  // four parts leave 4 numbers, a fifth part would be the 401st.
  MosfetOptions four;
  four.capacitancesProportional = true;
  four.gdsProportional = true;
  std::string mos = "2\n";
  for (int i = 0; i < 99; ++i) mos += "M1 1 2 0 1 0\n";
  NetlistReading fits = readText(mos + "M2 1 2 0 1 0\n", 2, four);
  ASSERT_EQ(fits.end, ReadingEnd::Complete);
  EXPECT_EQ(fits.circuit.elementCount, 400);
  // 99 * 4 + 1 = 397 numbers are taken, so M2 would need 398 to 401.
  NetlistReading overflow = readText(mos + "R1 1 0 1\nM2 1 2 0 1 0\n", 2, four);
  ASSERT_EQ(overflow.end, ReadingEnd::FatalError);
  EXPECT_EQ(overflow.fatalMessage, "The maximum number of effective elements is 400");
}

// A file name without a dot gets ".net"; one with an extension stays. The base name ends at the
// first dot of the file name, so "a.b.net" gives "a". Dots before a slash or backslash belong to
// directories and are passed over: "old.d/a.b.net" gives "old.d/a".
TEST(NetlistReader, NetlistNames) {
  EXPECT_EQ(completeNetlistName("filter"), "filter.net");
  EXPECT_EQ(completeNetlistName("filter.cir"), "filter.cir");
  // Only the file name's own dot starts the extension.
  EXPECT_EQ(completeNetlistName("..\\b"), "..\\b.net");
  EXPECT_EQ(netlistBaseNameOf("..\\b"), "..\\b");
  EXPECT_EQ(completeNetlistName("../examples/biquad"), "../examples/biquad.net");
  EXPECT_EQ(netlistBaseNameOf("../examples/biquad.net"), "../examples/biquad");
  EXPECT_EQ(netlistBaseNameOf("old.d/a.b.net"), "old.d/a");
  EXPECT_EQ(netlistBaseNameOf("dir/filter.net"), "dir/filter");
  EXPECT_EQ(netlistBaseNameOf("a.b.net"), "a");
}

}  // namespace

namespace {

// Random lines of every kind, with node and phase numbers a little outside
// their ranges and stray characters: the reading ends in one of its three
// ways, and a complete circuit has contiguous maps within the circuit.
TEST(NetlistReader, RandomNetlistsKeepTheStructureSound) {
  // A fixed seed gives the same texts on each run of the same build.
  std::mt19937 random(12345);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  // X and the space are no element letters, so some texts end in a fatal error for that.
  const std::string letters = "RCIVEAGMSO*X ";
  int complete = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int nodes = pick(0, 6);
    const int phases = pick(1, 4);
    std::string text = std::to_string(nodes) + (pick(0, 1) ? "\r\n" : "\n");
    const int lines = pick(0, 12);
    for (int l = 0; l < lines; ++l) {
      char letter = letters[static_cast<std::size_t>(pick(0, static_cast<int>(letters.size()) - 1))];
      text += letter;
      text += std::to_string(l) + " ";
      // A switch gets its two nodes and up to three phases. Six fields are one more than the five
      // that E, G and M lines hold, so there is text left over to skip.
      const int fields = letter == 'S' ? pick(2, 5) : 6;
      for (int f = 0; f < fields; ++f) {
        // One field in twenty is no number, and one in twenty is drawn from -2 to nodes + 2. The
        // others run up to the larger of nodes and phases, so with more phases than nodes they can
        // still exceed the nodes.
        const int kind = pick(0, 19);
        if (kind == 0) {
          text += "x";
        } else if (kind == 1) {
          text += std::to_string(pick(-2, nodes + 2));
        } else {
          text += std::to_string(pick(0, std::max(nodes, phases)));
        }
        if (f + 1 < fields) text += pick(0, 9) == 0 ? "\t" : " ";
      }
      text += pick(0, 1) ? "\r\n" : "\n";
    }
    NetlistReading r = readText(text, phases);
    // An error is a valid outcome here; the checks below are for complete circuits.
    if (r.end != ReadingEnd::Complete) continue;
    ++complete;
    const Circuit& c = r.circuit;
    // Sources add a row and lose one, and switches and nullors take numbers away, so nodes times
    // phases is the upper limit.
    ASSERT_LE(c.equationCount, nodes * phases) << text;
    for (const SlotMap* map : {&c.RowMap, &c.ColumnMap}) {
      std::vector<bool> seen(static_cast<std::size_t>(c.equationCount) + 1, false);
      for (int p = 1; p <= phases; ++p) {
        ASSERT_EQ((*map)[p][0], 0) << text;
        for (int s = 1; s <= c.slotCount; ++s) {
          const int n = (*map)[p][s];
          ASSERT_GE(n, 0) << text;
          ASSERT_LE(n, c.equationCount) << text;
          seen[static_cast<std::size_t>(n)] = true;
        }
      }
      for (int n = 1; n <= c.equationCount; ++n) ASSERT_TRUE(seen[static_cast<std::size_t>(n)]) << text;
    }
    for (int i = 1; i <= c.elementCount; ++i) {
      const Element& e = c.elements[i];
      // Checked whatever the kind: a field that the element does not use must be in range as well.
      for (int node : {e.node1, e.node2, e.controlPlus, e.controlMinus, e.inputPlus, e.inputMinus}) {
        ASSERT_GE(node, 0) << text;
        ASSERT_LE(node, nodes) << text;
      }
    }
  }
  // The table reaches complete circuits too, not only errors.
  EXPECT_GT(complete, 20);
}

}  // namespace

// Text after a line's last field is still skipped (stored netlists rely on
// it), but a unit, a number or another value there gets a note after the
// line's listing, and the value stays as read.
TEST(NetlistReader, IgnoredTextIsNotedWhenItLooksLikeAValue) {
  struct Case {
    const char* what;
    std::string line;
    std::string note;  // empty: none
    Real value;        // of element 1
  };
  // The note rewrites the value when the prefix can be worked into its exponent: 1.25 pF becomes
  // 1.25e-12, and 1.8e-12 pF becomes 1.8e-24 since -12 - 12 = -24. The exponent of many digits is
  // left as it is, and its value underflows to 0. A lone M can be read as milli or mega, so both
  // are offered. For the transistor the note names 0.01, the last value read, while element 1 is
  // the Gm of 1. Plain words and a comment after a semicolon get no note.
  const Case cases[] = {
      {"a unit with a prefix", "CIN 2 3 1.25 pF",
       "* line 2: \"pF\" ignored: values take no units, so the value is read as 1.25; for 1.25 pF write 1.25e-12",
       1.25L},
      {"a unit after a value in farads", "C4 1 2 1.8e-12 pF",
       "* line 2: \"pF\" ignored: values take no units, so the value is read as 1.8e-12; for 1.8e-12 pF write "
       "1.8e-24",
       1.8e-12L},
      {"a unit without a prefix", "R1 1 0 1000 ohm",
       "* line 2: \"ohm\" ignored: values take no units, so the value is read as 1000 as it is written; remove the "
       "unit",
       1000},
      {"a prefix alone, read two ways", "R1 1 0 4.7 M",
       "* line 2: \"M\" ignored: values take no units, so the value is read as 4.7; for 4.7 M write 4.7e-3 (or "
       "4.7e6)",
       4.7L},
      {"a second value", "C1 1 2 1 2",
       "* line 2: \"2\" ignored: a C line holds one value, and its value is read as 1; remove the text after it", 1},
      {"a second value with a suffix", "G1 1 0 2 0 1e-6 2u",
       "* line 2: \"2u\" ignored: a G line holds one value, and its value is read as 1e-6; remove the text after it",
       1e-6L},
      {"a third value of a transistor", "M1 1 2 0 1 0.01 5",
       "* line 2: \"5\" ignored: an M line holds two values, and its value is read as 0.01; remove the text after "
       "it",
       1},
      {"a unit and a comment", "C1 1 2 1e-12 F ; load",
       "* line 2: \"F ; load\" ignored: values take no units, so the value is read as 1e-12 as it is written; "
       "remove the unit",
       1e-12L},
      {"a unit after an exponent of many digits", "C4 1 2 1e-99999999999999999999 pF",
       "* line 2: \"pF\" ignored: values take no units, so the value is read as 1e-99999999999999999999 as it is "
       "written; remove the unit",
       0},
      {"a comment", "C1 1 2 1e-12 ; load capacitor", "", 1e-12L},
      {"a word", "C1 1 2 1e-12 load", "", 1e-12L},
      {"spaces", "C1 1 2 1e-12   ", "", 1e-12L},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // R9 marks the line after the one under test: index 3 of the listing holds R9 if there is no
    // note.
    NetlistReading r = readText("3\n" + k.line + "\nR9 3 0 1\n");
    ASSERT_EQ(r.end, ReadingEnd::Complete) << r.fatalMessage;
    EXPECT_EQ(r.circuit.elements[1].value, k.value);
    // "Number of nodes", "Circuit description:", the line, its note, R9.
    ASSERT_GE(r.lines.size(), 4u);
    if (k.note.empty()) {
      EXPECT_EQ(r.lines[3].rfind("R9", 0), 0u) << r.lines[3];
    } else {
      EXPECT_EQ(r.lines[3], k.note);
    }
  }
  // The node-count line and a nullor, which hold no value.
  NetlistReading r = readText("3 4\nO 1 2 3 4\nR9 3 0 1\n");
  ASSERT_EQ(r.end, ReadingEnd::Complete) << r.fatalMessage;
  // This note comes before the heading, so it moves the later lines down by one: the O line is at
  // index 3 and its note at 4.
  EXPECT_EQ(r.lines[1], "* line 1: \"4\" ignored: the first line holds only the number of nodes");
  EXPECT_EQ(r.lines[4], "* line 2: \"4\" ignored: an O line holds three nodes and no value");
  EXPECT_EQ(readText("3 nodes\nR9 3 0 1\n").lines[1], "Circuit description:");
}
