// The legend on whole screens, compared with golden images: each curve
// named beside a sample of its colour and look, in 16 colours and in the
// 2-colour mode, where references and the input are told apart by their
// line looks alone. KOLP_RECORD=1 rewrites the images (look at them before
// committing).
#include <gtest/gtest.h>

#include <string>

#include "engine/build.h"
#include "golden_screen.h"

namespace {

// Two references (the first node, then the output with its sample-and-hold)
// under the output as impulses, with deviations, and the legend on.
const std::string frequencyScript =
    "set \"Netlist File\" \"Filename\" biquad.net\n"
    "set \"Netlist File\" \"Number of phases\" 2\n"
    "press \"Netlist File\" \"Read\"\n"
    "set \"Analysis and Sampling Parameters\" \"Output node for sensitivity\" 9\n"
    "press \"Analysis and Sampling Parameters\" \"Analyze\"\n"
    "set \"Numerator Parameters\" \"Output node\" 5\n"
    "press \"Frequency Response Parameters\" \"Plot\"\n"
    "plotmenu \"Frequency Response\" \"save as reference\"\n"
    "set \"Numerator Parameters\" \"Output node\" 9\n"
    "press \"Frequency Response Parameters\" \"Plot\"\n"
    "plotmenu \"Frequency Response\" \"save as reference\"\n"
    "choose \"Analysis and Sampling Parameters\" \"Output sampling\" \"impulse\"\n"
    "choose \"Sensitivity Analysis Parameters\" \"Do sensitivity analysis\" \"yes\"\n"
    "press \"Frequency Response Parameters\" \"Plot\"\n"
    "pointer 300 300\n"
    "key k\n";

TEST(LegendScreens, FrequencyPlotIn16Colours) {
  expectGoldenScreen("responses_legend_16", frequencyScript, "", "biquad.net");
}

TEST(LegendScreens, FrequencyPlotIn2Colours) {
  expectGoldenScreen("responses_legend_2", frequencyScript, "biquad.net 2 5", "biquad.net");
}

// A step response kept as a reference under a sinusoid's, with the input.
TEST(LegendScreens, TransientPlotIn2Colours) {
  // The message log beside the plot shows the listings in the build's format.
  if (buildVariant != Variant::Kolp) GTEST_SKIP();
  expectGoldenScreen("transient_legend_2", biquadStepThenSinusoidScript + "key k\n",
                     "biquad.net 2 5", "biquad.net");
}

}  // namespace
