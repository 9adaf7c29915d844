// The poles-and-zeros plot of a real circuit on the whole screen, compared
// with tests/golden/roots_plot.png: frame, unit circle, crosses and circles,
// and the readout of the pole under the middle button with its box.
// KOLP_RECORD=1 rewrites the golden image (look at it before committing).
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/session.h"
#include "engine/build.h"
#include "golden_screen.h"

namespace {

TEST(RootsPlotScreen, BiquadPolesAndZerosWithAReadout) {
  // kolps rounds halves away from zero and writes shorter numbers.
  if (buildVariant == Variant::Kolps) GTEST_SKIP();
  // A plain name, so that the title reads "KOLP - biquad N(9)".
  const std::string script =
      "set \"Netlist File\" \"Filename\" biquad.net\n"
      "press \"Netlist File\" \"Read\"\n"
      "set \"Analysis and Sampling Parameters\" \"Output node for sensitivity\" 9\n"
      "press \"Analysis and Sampling Parameters\" \"Analyze\"\n"
      "press \"Poles and Zeros Parameters\" \"Plot\"\n"
      // The pole near 0.994 + 0.049j lies at (177, 107) of the canvas.
      "click 182 369 middle\n";
  expectGoldenScreen("roots_plot", script, "", "biquad.net");
}

}  // namespace
