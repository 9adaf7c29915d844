// Whole screens of the frequency response plot compared with golden images:
// curves with a reference and the cursor, deviations, and the output
// spectrum drawn over the response. KOLP_RECORD=1 rewrites the images (look
// at them before committing).
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/build.h"
#include "golden_screen.h"

namespace {

// Runs the script beside a copy of the example netlist and compares the screen.
void expectPlot(const std::string& name, const std::string& netlist, const std::string& script) {
  expectGoldenScreen(name, script, "", netlist);
}

const std::string readBiquad =
    "set \"Netlist File\" \"Filename\" biquad.net\n"
    "set \"Netlist File\" \"Number of phases\" 2\n"
    "press \"Netlist File\" \"Read\"\n"
    "set \"Analysis and Sampling Parameters\" \"Output node for sensitivity\" 9\n"
    "press \"Analysis and Sampling Parameters\" \"Analyze\"\n";

TEST(FrequencyPlotScreens, CurvesReferenceAndCursor) {
  expectPlot("responses_plot_reference", "biquad.net",
             readBiquad +
                 "set \"Numerator Parameters\" \"Output node\" 5\n"
                 "press \"Frequency Response Parameters\" \"Plot\"\n"
                 "plotmenu \"Frequency Response\" \"save as reference\"\n"
                 "set \"Numerator Parameters\" \"Output node\" 9\n"
                 "press \"Frequency Response Parameters\" \"Plot\"\n"
                 "pointer 300 300\n"
                 "click 200 300 middle\n");
}

TEST(FrequencyPlotScreens, DeviationsAroundTheCurves) {
  // kolps rounds halves away from zero: a grid line at a half row, and its
  // label, lie one row lower there.
  if (buildVariant == Variant::Kolps) GTEST_SKIP();
  expectPlot("responses_plot_deviations", "three_phase.net",
             "set \"Netlist File\" \"Filename\" three_phase.net\n"
             "set \"Netlist File\" \"Number of phases\" 3\n"
             "press \"Netlist File\" \"Read\"\n"
             "set \"Analysis and Sampling Parameters\" \"Output node for sensitivity\" 5\n"
             "press \"Analysis and Sampling Parameters\" \"Analyze\"\n"
             "set \"Numerator Parameters\" \"Output node\" 5\n"
             "choose \"Sensitivity Analysis Parameters\" \"Do sensitivity analysis\" \"yes\"\n"
             "set \"Sensitivity Analysis Parameters\" \"Variability\" 1\n"
             "set \"Frequency Response Parameters\" \"Minimum gain\" -20\n"
             "press \"Frequency Response Parameters\" \"Plot\"\n"
             "pointer 300 300\n"
             "click 200 300 middle\n");
}

// X keeps the old plot: the next paint draws the new curves over it, and
// the title still names the old function.
TEST(FrequencyPlotScreens, RetainedPlotUnderTheNewCurves) {
  expectPlot("responses_plot_retained", "biquad.net",
             readBiquad +
                 "set \"Numerator Parameters\" \"Output node\" 5\n"
                 "press \"Frequency Response Parameters\" \"Plot\"\n"
                 "pointer 100 300\n"
                 "key x\n"
                 "set \"Numerator Parameters\" \"Output node\" 9\n"
                 "press \"Frequency Response Parameters\" \"Plot\"\n");
}

TEST(FrequencyPlotScreens, SpectrumOverTheResponse) {
  expectPlot("responses_plot_spectrum", "biquad.net",
             readBiquad +
                 "set \"Numerator Parameters\" \"Output node\" 9\n"
                 "choose \"Frequency Response Parameters\" \"Frequency unit\" \"Hertz\"\n"
                 "set \"Frequency Response Parameters\" \"Minimum frequency\" 0.01\n"
                 "set \"Frequency Response Parameters\" \"Maximum frequency\" 3\n"
                 "set \"Spectrum Parameters\" \"Input frequency\" 0.1\n"
                 "press \"Spectrum Parameters\" \"Plot\"\n");
}

}  // namespace
