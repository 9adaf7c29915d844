/*
 * Checks which results a changed parameter invalidates, and which values the parameters start
 * with. One table pairs a control with the result flags that its notify procedure is expected to
 * clear; the test sets the flags, runs that procedure and compares what is left as a bit mask. A
 * second table holds starting values, read back through the same lookup by window and label. The
 * fixture is itself an App, so BuildWindows has to run before a test looks up a control or uses
 * one of the field pointers.
 */
#include <gtest/gtest.h>

#include "app/core/app.h"
#include "app/core/params.h"
#include "app/core/windows.h"

namespace {

constexpr unsigned N = 1;    // netlistRead
constexpr unsigned A = 2;    // analysisMade
constexpr unsigned P = 4;    // polesComputed
constexpr unsigned Z = 8;    // zerosComputed
constexpr unsigned F = 16;   // frequencyResponseValid
constexpr unsigned L = 32;   // polesZerosPlotValid
constexpr unsigned T = 64;   // transientValid
constexpr unsigned R = 128;  // the roots of the chosen polynomial: P or Z by denominatorChosen
// N is left out, which makes 126. A row whose change also costs the netlist adds N itself and
// reaches 127, the largest mask flagBits can return.
constexpr unsigned everything = A | P | Z | F | L | T;

// Packs the seven result flags into one mask, so that a single comparison shows both a missing and
// an unwanted clear. denominatorChosen has no bit here and is compared apart.
unsigned flagBits(App& app) {
  return (app.flags.netlistRead ? N : 0u) | (app.flags.analysisMade ? A : 0) | (app.flags.polesComputed ? P : 0) |
         (app.flags.zerosComputed ? Z : 0) | (app.flags.frequencyResponseValid ? F : 0) |
         (app.flags.polesZerosPlotValid ? L : 0) | (app.flags.transientValid ? T : 0);
}

// The initialiser goes by position: seven results set to true, then the choice as the eighth
// member. Moving a bool member of ValidityFlags would shift these values without a compile error.
void setAllFlags(App& app, bool denominatorChosen) {
  app.flags = ValidityFlags{true, true, true, true, true, true, true, denominatorChosen};
}

// One control and the flags lost when it changes. Window, label and kind together select the
// control; the label is passed on as written, including the blank that some labels end in.
struct Row {
  const char* window;
  const char* label;
  int kind;
  // Zero means that the change must leave the flags standing. R can be combined with real flags
  // and is resolved when the row is run.
  unsigned clears;
};

// The rows with 0 count as much as the others: they catch a notify procedure that throws a result
// away without need. The frequency limits, for one, cost the frequency response, while the gain
// limits cost nothing.
const Row rows[] = {
    {"Netlist File", "Filename", TextField, 0},
    {"Netlist File", "Number of phases", TextField, 0},
    {"Analysis and Sampling Parameters", "Output node for sensitivity", TextField, everything},
    {"Analysis and Sampling Parameters", "Interpolation circle radius", TextField, everything},
    {"Analysis and Sampling Parameters", "Polynomial dispersion factor", TextField, everything},
    {"Analysis and Sampling Parameters", "Minimum non zero value", TextField, everything},
    {"Analysis and Sampling Parameters", "Estimated complexity order", TextField, everything},
    {"Analysis and Sampling Parameters", "Sampling frequency (Hz)", TextField, F},
    {"Analysis and Sampling Parameters", "Output sampling", Setting, F},
    {"Numerator Parameters", "Output node", TextField, Z | L | F | T},
    {"Numerator Parameters", "Type", Setting, Z | L | F | T},
    {"Numerator Parameters", "Partial numerator input phase ", TextField, Z | L | F | T},
    {"Numerator Parameters", "Partial numerator output phase", TextField, Z | L | F | T},
    {"Numerator Parameters", "Network", Setting, Z | L | F | T},
    {"Frequency Response Parameters", "Minimum frequency", TextField, F},
    {"Frequency Response Parameters", "Maximum frequency", TextField, F},
    {"Frequency Response Parameters", "Minimum gain", TextField, 0},
    {"Frequency Response Parameters", "Maximum gain", TextField, 0},
    {"Frequency Response Parameters", "Scale", Setting, F},
    {"Frequency Response Parameters", "Frequency unit", Setting, F},
    {"Frequency Response Parameters", "Segments", TextField, F},
    {"Spectrum Parameters", "Input frequency", TextField, 0},
    {"Transient Response Parameters", "Minimum voltage", TextField, 0},
    {"Transient Response Parameters", "Maximum voltage", TextField, 0},
    {"Transient Response Parameters", "Phase steps", TextField, T},
    {"Transient Response Parameters", "Input", Setting, T},
    {"Transient Response Parameters", "Plot", Setting, 0},
    {"Transient Response Parameters", "Amplitude (A)", TextField, T},
    {"Transient Response Parameters", "Sin freq. (Hz)", TextField, T},
    {"Transient Response Parameters", "Sin phase", TextField, T},
    {"Poles and Zeros Parameters", "Error tolerance", TextField, R | L},
    {"Poles and Zeros Parameters", "Magnitude tol. ", TextField, R | L},
    {"Poles and Zeros Parameters", "Real approx.", TextField, R | L},
    {"Poles and Zeros Parameters", "Imag approx.", TextField, R | L},
    {"Poles and Zeros Parameters", "Plot real minimum", TextField, 0},
    {"Poles and Zeros Parameters", "Plot imag minimum", TextField, 0},
    {"Poles and Zeros Parameters", "Plot height", TextField, 0},
    {"Sensitivity Analysis Parameters", "Deviation", Setting, F},
    {"Sensitivity Analysis Parameters", "Variability", TextField, 0},
    {"Report File", "Filename", TextField, 0},
    {"MOSFET Parameters", "Cgs,Cgd", Setting, N | everything},
    {"MOSFET Parameters", "Cgs for Gm=1", TextField, N | everything},
    {"MOSFET Parameters", "Cgd for Gm=1", TextField, N | everything},
    {"MOSFET Parameters", "Gds", Setting, N | everything},
    {"MOSFET Parameters", "Gds for Gm=1", TextField, N | everything},
};

// Deriving from App makes its members usable by name in the test bodies and lets *this be passed
// as an App. GoogleTest builds a new fixture object for each test, so values held in the object
// don't carry over.
class Parameters : public ::testing::Test, public App {};

// Take a row with R | L, which is 160, and the denominator chosen. R is taken out and P put in, so
// 32 + 4 = 36 has to go, and the flags left must be 127 - 36 = 91.
TEST_F(Parameters, EachChangeClearsExactlyItsFlags) {
  BuildWindows("", 639, 479);
  for (const Row& row : rows) {
    UiObject* control = findControl(findWindow(row.window), row.label, row.kind);
    // A window or label that isn't found ends the test here, because the loop below dereferences
    // the control.
    ASSERT_NE(control, nullptr) << row.window << " / " << row.label;
    // Rows without R are run with both choices too, which shows that their effect doesn't depend
    // on the choice.
    for (bool denominatorChosen : {false, true}) {
      // R is a marker of the table and not a bit of flagBits, so it must leave the mask before the
      // comparison.
      unsigned expected = row.clears & ~R;
      if (row.clears & R) expected |= denominatorChosen ? P : Z;
      // Set afresh for each run; a flag already cleared by an earlier row would pass for one
      // cleared by this row.
      setAllFlags(*this, denominatorChosen);
      // The control keeps its value, so the flags have to fall through the notify procedure alone.
      InvokeProcedure(control->notify, control);
      EXPECT_EQ(flagBits(*this), (N | everything) & ~expected)
          << row.window << " / " << row.label << (denominatorChosen ? " (denominator chosen)" : "");
      // Clearing results must not switch the chosen polynomial.
      EXPECT_EQ(flags.denominatorChosen, denominatorChosen) << row.label;
    }
  }
}

// The value is put straight into the sensitivity field, and the notify procedure then has to carry
// it to the output node field, where outputNode() must see it as well.
TEST_F(Parameters, OutputNodeForSensitivityIsCopiedFirst) {
  BuildWindows("", 639, 479);
  sensitivityOutputField->intValue = 3;
  InvokeProcedure(sensitivityOutputField->notify, sensitivityOutputField);
  EXPECT_EQ(outputNodeField->intValue, 3);
  EXPECT_EQ(outputNode(), 3);
}

// One expected starting value. The control that is found decides which of the two value members is
// compared; the other is filled with 0 or nullptr.
struct Default {
  const char* window;
  const char* label;
  long double real;  // for real and integer fields
  const char* text;  // for text fields and settings (the chosen item)
};

TEST_F(Parameters, DefaultsAndLimits) {
  // The name given here has to come back as the netlist Filename in the first row.
  BuildWindows("mynet", 639, 479);
  const Default defaults[] = {
      {"Netlist File", "Filename", 0, "mynet"},
      {"Netlist File", "Number of phases", 2, nullptr},
      {"Analysis and Sampling Parameters", "Interpolation circle radius", 1.1L, nullptr},
      {"Analysis and Sampling Parameters", "Polynomial dispersion factor", 1000000, nullptr},
      {"Analysis and Sampling Parameters", "Minimum non zero value", 1e-10L, nullptr},
      {"Analysis and Sampling Parameters", "Estimated complexity order", 0, nullptr},
      {"Analysis and Sampling Parameters", "Output sampling", 0, "S/H"},
      {"Numerator Parameters", "Type", 0, "Global"},
      {"Numerator Parameters", "Network", 0, "normal"},
      {"Frequency Response Parameters", "Minimum frequency", 0.2L, nullptr},
      {"Frequency Response Parameters", "Minimum gain", -80, nullptr},
      {"Frequency Response Parameters", "Segments", 79, nullptr},
      {"Frequency Response Parameters", "Scale", 0, "log"},
      {"Frequency Response Parameters", "Frequency unit", 0, "rad/s"},
      {"Transient Response Parameters", "Phase steps", 79, nullptr},
      {"Transient Response Parameters", "Sin freq. (Hz)", 0.1L, nullptr},
      {"Transient Response Parameters", "Input", 0, "step"},
      {"Poles and Zeros Parameters", "Error tolerance", 1e-11L, nullptr},
      {"Poles and Zeros Parameters", "Real approx.", 0.9L, nullptr},
      {"Poles and Zeros Parameters", "Plot height", 4, nullptr},
      {"Sensitivity Analysis Parameters", "Do sensitivity analysis", 0, "no"},
      {"Sensitivity Analysis Parameters", "Deviation", 0, "statistic"},
      {"Sensitivity Analysis Parameters", "Variability", 0.05L, nullptr},
      {"Directory", "Mask", 0, "*.net"},
      {"MOSFET Parameters", "Cgs,Cgd", 0, "1,0"},
      {"MOSFET Parameters", "Cgd for Gm=1", 0.01L, nullptr},
      {"MOSFET Parameters", "Gds", 0, "as read"},
  };
  // A real default is rounded to Real before the exact comparison, since 1.1L needn't equal the
  // same number stored with less precision.
  for (const Default& d : defaults) {
    UiObject* c = findControl(findWindow(d.window), d.label);
    ASSERT_NE(c, nullptr) << d.label;
    // Settings come first because their value is an index: the text of the chosen item is
    // compared, so a row can say "log" instead of a number.
    if (c->kind == Setting)
      EXPECT_EQ(c->item(c->value), d.text) << d.label;
    else if (c->valueType == TextValue)
      EXPECT_EQ(c->text, d.text) << d.label;
    else if (c->valueType == IntegerValue)
      EXPECT_EQ(c->intValue, d.real) << d.label;
    else
      EXPECT_EQ(c->realValue, static_cast<Real>(d.real)) << d.label;
  }
  // These checks go through App's own pointers instead of the lookup, so they also need
  // BuildWindows to have set them.
  EXPECT_EQ(phasesField->minInt, 1);
  EXPECT_EQ(phasesField->maxInt, 16);
  EXPECT_EQ(segmentsField->maxInt, 400);
  EXPECT_EQ(outputNodeField->minInt, 1);
  EXPECT_EQ(complexityField->minInt, 0);
  EXPECT_EQ(mainMenu->value, 6);
  EXPECT_EQ(mainMenu->itemCount, 16);
  EXPECT_EQ(messageLog->capacity, 10000);
  EXPECT_FALSE(mainFrame->closable);
  EXPECT_TRUE(reportFrame->menu == nullptr);
  EXPECT_EQ(netlistFrame->pointerTarget, netlistNameField);
  EXPECT_EQ(directoryFrame->pointerTarget, maskField);
}

}  // namespace
