#pragma once
// The legend of the plot canvases: a small box at the top right of the plot
// area naming each curve with a sample of its colour and line look. The key
// K of each plot canvas switches its own legend on and off.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct UiObject;

// How a curve is drawn: a line pattern (bit 15 first, as the user line
// style takes it), or a mark.
enum class LegendMark { Line, Cross, Circle, Arrow };
struct LegendEntry {
  std::string name;
  int colour = 0;
  std::uint16_t pattern = 0xFFFF;
  LegendMark mark = LegendMark::Line;
  bool operator==(const LegendEntry&) const = default;
};

// Line looks beyond the solid line, so that curves of one colour (the
// 2-colour mode, earlier plots kept under new ones) stay apart.
inline constexpr std::uint16_t solidPattern = 0xFFFF;
inline constexpr std::uint16_t dottedPattern = 0xCCCC;  // the library's dotted style
// The looks of the frequency plots kept under a new one (retainOldPlot),
// from the second on, and of the references in the 2-colour mode.
std::uint16_t layerPattern(int layer);      // layer 0 solid, then dashed, centre, long dash
std::uint16_t referencePattern(int number);  // reference 1..4
// Sets the line style to a pattern (the library's own styles where they match).
void useLinePattern(std::uint16_t pattern);
// Colour 0 on a light background; the brightest colour of the mode on a
// dark one (a box of colour 0, or dark grey after the colours are inverted).
int readableTextColour(int background);
// A line look that runs on across the segments of one curve: the library
// starts its pattern afresh at every line, which on a curve of short
// segments would show only the pattern's first bits.
struct PatternPen {
  std::uint16_t pattern = solidPattern;
  int offset = 0;  // pixels of the curve drawn so far
  double turns = 0;  // a phase curve drawn unwrapped: the degrees added to its values
};
// Draws the line in the pen's look from where the curve's look has got to
// and moves the pen on by the line's length; the line style is left solid.
void patternLine(PatternPen& pen, int x1, int y1, int x2, int y2);

// How a curve is drawn: the plotColours entries of its gain and phase and
// its line look.
inline constexpr std::size_t deviationEntry = 6;
inline constexpr std::size_t referenceEntry(int number) { return static_cast<std::size_t>(6 + number); }
struct CurveStyle {
  int gainColour = 0;
  int phaseColour = 0;
  std::uint16_t pattern = solidPattern;
};
// The deviation curves: a colour and a dashed look of their own, apart
// from the dotted grid.
inline constexpr std::uint16_t deviationPattern = 0xF0F0;
// The current phase where it has the gain's colour (the 2-colour mode).
inline constexpr std::uint16_t sharedColourPhasePattern = 0xFAFA;

struct LegendBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const LegendBox&) const = default;
};
// The box for these entries with its right edge at column right - 1 and its
// top at row 38 (under the mark row), in canvas coordinates.
LegendBox legendBox(const std::vector<LegendEntry>& entries, int right);
