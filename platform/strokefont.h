#pragma once
// The small stroked font: every glyph a few straight strokes on a grid of
// font units. At size s one unit is s / strokeScaleUnit pixels, so at size 4
// a unit is one pixel and the line pitch is 8 pixels. Capitals stand from
// row 1 to the baseline at row 6, lower case from row 3, descenders reach
// row 8; the pen advances by the glyph's `advance` units.
//
// Strokes are text: a point is two digits "xy", points of one stroke are
// joined by '-', a space lifts the pen. A stroke of one point is a dot.
#include <array>
#include <cstddef>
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
    {4, ""},                                          // ' '
    {2, "01-04 06"},                                  // '!'
    {4, "01-02 21-22"},                               // '"'
    {6, "11-16 31-36 03-43 05-45"},                   // '#'
    {5, "31-11-02-13-23-34-25-05 20-27"},             // '$'
    {5, "06-31 01-12 25-36"},                         // '%'
    {5, "36-03-02-11-22-05-16-26-34"},                // '&'
    {2, "01-02"},                                     // '''
    {3, "11-02-05-16"},                               // '('
    {3, "01-12-15-06"},                               // ')'
    {4, "02-24 04-22 12-14"},                         // '*'
    {4, "04-24 13-15"},                               // '+'
    {3, "15-16-07"},                                  // ','
    {4, "04-24"},                                     // '-'
    {2, "06"},                                        // '.'
    {5, "06-31"},                                     // '/'
    {5, "11-21-32-35-26-16-05-02-11 05-32"},          // '0'
    {5, "12-21-26 16-36"},                            // '1'
    {5, "02-11-21-32-33-06-36"},                      // '2'
    {5, "02-11-21-32-23-34-35-26-16-05 13-23"},       // '3'
    {5, "21-04-34 21-26"},                            // '4'
    {5, "31-01-03-23-34-35-26-16-05"},                // '5'
    {5, "32-21-11-02-05-16-26-35-34-23-13-04"},       // '6'
    {5, "01-31-13-16"},                               // '7'
    {5, "11-21-32-23-34-35-26-16-05-04-13-02-11 13-23"},  // '8'
    {5, "05-16-26-35-32-21-11-02-03-14-34"},          // '9'
    {2, "03 06"},                                     // ':'
    {3, "13 16-07"},                                  // ';'
    {5, "32-04-36"},                                  // '<'
    {5, "03-33 05-35"},                               // '='
    {5, "02-34-06"},                                  // '>'
    {5, "02-11-21-32-23-14 16"},                      // '?'
    {6, "34-24-23-33-35-45-42-31-11-02-05-16-36"},    // '@'
    {5, "06-02-11-21-32-36 04-34"},                   // 'A'
    {5, "06-01-21-32-23-03 23-34-35-26-06"},          // 'B'
    {5, "32-21-11-02-05-16-26-35"},                   // 'C'
    {5, "01-06-26-35-32-21-01"},                      // 'D'
    {5, "31-01-06-36 03-23"},                         // 'E'
    {5, "31-01-06 03-23"},                            // 'F'
    {5, "32-21-11-02-05-16-26-35-34-24"},             // 'G'
    {5, "01-06 31-36 03-33"},                         // 'H'
    {4, "01-21 11-16 06-26"},                         // 'I'
    {5, "31-35-26-16-05"},                            // 'J'
    {5, "01-06 31-04 13-36"},                         // 'K'
    {5, "01-06-36"},                                  // 'L'
    {6, "06-01-23-41-46"},                            // 'M'
    {5, "06-01-36-31"},                               // 'N'
    {5, "11-21-32-35-26-16-05-02-11"},                // 'O'
    {5, "06-01-21-32-33-24-04"},                      // 'P'
    {5, "11-21-32-35-26-16-05-02-11 24-37"},          // 'Q'
    {5, "06-01-21-32-33-24-04 24-36"},                // 'R'
    {5, "32-21-11-02-13-23-34-35-26-16-05"},          // 'S'
    {6, "01-41 21-26"},                               // 'T'
    {5, "01-05-16-26-35-31"},                         // 'U'
    {6, "01-26-41"},                                  // 'V'
    {6, "01-16-23-36-41"},                            // 'W'
    {5, "01-36 31-06"},                               // 'X'
    {6, "01-23-41 23-26"},                            // 'Y'
    {5, "01-31-06-36"},                               // 'Z'
    {3, "11-01-06-16"},                               // '['
    {5, "01-36"},                                     // '\'
    {3, "01-11-16-06"},                               // ']'
    {4, "03-11-23"},                                  // '^'
    {5, "07-37"},                                     // '_'
    {3, "01-12"},                                     // '`'
    {5, "03-23-34-36 34-14-05-16-26-35"},             // 'a'
    {5, "01-06 03-23-34-35-26-06"},                   // 'b'
    {5, "33-13-04-05-16-36"},                         // 'c'
    {5, "31-36 33-13-04-05-16-36"},                   // 'd'
    {5, "04-34-23-13-04-05-16-36"},                   // 'e'
    {5, "31-21-12-16 03-23"},                         // 'f'
    {5, "33-13-04-05-16-36 33-37-28-08"},             // 'g'
    {5, "01-06 03-23-34-36"},                         // 'h'
    {2, "03-06 01"},                                  // 'i'
    {4, "23-27-18-08 21"},                            // 'j'
    {5, "01-06 33-05 14-36"},                         // 'k'
    {3, "01-05-16"},                                  // 'l'
    {6, "03-06 04-13-24-26 24-33-44-46"},             // 'm'
    {5, "03-06 04-13-23-34-36"},                      // 'n'
    {5, "13-23-34-35-26-16-05-04-13"},                // 'o'
    {5, "03-08 03-23-34-35-26-06"},                   // 'p'
    {5, "33-38 33-13-04-05-16-36"},                   // 'q'
    {5, "03-06 04-13-33"},                            // 'r'
    {5, "33-13-04-24-35-26-06"},                      // 's'
    {4, "11-15-26 03-23"},                            // 't'
    {5, "03-05-16-26-35 33-36"},                      // 'u'
    {6, "03-26-43"},                                  // 'v'
    {6, "03-16-23-36-43"},                            // 'w'
    {5, "03-36 33-06"},                               // 'x'
    {5, "03-05-16-26-35 33-37-28-08"},                // 'y'
    {5, "03-33-06-36"},                               // 'z'
    {4, "21-11-13-04-15-16-26"},                      // '{'
    {2, "01-07"},                                     // '|'
    {4, "01-11-13-24-15-16-06"},                      // '}'
    {5, "04-13-24-33"},                               // '~'
}};

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Well formed: strokes of 2-digit points joined by '-', separated by ' '.
constexpr bool wellFormed(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (i + 1 >= s.size() || !isDigit(s[i]) || !isDigit(s[i + 1])) return false;
    i += 2;
    if (i < s.size() && s[i] != ' ' && s[i] != '-') return false;
    if (i < s.size() && s[i] == '-' && i + 1 == s.size()) return false;
    if (i < s.size()) ++i;
  }
  return true;
}

constexpr bool allWellFormed() {
  for (const StrokeGlyph& glyph : glyphs)
    if (glyph.advance <= 0 || !wellFormed(glyph.strokes)) return false;
  return true;
}
static_assert(allWellFormed(), "a stroked glyph is malformed");
}  // namespace strokefont_detail

// The glyph of a character; characters outside 32..126 draw as '?'.
constexpr const StrokeGlyph& strokeGlyph(unsigned char c) {
  if (c < 32 || c > 126) c = '?';
  return strokefont_detail::glyphs[static_cast<std::size_t>(c - 32)];
}

// Calls f(x1, y1, x2, y2) for every segment of a glyph, in font units; a dot
// comes as a segment of length zero.
template <typename F>
void forEachStroke(const StrokeGlyph& glyph, F f) {
  std::string_view s = glyph.strokes;
  std::size_t i = 0;
  while (i + 1 < s.size()) {
    int x = s[i] - '0', y = s[i + 1] - '0';
    i += 2;
    bool dot = true;
    while (i + 2 < s.size() && s[i] == '-') {
      int nx = s[i + 1] - '0', ny = s[i + 2] - '0';
      f(x, y, nx, ny);
      x = nx;
      y = ny;
      dot = false;
      i += 3;
    }
    if (dot) f(x, y, x, y);
    if (i < s.size() && s[i] == ' ') ++i;
  }
}
