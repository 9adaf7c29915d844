#pragma once
// The small stroked font: every glyph a few straight strokes on a grid of
// font units. At size s one unit is s / strokeScaleUnit pixels, so at size 4
// a unit is one pixel and the line pitch is 8 pixels. Capitals stand from
// row 1 to the baseline at row 6, descenders reach row 8; x runs from 0 to
// the glyph's width, and the pen advances by `advance` units.
//
// Strokes are written as text: a point is two digits "xy", consecutive
// points are joined, a space lifts the pen. A stroke of one point is a dot.
#include <array>
#include <string_view>

inline constexpr int strokeScaleUnit = 4;
inline constexpr int strokeLinePitch = 8;

struct StrokeGlyph {
  int advance = 0;
  std::string_view strokes;
};

namespace strokefont_detail {
// Indexed by character code - 32.
inline constexpr std::array<StrokeGlyph, 95> glyphs = {{
    {4, ""},                      // ' '
    {2, "01 04 06"},              // '!'
    {4, "01 12 21 22"},           // '"' (placeholder shapes until the full set)
}};
inline constexpr StrokeGlyph unknown{5, "0212212231333435 36"};  // '?'
}  // namespace strokefont_detail

constexpr const StrokeGlyph& strokeGlyph(unsigned char c) {
  if (c < 32 || c > 126) return strokefont_detail::unknown;
  const StrokeGlyph& glyph = strokefont_detail::glyphs[static_cast<std::size_t>(c - 32)];
  return glyph.advance == 0 ? strokefont_detail::unknown : glyph;
}

// Calls f(x1, y1, x2, y2) for every segment of a glyph, in font units.
template <typename F>
void forEachStroke(const StrokeGlyph& glyph, F f) {
  std::string_view s = glyph.strokes;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    int x = s[i] - '0', y = i + 1 < s.size() ? s[i + 1] - '0' : 0;
    i += 2;
    bool single = true;
    while (i + 1 < s.size() && s[i] != ' ') {
      int nx = s[i] - '0', ny = s[i + 1] - '0';
      f(x, y, nx, ny);
      x = nx;
      y = ny;
      single = false;
      i += 2;
    }
    if (single) f(x, y, x, y);
  }
}
