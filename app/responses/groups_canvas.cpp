// The element-group canvas of the "Sensitivity Analysis Parameters" window:
// which elements vary in the sensitivity analysis, and in which correlated
// group.
#include "app/responses/groups_canvas.h"
#include "app/core/app.h"

#include <string>

#include "app/core/session.h"
#include "engine/circuit/circuit.h"
#include "app/core/params.h"
#include "app/core/windows.h"
#include "platform/graphics.h"
#include "app/responses/actions.h"
#include "app/responses/program.h"

namespace {
constexpr int columnWidth = 60;
constexpr int rowPitch = 8;

void useGroupFont() { grSetTextStyle(grSmallFont, 0, 4); }

void drawLetter(const GroupCell& cell, char letter) { grOutTextXY(cell.x, cell.y, std::string(1, letter)); }
}  // namespace

GroupCell groupCellOf(int element, int columns) {
  return {columnWidth * ((element - 1) % columns) + 1, rowPitch * ((element - 1) / columns)};
}

int groupElementAt(int eventX, int eventY, int columns, int elementCount) {
  const int column = eventX / columnWidth + 1;
  if (eventX < 0 || column > columns) return 0;
  // Division truncates toward zero: the three pixels above the first row
  // still count as that row.
  const int e = ((eventY - 3) / rowPitch) * columns + column;
  return e >= 1 && e <= elementCount ? e : 0;
}

int groupColumnsFor(int width) { return width >= columnWidth ? width / columnWidth : 1; }

void App::PaintGroups(UiObject* object) {
  UiObject* canvas = object != nullptr ? object : groupsCanvas;
  if (!flags.netlistRead || canvas == nullptr) return;
  groupColumns = groupColumnsFor(canvas->width);
  useGroupFont();
  grSetColour(canvas->foreground);
  // Without elements the help starts on the first row.
  int lastRow = -rowPitch;
  for (int e = 1; e <= circuit.elementCount; ++e) {
    const Element& element = circuit.elements[static_cast<std::size_t>(e)];
    const GroupCell cell = groupCellOf(e, groupColumns);
    grOutTextXY(cell.x + 6, cell.y, element.name);
    if (element.selected) drawLetter(cell, element.group);
    lastRow = cell.y;
  }
  grOutTextXY(1, lastRow + 8, "Prefixes a..z: correlated groups; *: uncorrelated");
  grOutTextXY(1, lastRow + 16, "Change w/mouse and [a]..[z], [*] keys");
  grOutTextXY(1, lastRow + 24, "Press [s] in the fr. resp. graph to list sensitivities");
}

void App::GroupsEvent(UiObject* object) {
  UiObject* canvas = object != nullptr ? object : groupsCanvas;
  if (!flags.netlistRead || canvas == nullptr) return;
  const int code = toolkit.eventCode;
  if (code == '*' || (code >= 'a' && code <= 'z')) {
    currentGroupLetter = static_cast<char>(code);
    return;
  }
  // A press, or a move with a button down: dragging sweeps over elements.
  if (toolkit.eventButtons == 0) return;
  const int e = groupElementAt(toolkit.eventX, toolkit.eventY, groupColumns, circuit.elementCount);
  if (e == 0) return;
  useGroupFont();
  Element& element = circuit.elements[static_cast<std::size_t>(e)];
  // Only the left button alone selects; the right deselects.
  element.selected = toolkit.eventButtons == 1;
  const GroupCell cell = groupCellOf(e, groupColumns);
  grSetFillStyle(grSolidFill, canvas->background);
  grBar(cell.x, cell.y + 2, cell.x + 5, cell.y + 9);
  if (element.selected) {
    element.group = currentGroupLetter;
    grSetColour(canvas->foreground);
    drawLetter(cell, element.group);
  }
  flags.frequencyResponseValid = false;
}
