/*
 * Chooses the line patterns and colours that keep plot curves apart, and lays out and paints the
 * legend box that names them. Patterns are 16-bit masks for the graphics library's user line
 * style, picked by layer or reference number with the number clamped to its table. legendBox works
 * out the rectangle from the entries alone, and drawLegend paints inside it. The line style is
 * shared graphics state: patternLine and drawLegend leave it solid, while useLinePattern leaves
 * its pattern in force for the caller to reset.
 */
#include "app/responses/plot_frame_legend.h"
#include "app/core/app.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "app/core/session.h"
#include "engine/circuit/circuit.h"
#include "platform/graphics.h"
#include "ui/colours.h"
#include "ui/object.h"

namespace {

constexpr int legendTop = 38;  // under the mark row
constexpr int rowPitch = 10;
constexpr int sampleLength = 20;

constexpr std::array<std::uint16_t, 4> layerPatterns{solidPattern, 0xF8F8, 0xFC78, 0xFF00};
constexpr std::array<std::uint16_t, 4> referencePatterns{0xFF00, 0xE4E4, 0xF0C0, 0xFFCC};

}  // namespace

std::uint16_t layerPattern(int layer) {
  return layerPatterns[static_cast<std::size_t>(std::clamp(layer, 0, 3))];
}

std::uint16_t referencePattern(int number) {
  return referencePatterns[static_cast<std::size_t>(std::clamp(number, 1, 4) - 1)];
}

void useLinePattern(std::uint16_t pattern) {
  if (pattern == solidPattern) {
    grSetLineStyle(grSolidLine, 0, grNormalWidth);
  } else if (pattern == dottedPattern) {
    grSetLineStyle(grDottedLine, 0, grNormalWidth);
  } else {
    grSetLineStyle(grUserLine, pattern, grNormalWidth);
  }
}

int readableTextColour(int background) {
  // Weighted 3:6:1 for red, green and blue, so white gives 2550 and the test below splits at half
  // of that, 1275. Dark grey (85, 85, 85) gives 850 and counts as dark.
  auto brightness = [](int colour) {
    const std::uint32_t rgb = grPaletteRgb(colour);
    return 3 * ((rgb >> 16) & 255) + 6 * ((rgb >> 8) & 255) + (rgb & 255);
  };
  if (brightness(background) >= 5 * 255) return 0;
  int best = 0;
  for (int c = 1; c <= grMaxColour(); ++c)
    if (brightness(c) > brightness(best)) best = c;
  return best;
}

void patternLine(PatternPen& pen, int x1, int y1, int x2, int y2) {
  if (pen.pattern == solidPattern) {
    grSetLineStyle(grSolidLine, 0, grNormalWidth);
    grLine(x1, y1, x2, y2);
    return;
  }
  // The mask is rotated left by the pixels already drawn, so its next bit comes first: 0xF0F0 at
  // offset 4 becomes 0x0F0F and the line opens with the gap. The outer % 16 turns the right shift
  // into 0 when shift is 0, which leaves the pattern as it is.
  const unsigned shift = static_cast<unsigned>(pen.offset % 16);
  const unsigned p = pen.pattern;
  const auto rotated = static_cast<std::uint16_t>(((p << shift) | (p >> ((16 - shift) % 16))) & 0xFFFF);
  grSetLineStyle(grUserLine, rotated, grNormalWidth);
  grLine(x1, y1, x2, y2);
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  // The next line starts on this one's last pixel.
  pen.offset = (pen.offset + std::max(std::abs(x2 - x1), std::abs(y2 - y1))) % 16;
}

bool App::plotColoursAlike() {
  return std::all_of(plotColours.begin(), plotColours.end(), [this](int c) { return c == plotColours[0]; });
}

bool App::fewPlotColours() { return grMaxColour() < 15 || plotColoursAlike(); }

CurveStyle App::referenceStyle(int number) {
  // The colour comes from entries 7 to 10 of plotColours; the pattern is added where colour alone
  // cannot tell the references apart.
  const int colour = plotColours[referenceEntry(std::clamp(number, 1, 4))];
  return {colour, colour, fewPlotColours() ? referencePattern(number) : solidPattern};
}

CurveStyle App::deviationStyle() {
  return {plotColours[deviationEntry], plotColours[deviationEntry], deviationPattern};
}

std::string App::referenceName(const std::string& label, const std::string& circuitName, int number) {
  std::string name = "ref " + std::to_string(number);
  if (!label.empty()) name += " " + label;
  // The circuit is named when it differs from the netlist now loaded, as in "ref 2 label other".
  if (!circuitName.empty() && circuitName != circuit.netlistBaseName) name += " " + circuitName;
  return name;
}

LegendBox legendBox(const std::vector<LegendEntry>& entries, int right) {
  std::size_t longest = 0;
  for (const LegendEntry& e : entries) longest = std::max(longest, e.name.size());
  // Margin, sample, gap, 8 pixels per character and right margin. With two entries, a longest name
  // of 5 characters and right at 300, the width is 71 and the height 23, so the box is 228,38 to
  // 299,61.
  const int width = 4 + sampleLength + 4 + 8 * static_cast<int>(longest) + 3;
  const int height = rowPitch * static_cast<int>(entries.size()) + 3;
  return {right - 1 - width, legendTop, right - 1, legendTop + height};
}

void App::drawLegend(const UiObject* canvas, const std::vector<LegendEntry>& entries, int right) {
  if (entries.empty() || canvas == nullptr) return;
  const LegendBox box = legendBox(entries, right);
  grSetWriteMode(grCopyPut);
  // The bar wipes out the curves under the box, so it must come before the frame and the samples.
  grSetFillStyle(grSolidFill, canvas->background);
  grBar(box.x0, box.y0, box.x1, box.y1);
  grSetLineStyle(grSolidLine, 0, grNormalWidth);
  grSetColour(plotColours[0]);
  grRectangle(box.x0, box.y0, box.x1, box.y1);
  grSetTextStyle(grDefaultFont, 0, 1);
  grSetTextJustify(grLeftText, grTopText);
  int y = box.y0 + 2;
  for (const LegendEntry& e : entries) {
    const int x = box.x0 + 4, mid = y + 3;
    grSetColour(e.colour);
    switch (e.mark) {
      case LegendMark::Line:
        useLinePattern(e.pattern);
        grLine(x, mid, x + sampleLength, mid);
        // Back to solid, or a cross or arrow in a later row would be drawn with this entry's
        // pattern.
        grSetLineStyle(grSolidLine, 0, grNormalWidth);
        break;
      case LegendMark::Cross:
        grLine(x + 8, mid - 2, x + 12, mid + 2);
        grLine(x + 8, mid + 2, x + 12, mid - 2);
        break;
      case LegendMark::Circle: grCircle(x + 10, mid, 3); break;
      case LegendMark::Arrow:
        grLine(x + 6, mid, x + 14, mid);
        grLine(x + 14, mid, x + 11, mid - 3);
        grLine(x + 14, mid, x + 11, mid + 3);
        break;
    }
    // Names share one colour, so the sample's colour has to be replaced before the text.
    grSetColour(plotColours[0]);
    grOutTextXY(x + sampleLength + 4, y, e.name);
    y += rowPitch;
  }
}
