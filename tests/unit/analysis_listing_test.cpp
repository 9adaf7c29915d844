/*
 * Checks how network function polynomials become listing text. The first tests cover the
 * formatting pieces alone: a power as a mixed fraction, one line per coefficient, and the label of
 * a numerator. TwoPhaseStore then fills a small store by hand and checks how the polynomials of
 * single phases are merged into one numerator in powers of w. ListingActions goes through the
 * App's own actions, with the log captured in a string, so validity flags, chosen settings,
 * assembly and text are checked together. No analysis is run: the coefficients are set directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/app.h"
#include "app/analysis/actions.h"
#include "app/core/session.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/windows.h"

namespace {

// Replaces both tables with equations * phases blank polynomials, so nothing set earlier survives;
// 0 and 0 empties them.
void shapeTables(PolynomialStore& target, int equations, int phases) {
  target.equations = equations;
  target.phases = phases;
  target.normalNumerators.assign(static_cast<std::size_t>(equations * phases), Polynomial{});
  target.adjointNumerators.assign(static_cast<std::size_t>(equations * phases), Polynomial{});
}

// " 5.600000E-0001" in the extended builds, " 5.60000000E-01" in kolps.
std::string coefficientText(const char* extended, const char* single) {
  return buildVariant == Variant::Kolps ? single : extended;
}

TEST(PowerText, FractionsOfThePhaseCountPaddedToEight) {
  struct Case {
    int pw, phases;
    const char* text;
  };
  // The power is pw / phases in lowest terms: 160/16 gives "10" with no fraction, and 511/16 gives
  // "31 15/16", which fills all eight places without padding.
  const Case cases[] = {{3, 2, "1 1/2   "}, {1, 3, "1/3     "}, {4, 2, "2       "}, {0, 2, "0       "},
                        {0, 1, "0       "}, {2, 1, "2       "}, {511, 16, "31 15/16"}, {160, 16, "10      "}};
  for (const Case& c : cases) EXPECT_EQ(powerText(c.pw, c.phases), c.text) << c.pw << "/" << c.phases;
}

TEST(PolynomialLines, OneLinePerCoefficientFromTheConstantTerm) {
  Polynomial p;
  p.coef[0] = 0.56;
  p.coef[1] = -1.5;
  p.coef[2] = 1;
  p.degree = 2;
  const std::vector<std::string> single = {
      coefficientText(" 5.600000E-0001", " 5.60000000E-01") + " z^(0       )",
      coefficientText("-1.500000E+0000", "-1.50000000E+00") + " z^(1       )",
      coefficientText(" 1.000000E+0000", " 1.00000000E+00") + " z^(2       )"};
  EXPECT_EQ(polynomialLines(p, 1), single);

  // With P = 2 and shift 1 the powers are odd halves; the zero in between is listed.
  p.shift = 1;
  // Coefficient i now stands at power (i * 2 + 1) / 2, so i = 1 gives 3/2, written "1 1/2".
  p.coef[1] = 0;
  const std::vector<std::string> shifted = {
      coefficientText(" 5.600000E-0001", " 5.60000000E-01") + " z^(1/2     )",
      coefficientText(" 0.000000E+0000", " 0.00000000E+00") + " z^(1 1/2   )",
      coefficientText(" 1.000000E+0000", " 1.00000000E+00") + " z^(2 1/2   )"};
  EXPECT_EQ(polynomialLines(p, 2), shifted);

  // An untouched polynomial still gives one line, its constant term, so its listing is not empty.
  Polynomial zero;
  EXPECT_EQ(polynomialLines(zero, 3),
            std::vector<std::string>{coefficientText(" 0.000000E+0000", " 0.00000000E+00") + " z^(0       )"});
}

TEST(NumeratorLabel, Forms) {
  struct Case {
    NumeratorChoice choice;
    bool denominator;
    const char* label;
  };
  // The last two rows with N(3,1,2) hold the same choice; only the denominator flag differs, and
  // it overrides the whole label.
  const Case cases[] = {
      {{2, false, 1, 1, false}, false, "N(2)"},
      {{2, true, 1, 2, false}, false, "N(2,1,2)"},
      {{3, true, 1, 2, true}, false, "N(3,1,2)^(aux)"},
      {{1, false, 1, 1, true}, false, "N(1)^"},
      {{3, true, 1, 2, true}, true, "Denominator"},
  };
  for (const Case& c : cases) EXPECT_EQ(numeratorLabel(c.choice, c.denominator, 2), c.label);
}

// Two phases, node 1 is unknown 1 in phase 1 and unknown 2 in phase 2.
struct TwoPhaseStore : ::testing::Test {
  Circuit c;
  CountedMemory memory;
  // Must stay below memory, which it is built from: members are initialised in order of
  // declaration.
  PolynomialStore s{memory};
  void SetUp() override {
    c.nodeCount = 1;
    c.slotCount = 1;
    c.phaseCount = 2;
    c.equationCount = 2;
    // Indexed by phase first, then by node.
    c.ColumnMap[1][1] = 1;
    c.ColumnMap[2][1] = 2;
    c.RowMap = c.ColumnMap;
    shapeTables(s, 2, 2);
    // Unknown 1 from input phase 1 (shift 0), unknown 2 from input phase 1 (shift 1).
    s.normal(1, 1).coef = {1, 2, 3};
    s.normal(1, 1).degree = 2;
    s.normal(2, 1).coef = {10, 20};
    s.normal(2, 1).degree = 1;
    s.normal(2, 1).shift = 1;
    s.normal(1, 2).coef = {1e-12};
    s.normal(1, 2).shift = 1;
  }
};

TEST_F(TwoPhaseStore, GlobalNumeratorInterleavesTheShifts) {
  // Coefficient k of a polynomial with shift s lands on power 2k + s. So 3 (k = 2, shift 0) lands
  // on w^4, while 10 and 1e-12 (both k = 0, shift 1) add up on w^1.
  assembleCurrentNumerator(c, {1, false, 1, 1, false}, 1e-10L, s);
  // Even powers of w from the shift-0 polynomial, odd ones from the shift-1 polynomials.
  const StoredReal expected[] = {1, 10 + 1e-12, 2, 20, 3};
  ASSERT_EQ(s.currentNumeratorDegree, 4);
  for (int j = 0; j <= 4; ++j) EXPECT_EQ(s.currentNumerator[j], expected[j]) << j;
  EXPECT_EQ(s.firstOutputPhase, 1);
  EXPECT_EQ(s.lastOutputPhase, 2);

  // Highest coefficients below "Minimum non zero value" times the largest
  // are trimmed; a numerator whose coefficients are all small (as an
  // oversampled circuit's are) is kept whole; a zero numerator keeps power 0.
  s.normal(1, 1).coef[2] = 1e-11;
  assembleCurrentNumerator(c, {1, false, 1, 1, false}, 1e-10L, s);
  // The largest coefficient is 20, so the limit is 1e-10 * 20 = 2e-9: 1e-11 at w^4 is dropped and
  // 20 at w^3 becomes the highest.
  EXPECT_EQ(s.currentNumeratorDegree, 3);
  // Input phase 2 with output phase 1 selects normal(1, 2) alone. Its 1e-12 is its own largest, so
  // the limit is only 1e-22 and it stays, at power 1 because of the shift.
  assembleCurrentNumerator(c, {1, true, 2, 1, false}, 1e-10L, s);
  EXPECT_EQ(s.currentNumeratorDegree, 1);
  EXPECT_EQ(s.currentNumerator[1], 1e-12);
  // The shift is still 1 here, yet the degree has to fall to 0.
  s.normal(1, 2).coef = {};
  assembleCurrentNumerator(c, {1, true, 2, 1, false}, 1e-10L, s);
  EXPECT_EQ(s.currentNumeratorDegree, 0);
  EXPECT_EQ(currentNumeratorLines(s, 2).size(), 1u);

  // Ground, and phases beyond the circuit's, add nothing.
  assembleCurrentNumerator(c, {1, true, 3, 1, false}, 1e-10L, s);
  EXPECT_EQ(s.currentNumerator[0], 0);
  // normal(1, 1) still holds 1 at power 0, so reading ground as node 1 would show up.
  assembleCurrentNumerator(c, {0, false, 1, 1, false}, 1e-10L, s);
  EXPECT_EQ(s.currentNumerator[0], 0);
}

// Derives from App as well, so the test can call the actions and set their fields directly.
class ListingActions : public ::testing::Test, public App {
 protected:
  std::string log;
  void SetUp() override {
    BuildWindows("", 639, 479);
    setLogObserver([this](std::string_view text) { log += text; });
    circuit = Circuit{};
    circuit.nodeCount = 1;
    circuit.slotCount = 1;
    circuit.phaseCount = 2;
    circuit.equationCount = 2;
    circuit.ColumnMap[1][1] = 1;
    circuit.ColumnMap[2][1] = 0;  // merged away in phase 2
    circuit.RowMap = circuit.ColumnMap;
    shapeTables(store, 2, 2);
    store.denominator = Polynomial{};
    // The denominator is z - 1.
    store.denominator.coef = {-1, 1};
    store.denominator.degree = 1;
    store.normal(1, 1).coef = {0.5};
    flags = ValidityFlags{};
  }
  void TearDown() override {
    // The observer captured this fixture's address, so it is detached before the object is
    // destroyed.
    setLogObserver(nullptr);
    shapeTables(store, 0, 0);
    circuit = Circuit{};
    flags = ValidityFlags{};
  }
};

TEST_F(ListingActions, RefuseBeforeAnAnalysisThenListAndName) {
  listDenominator();
  listAction(nullptr);
  EXPECT_EQ(log, "* No analysis made\r\n* No analysis made\r\n");
  EXPECT_FALSE(flags.denominatorChosen);

  // Raising the flag is enough to unlock the actions, which then list the polynomials from SetUp.
  flags.analysisMade = true;
  log.clear();
  listDenominator();
  EXPECT_TRUE(flags.denominatorChosen);
  EXPECT_EQ(numeratorLabel(), "Denominator");
  EXPECT_EQ(log, "Denominator:\r\n" + coefficientText("-1.000000E+0000", "-1.00000000E+00") + " z^(0       )\r\n" +
                     coefficientText(" 1.000000E+0000", " 1.00000000E+00") + " z^(1       )\r\n");

  // Partial: node 1 in output phase 1 lists its polynomial; in phase 2 it is merged away: "Zero".
  log.clear();
  // Type 1 lists a partial numerator and type 2, further down, a global one, as the expected
  // headings show.
  typeSetting->value = 1;
  listAction(nullptr);
  EXPECT_FALSE(flags.denominatorChosen);
  EXPECT_EQ(log, "Partial numerator N(1,1,1):\r\n" + coefficientText(" 5.000000E-0001", " 5.00000000E-01") +
                     " z^(0       )\r\n");
  log.clear();
  outputPhaseField->intValue = 2;
  listAction(nullptr);
  EXPECT_EQ(log, "Partial numerator N(1,1,2):\r\nZero\r\n");

  log.clear();
  typeSetting->value = 2;
  // Network 2 takes the adjoint table, which SetUp left blank. The sum is zero but still lists its
  // constant term, unlike the merged-away node above, which gives the word "Zero".
  networkSetting->value = 2;
  listAction(nullptr);
  EXPECT_EQ(log, "Global numerator N(1)^:\r\n" + coefficientText(" 0.000000E+0000", " 0.00000000E+00") +
                     " z^(0       )\r\n");
}

}  // namespace
