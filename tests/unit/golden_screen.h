#pragma once
// Whole-screen comparisons with the golden images of tests/golden.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// Reads a PNG file as RGB; false when it cannot be read.
bool readPng(const std::filesystem::path& path, Picture& picture);

// Runs the script, with a snapshot appended, in a fresh directory holding a
// copy of the example netlist when one is named (a name with a '/' is a
// path in the source tree) (so that titles name it
// without a path), and compares the screen with tests/golden/NAME.png. The
// first differing pixel is reported and the screen kept as NAME_actual.png
// in the test's directory. KOLP_RECORD=1 rewrites the golden image instead.
// The biquad read and analysed, its step response kept as a reference and
// its response to a sinusoid drawn with the input, the pointer on the plot.
inline const std::string biquadStepThenSinusoidScript =
    "set \"Netlist File\" \"Filename\" biquad.net\n"
    "press \"Netlist File\" \"Read\"\n"
    "press \"Analysis and Sampling Parameters\" \"Analyze\"\n"
    "set \"Numerator Parameters\" \"Output node\" 9\n"
    "set \"Transient Response Parameters\" \"Minimum voltage\" -2\n"
    "set \"Transient Response Parameters\" \"Maximum voltage\" 2\n"
    "transient\n"
    "plotmenu \"Transient Response\" \"save as reference\"\n"
    "choose \"Transient Response Parameters\" \"Input\" \"sinusoid\"\n"
    "set \"Transient Response Parameters\" \"Sin freq. (Hz)\" 0.02\n"
    "transient\n"
    "pointer 450 400\n";

void expectGoldenScreen(const std::string& name, const std::string& script, const std::string& arguments = "",
                        const std::string& exampleNetlist = "");
