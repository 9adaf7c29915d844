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
