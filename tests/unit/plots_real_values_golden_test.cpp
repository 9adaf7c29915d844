// Every plot canvas at the values of real circuits, compared with golden
// images: an SC biquad with capacitors in pF clocked at 1 MHz, and an SI
// integrator whose memory cells are of 100 uS. The axis labels and readouts
// must tell their values (kHz, us, mV) without the message log.
// KOLP_RECORD=1 rewrites the images (look at them before committing).
#include <gtest/gtest.h>

#include <string>

#include "engine/build.h"
#include "golden_screen.h"

namespace {

const std::string scBiquad = "tests/unit/data/screens_sc_biquad.net";
const std::string siFilter = "tests/unit/data/screens_si_filter.net";

// The circuit read and analysed at 1 MHz with the default parameters
// otherwise, the response in Hertz from 1 kHz to half the clock.
const std::string readScBiquad =
    "set \"Netlist File\" \"Filename\" screens_sc_biquad.net\n"
    "set \"Netlist File\" \"Number of phases\" 2\n"
    "press \"Netlist File\" \"Read\"\n"
    "set \"Analysis and Sampling Parameters\" \"Sampling frequency (Hz)\" 1e6\n"
    "set \"Analysis and Sampling Parameters\" \"Output node for sensitivity\" 9\n"
    "press \"Analysis and Sampling Parameters\" \"Analyze\"\n"
    "set \"Numerator Parameters\" \"Output node\" 9\n"
    "choose \"Frequency Response Parameters\" \"Frequency unit\" \"Hertz\"\n"
    "set \"Frequency Response Parameters\" \"Minimum frequency\" 1000\n"
    "set \"Frequency Response Parameters\" \"Maximum frequency\" 500000\n"
    "set \"Frequency Response Parameters\" \"Minimum gain\" -60\n"
    "set \"Frequency Response Parameters\" \"Maximum gain\" 20\n";

// Memory cells with gate capacitances of 1 pF (proportional to Gm).
const std::string readSiFilter =
    "choose \"MOSFET Parameters\" \"Cgs,Cgd\" \"proportional to Gm\"\n"
    "set \"MOSFET Parameters\" \"Cgs for Gm=1\" 1e-8\n"
    "set \"MOSFET Parameters\" \"Cgd for Gm=1\" 1e-10\n"
    "set \"Netlist File\" \"Filename\" screens_si_filter.net\n"
    "set \"Netlist File\" \"Number of phases\" 2\n"
    "press \"Netlist File\" \"Read\"\n"
    "set \"Analysis and Sampling Parameters\" \"Sampling frequency (Hz)\" 1e6\n"
    "set \"Analysis and Sampling Parameters\" \"Output node for sensitivity\" 4\n"
    "press \"Analysis and Sampling Parameters\" \"Analyze\"\n"
    "set \"Numerator Parameters\" \"Output node\" 4\n"
    "choose \"Frequency Response Parameters\" \"Frequency unit\" \"Hertz\"\n"
    "set \"Frequency Response Parameters\" \"Minimum frequency\" 1000\n"
    "set \"Frequency Response Parameters\" \"Maximum frequency\" 500000\n"
    "set \"Frequency Response Parameters\" \"Minimum gain\" 0\n"
    "set \"Frequency Response Parameters\" \"Maximum gain\" 80\n";

// The response with its cursor near the peak and the legend.
TEST(RealValueScreens, ScBiquadFrequencyResponse) {
  expectGoldenScreen("real_sc_biquad_frequency",
                     readScBiquad +
                         "press \"Frequency Response Parameters\" \"Plot\"\n"
                         "pointer 300 300\n"
                         "click 262 300 middle\n"
                         "key k\n",
                     "", scBiquad);
}

// A 100 kHz input and its images up to 3 MHz, each labelled with its values.
TEST(RealValueScreens, ScBiquadSpectrum) {
  // kolps rounds halves away from zero: a grid line at a half row, and its
  // label, lie one row lower there.
  if (buildVariant == Variant::Kolps) GTEST_SKIP();
  expectGoldenScreen("real_sc_biquad_spectrum",
                     readScBiquad +
                         "set \"Frequency Response Parameters\" \"Minimum frequency\" 10000\n"
                         "set \"Frequency Response Parameters\" \"Maximum frequency\" 3e6\n"
                         "set \"Frequency Response Parameters\" \"Minimum gain\" -80\n"
                         "set \"Spectrum Parameters\" \"Input frequency\" 100000\n"
                         "press \"Spectrum Parameters\" \"Plot\"\n",
                     "", scBiquad);
}

// Poles and zeros with a readout, and the step response over 40 us.
TEST(RealValueScreens, ScBiquadRootsAndTransient) {
  // The message log in view shows the listings in the build's format.
  if (buildVariant != Variant::Kolp) GTEST_SKIP();
  expectGoldenScreen("real_sc_biquad_roots_transient",
                     readScBiquad +
                         "press \"Poles and Zeros Parameters\" \"Plot\"\n"
                         "click 182 369 middle\n"
                         "set \"Transient Response Parameters\" \"Minimum voltage\" -0.5\n"
                         "set \"Transient Response Parameters\" \"Maximum voltage\" 2\n"
                         "transient\n"
                         "pointer 450 400\n"
                         "key Right Right Right Right Right Right Right Right Right Right\n",
                     "", scBiquad);
}

// A 10 uA step into the integrator: millivolts over microseconds.
TEST(RealValueScreens, SiFilterRootsAndTransient) {
  if (buildVariant != Variant::Kolp) GTEST_SKIP();
  expectGoldenScreen("real_si_filter_roots_transient",
                     readSiFilter +
                         "press \"Frequency Response Parameters\" \"Plot\"\n"
                         "press \"Poles and Zeros Parameters\" \"Plot\"\n"
                         "set \"Transient Response Parameters\" \"Minimum voltage\" -0.5e-3\n"
                         "set \"Transient Response Parameters\" \"Maximum voltage\" 4e-3\n"
                         "set \"Transient Response Parameters\" \"Amplitude (A)\" 10e-6\n"
                         "transient\n"
                         "pointer 450 400\n"
                         "key Right Right Right\n",
                     "", siFilter);
}

// The element groups of the integrator and its response with the
// deviations of two correlated transconductances.
TEST(RealValueScreens, SiFilterGroupsAndDeviations) {
  expectGoldenScreen("real_si_filter_groups",
                     readSiFilter +
                         "choose \"Sensitivity Analysis Parameters\" \"Do sensitivity analysis\" \"yes\"\n"
                         "press \"Frequency Response Parameters\" \"Plot\"\n"
                         "pointer 300 300\n"
                         "click 262 300 middle\n"
                         "menu \"Main menu:\" \"sensitivity\"\n"
                         "pointer 100 120\n"
                         "key a\n"
                         "click 10 68\n"
                         "click 70 68\n",
                     "", siFilter);
}

}  // namespace
