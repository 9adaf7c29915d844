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
extern ColourRoles colours;

// The six colours of the plots. They start as the default table; after
// graphics start-up the main program picks the CGA table when it passed
// driver 1, and then the 2-colour table when the mode has two colours.
#include <array>
using PlotColourTable = std::array<int, 6>;
inline constexpr PlotColourTable defaultPlotColours{15, 14, 7, 2, 1, 4};
inline constexpr PlotColourTable cgaPlotColours{3, 1, 2, 3, 1, 2};
inline constexpr PlotColourTable twoColourPlotColours{1, 1, 1, 1, 1, 1};
extern PlotColourTable plotColours;
void ChoosePlotColours(int driver, int maxColour);
