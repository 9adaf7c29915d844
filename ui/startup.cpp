// Graphics start-up: the mode, the colour roles for its colours, the
// pointer and the desktop.
#include "ui/startup.h"
#include "ui/context.h"

#include <cstdlib>
#include <iostream>

#include "platform/graphics.h"
#include "ui/colours.h"
#include "ui/editor.h"
#include "ui/pointer.h"

// The later test wins: with maxColour 1 the two-colour set is used even for driver 1. InitGraphics
// puts the default set back, so a choice made before it is lost.
void UiContext::ChoosePlotColours(int driver, int maxColour) {
  plotColours = defaultPlotColours;
  if (driver == 1) plotColours = cgaPlotColours;
  if (maxColour == 1) plotColours = twoColourPlotColours;
}

// Starts from the defaults and overrides them in two passes. With maxColour 1 both blocks run:
// lightEdge becomes 3, then 1, while editText 0 and desktopColour 1 stay from the first.
void UiContext::SetColourRolesForMode(int maxColour) {
  colours = ColourRoles{};
  if (maxColour < 4) {
    colours.panelColour = 1;
    colours.pressedColour = 2;
    colours.lightEdge = 3;
    colours.defaultBackground = 3;
    colours.overwriteCursor = 3;
    colours.editText = 0;
    colours.insertCursor = 2;
    colours.desktopColour = 1;
  }
  if (maxColour == 1) {
    colours.panelColour = 0;
    colours.pressedColour = 1;
    colours.lightEdge = 1;
    colours.defaultBackground = 1;
    colours.overwriteCursor = 1;
    colours.insertCursor = 1;
  }
}

bool UiContext::InitGraphics(int driver, int mode) {
  const char* directory = std::getenv("GRDIR");
  int result = grInit(driver, mode, directory != nullptr ? directory : "");
  if (result != grOk) {
    grClose();
    std::cout << grErrorMessage(result) << "\n";
    std::cout.flush();
    return false;
  }
  // Needs the graphics mode for the screen size, and must come before the xScale test below
  // because it resets xScale to 1.
  InitPointer();
  SetColourRolesForMode(grMaxColour());
  if (grMaxX() == 319) pointer.xScale = 2;
  grSetViewport(0, 0, grMaxX(), grMaxY(), false);
  grSetFillStyle(colours.desktopPattern, colours.desktopColour);
  grBar(0, 0, grMaxX(), grMaxY());
  editor.insertMode = false;
  toolkit.topWindow = nullptr;
  plotColours = defaultPlotColours;
  return true;
}
