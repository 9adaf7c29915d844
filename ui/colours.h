#pragma once
// The toolkit's colour roles; graphics start-up reduces them for 4- and
// 2-colour modes.
struct ColourRoles {
  int panelColour = 7;
  int pressedColour = 2;
  int lightEdge = 15;
  int darkEdge = 0;
  int defaultBackground = 15;
  int defaultForeground = 0;
  int overwriteCursor = 12;
  int editText = 1;
  int insertCursor = 14;
  int desktopColour = 3;
  int desktopPattern = 8;
};

// The colours of the plots: 0 the current gain, the axes and the texts, 1 the
// current phase and the decade lines, 2 the grid, 5 the spectrum's images,
// 6 the deviations, 7 to 10 the saved references 1 to 4. They start as the
// default table; after graphics start-up the main program picks the CGA
// table when it passed driver 1, and then the 2-colour table when the mode
// has two colours. The references' colours (light blue, orange, light
// magenta, cyan) stay apart for colour-blind eyes and from the live curves
// and the grid; where the mode has too few colours, line looks tell them.
#include <array>
using PlotColourTable = std::array<int, 11>;
inline constexpr PlotColourTable defaultPlotColours{15, 14, 7, 2, 1, 4, 10, 9, 6, 13, 3};
inline constexpr PlotColourTable cgaPlotColours{3, 1, 2, 3, 1, 2, 2, 3, 1, 3, 1};
inline constexpr PlotColourTable twoColourPlotColours{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
