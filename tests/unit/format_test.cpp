/*
 * Pins down how numbers become text and how coordinates become pixels, with expected values typed
 * in as literals. The shortest form comes from FormatReal, the forms with a chosen number of
 * digits from scientificText and fixedText. FormatReal and roundToPixel depend on buildVariant, so
 * those checks pick their expected value by it at run time.
 */
#include <gtest/gtest.h>

#include "engine/text/numtext.h"
#include "ui/object.h"

namespace {

struct FormatCase {
  Real x;
  const char* extended;  // kolp and kolpx
  const char* single;    // kolps
};

TEST(FormatReal, TableAndEdges) {
  const FormatCase cases[] = {
      {123.456L, "123.456", "123.456"},
      {-0.5L, "-0.5", "-0.5"},
      {42, "42", "42"},
      {0, "0", "0"},
      {0.0000001L, "1E-7", "1E-7"},
      {2.5e6L, "2.5E+6", "2.5E+6"},
      {-3e12L, "-3E+12", "-3E+12"},
      {1e6L, "1E+6", "1E+6"},
      // Both bounds are excluded from the fixed form.
      {0.000001L, "1E-6", "1E-6"},
      {-1e6L, "-1E+6", "-1E+6"},
      // Just below the upper bound with a half keeps the fixed form.
      {999999.5L, "999999.5", "999999.5"},
      {0.0000011L, "0.0000011", "0.0000011"},
      {1e-10L, "1E-10", "1E-10"},
      {1.25e-300L, "1.25E-300", "1.25E-300"},
      {1.1L, "1.1", "1.1"},
      {0.01L, "0.01", "0.01"},
      {1000000.5L, "1.0000005E+6", "1.0000005E+6"},
      {12345678.9L, "1.23456789E+7", "1.23456789E+7"},
      {-0.000000123456789L, "-1.23456789E-7", "-1.23456789E-7"},
  };
  for (const FormatCase& c : cases) {
    // One table serves all builds: kolps takes its own column, every other variant the extended
    // one.
    const char* expected = buildVariant == Variant::Kolps ? c.single : c.extended;
    EXPECT_EQ(FormatReal(c.x), expected) << "x = " << static_cast<long double>(c.x);
  }
}

TEST(FormatReal, ScientificDigitsFollowTheBuild) {
  // 14 decimals of mantissa in the extended builds, 10 in kolps.
  Real x = 1.234567890123456789e20L;
  // The digits after the 14th decimal are 6789, so ...12345 rounds up to ...12346; in kolps the
  // digits after the 10th are 23, so ...8901 stays.
  if (buildVariant == Variant::Kolps)
    EXPECT_EQ(FormatReal(x), "1.2345678901E+20");
  else
    EXPECT_EQ(FormatReal(x), "1.23456789012346E+20");
}

TEST(NumericText, ScientificAndFixed) {
  EXPECT_EQ(scientificText(1.5L, 6, 4), " 1.500000E+0000");
  EXPECT_EQ(scientificText(-1.5e-12L, 6, 2), "-1.500000E-12");
  EXPECT_EQ(scientificText(0, 3, 4), " 0.000E+0000");
  // Rounding 9.9999999 to two decimals gives 10.00, which must be brought back to one leading
  // digit with the exponent raised.
  EXPECT_EQ(scientificText(9.9999999L, 2, 2), " 1.00E+01");
  EXPECT_EQ(fixedText(-12.5L, 2), "-12.50");
  EXPECT_EQ(fixedText(0.000123L, 6), "0.000123");
  EXPECT_EQ(fixedText(2.0L / 3.0L, 0), "1");
  // A value that rounds to zero loses its minus sign, as negative zero does below.
  EXPECT_EQ(fixedText(-1e-12L, 9), "0.000000000");
  EXPECT_EQ(fixedText(-0.0L, 3), "0.000");
}

}  // namespace

namespace {
TEST(PixelRounding, HalvesFollowTheBuild) {
  const bool away = buildVariant == Variant::Kolps;
  // Halves go away from zero in kolps and to the even neighbour elsewhere, so 2.5 tells the builds
  // apart while 3.5 gives 4 in both.
  EXPECT_EQ(roundToPixel(2.5L), away ? 3 : 2);
  EXPECT_EQ(roundToPixel(3.5L), 4);
  EXPECT_EQ(roundToPixel(-2.5L), away ? -3 : -2);
  EXPECT_EQ(roundToPixel(2.4999L), 2);
  EXPECT_EQ(roundToPixel(-0.6L), -1);
}
}  // namespace
