// Whole screens of the transient plot and of the sensitivity group canvas
// compared with golden images. KOLP_RECORD=1 rewrites the images (look at
// them before committing).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/session.h"
#include "engine/build.h"
#include "golden_screen.h"

namespace {

void expectScreen(const std::string& name, const std::string& netlist, const std::string& script) {
  expectGoldenScreen(name, script, "", netlist);
}

// The biquad's step response saved as a reference, then its response to a
// sinusoid drawn beside it with the input, the cursor moved by ten samples.
TEST(TransientScreens, PlotWithReferenceInputAndCursor) {
  // The message log beside the plot shows the listings in the build's format.
  if (buildVariant != Variant::Kolp) GTEST_SKIP();
  expectScreen("transient_plot", "biquad.net",
               biquadStepThenSinusoidScript + "key Right Right Right Right Right Right Right Right Right Right\n");
}

// Letters given with the keys and the left button, an element deselected
// with the right button.
TEST(TransientScreens, GroupCanvas) {
  expectScreen("transient_groups", "three_phase.net",
               "set \"Netlist File\" \"Filename\" three_phase.net\n"
               "set \"Netlist File\" \"Number of phases\" 3\n"
               "press \"Netlist File\" \"Read\"\n"
               "menu \"Main menu:\" \"sensitivity\"\n"
               "pointer 100 120\n"
               "key b\n"
               "click 70 68\n"
               "key c\n"
               "click 130 68\n"
               "click 10 80 right\n"
               "key *\n"
               "click 10 88\n"
               "key A\n");
}

}  // namespace
